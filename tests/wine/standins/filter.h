// The base of every stand-in filter: IBaseFilter with its state, clock, graph and name. A filter names
// its pins, may add interfaces, and may act on state changes; everything else is written here once.
#pragma once

#include <string>
#include <vector>

#include "com.h"

namespace standins {

class Filter : public IBaseFilter {
 public:
  explicit Filter(const CLSID& clsid);
  virtual ~Filter();
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetClassID(CLSID* clsid) override;

  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD timeout, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;

  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

  FILTER_STATE State();
  IFilterGraph* Graph() const { return graph_; }

 protected:
  // The filter's pins as they stand, in order; not counted.
  virtual std::vector<IPin*> Pins() = 0;
  virtual HRESULT QueryExtra(REFIID, void**) { return E_NOINTERFACE; }
  // Called before the state changes; a failure leaves the state as it was.
  virtual HRESULT OnStateChange(FILTER_STATE, REFERENCE_TIME) { return S_OK; }
  virtual void OnJoinGraph(IFilterGraph*, LPCWSTR) {}
  // What GetState reports beyond the state itself (an inner filter's VFW_S_STATE_INTERMEDIATE, say).
  virtual HRESULT StateResult(DWORD) { return S_OK; }

  // Ends a destructor that releases interfaces of an aggregated inner object: their Release reaches
  // this filter's count, which must not drop to zero a second time.
  void GuardCount() { refs_ = 1 << 20; }

  CRITICAL_SECTION lock_;

 private:
  HRESULT ChangeState(FILTER_STATE to, REFERENCE_TIME start);

  CLSID clsid_;
  LONG refs_ = 1;
  FILTER_STATE state_ = State_Stopped;
  IReferenceClock* clock_ = nullptr;
  IFilterGraph* graph_ = nullptr;  // not counted: the graph holds the filter
  std::wstring name_;
};

// Creates `T` (constructed from `args`) and hands out the asked interface.
template <class T, class... Args>
HRESULT CreateFilterObject(REFIID iid, void** out, Args&&... args) {
  if (!out) return E_POINTER;
  *out = nullptr;
  T* filter = new (std::nothrow) T(std::forward<Args>(args)...);
  if (!filter) return E_OUTOFMEMORY;
  const HRESULT hr = filter->QueryInterface(iid, out);
  filter->Release();
  return hr;
}

}  // namespace standins
