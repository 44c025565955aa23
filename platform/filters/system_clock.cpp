// The system reference clock: the installation's time source, read through IReferenceClock.
#include "platform/filters/system_clock.h"

#include "platform/com/clock.h"
#include "platform/graph/com_object.h"

namespace platform::filters {

namespace {

class SystemClock final : public ComObject<IReferenceClock, IPersist> {
 public:
  explicit SystemClock(const CLSID& clsid) : ComObject("system clock"), clsid_(clsid) {}

  STDMETHOD(GetTime)(REFERENCE_TIME* time) override {
    if (!time) return E_POINTER;
    *time = Time().Now();
    return S_OK;
  }
  // Nobody waits on the clock: the graphs of our installations keep time by their own means.
  STDMETHOD(AdviseTime)(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHOD(AdvisePeriodic)(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHOD(Unadvise)(DWORD_PTR) override { return E_NOTIMPL; }

  STDMETHOD(GetClassID)(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
  }

 private:
  void* Interface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IReferenceClock)) return static_cast<IReferenceClock*>(this);
    if (IsEqualGUID(riid, IID_IPersist)) return static_cast<IPersist*>(this);
    return nullptr;
  }

  CLSID clsid_;
};

}  // namespace

HRESULT CreateSystemClock(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<SystemClock>(riid, object, clsid);
}

}  // namespace platform::filters
