// The two file sources: the system's File Source (Async.), aggregated whole. Its pin is already named
// "Output" and it offers IFileSourceFilter; only the class identifier is ours.
#include <new>

#include "com.h"
#include "standins.h"

namespace standins {

namespace {

class FileSource : public IUnknown {
 public:
  HRESULT Init() {
    return CoCreateInstance(CLSID_AsyncReader, this, CLSCTX_INPROC_SERVER, IID_IUnknown,
                            reinterpret_cast<void**>(&inner_));
  }
  virtual ~FileSource() {
    if (inner_) inner_->Release();
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return inner_ ? inner_->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = InterlockedDecrement(&refs_);
    if (left == 0) {
      refs_ = 1 << 20;  // what the inner object lets go of on its way out counts here
      delete this;
    }
    return left;
  }

 private:
  IUnknown* inner_ = nullptr;
  LONG refs_ = 1;
};

}  // namespace

HRESULT CreateFileSource(const CLSID&, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* source = new (std::nothrow) FileSource;
  if (!source) return E_OUTOFMEMORY;
  HRESULT hr = source->Init();
  if (SUCCEEDED(hr)) hr = source->QueryInterface(iid, out);
  source->Release();
  return hr;
}

}  // namespace standins
