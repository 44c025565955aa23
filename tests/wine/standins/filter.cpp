/*
 * Implements what the filters share of IBaseFilter and leaves the differences to virtual hooks.
 * Pin enumeration and lookup work on the list that Pins() returns, interfaces not known here go to
 * QueryExtra, and Stop, Pause and Run all pass through ChangeState. The object starts with one
 * reference and deletes itself when the last is released.
 */
#include "filter.h"

#include <cwchar>

#include "enumerators.h"

namespace standins {

Filter::Filter(const CLSID& clsid) : clsid_(clsid) { InitializeCriticalSection(&lock_); }

Filter::~Filter() {
  if (clock_) clock_->Release();
  DeleteCriticalSection(&lock_);
}

STDMETHODIMP Filter::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IPersist) || IsEqualGUID(iid, IID_IMediaFilter) ||
      IsEqualGUID(iid, IID_IBaseFilter)) {
    *out = static_cast<IBaseFilter*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return QueryExtra(iid, out);
}

STDMETHODIMP_(ULONG) Filter::AddRef() { return InterlockedIncrement(&refs_); }

STDMETHODIMP_(ULONG) Filter::Release() {
  const ULONG left = InterlockedDecrement(&refs_);
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP Filter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

HRESULT Filter::ChangeState(FILTER_STATE to, REFERENCE_TIME start) {
  // The hook runs without lock_ held, so other threads can still read the old state while it
  // works. Its success code, S_OK or another, goes back to the caller.
  const HRESULT hr = OnStateChange(to, start);
  if (FAILED(hr)) return hr;
  EnterCriticalSection(&lock_);
  state_ = to;
  LeaveCriticalSection(&lock_);
  return hr;
}

STDMETHODIMP Filter::Stop() { return ChangeState(State_Stopped, 0); }
STDMETHODIMP Filter::Pause() { return ChangeState(State_Paused, 0); }
STDMETHODIMP Filter::Run(REFERENCE_TIME start) { return ChangeState(State_Running, start); }

FILTER_STATE Filter::State() {
  EnterCriticalSection(&lock_);
  const FILTER_STATE state = state_;
  LeaveCriticalSection(&lock_);
  return state;
}

STDMETHODIMP Filter::GetState(DWORD timeout, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = State();
  return StateResult(timeout);
}

STDMETHODIMP Filter::SetSyncSource(IReferenceClock* clock) {
  EnterCriticalSection(&lock_);
  // The new clock is counted before the old one is released; if both are the same object, the
  // reverse order could destroy it.
  if (clock) clock->AddRef();
  if (clock_) clock_->Release();
  clock_ = clock;
  LeaveCriticalSection(&lock_);
  return S_OK;
}

STDMETHODIMP Filter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  EnterCriticalSection(&lock_);
  *clock = clock_;
  // Counting under the lock keeps SetSyncSource from releasing the clock between the read and the
  // AddRef.
  if (clock_) clock_->AddRef();
  LeaveCriticalSection(&lock_);
  return S_OK;
}

STDMETHODIMP Filter::EnumPins(IEnumPins** pins) { return MakePinEnumerator(Pins(), pins); }

STDMETHODIMP Filter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  *pin = nullptr;
  for (IPin* candidate : Pins()) {
    LPWSTR candidate_id = nullptr;
    // A pin that can't give its identifier is passed over, and the search goes on.
    if (candidate->QueryId(&candidate_id) != S_OK || !candidate_id) continue;
    const bool same = std::wcscmp(candidate_id, id) == 0;
    // QueryId hands over a task-memory string, freed here whether or not it matched.
    CoTaskMemFree(candidate_id);
    if (same) {
      candidate->AddRef();
      *pin = candidate;
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP Filter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  *info = FILTER_INFO{};
  // The structure was zeroed and the copy stops one character short, so a long name is cut but
  // still terminated.
  wcsncpy(info->achName, name_.c_str(), MAX_FILTER_NAME - 1);
  info->pGraph = graph_;
  if (graph_) graph_->AddRef();
  return S_OK;
}

STDMETHODIMP Filter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  EnterCriticalSection(&lock_);
  graph_ = graph;
  // A null name becomes an empty one, as a std::wstring can't be assigned a null pointer;
  // OnJoinGraph still gets the original pointer.
  name_ = name ? name : L"";
  LeaveCriticalSection(&lock_);
  OnJoinGraph(graph, name);
  return S_OK;
}

STDMETHODIMP Filter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

}  // namespace standins
