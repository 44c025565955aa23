/*
 * Presents an inner filter's pin under our own name and owner. Identity calls (IPin itself, name,
 * identifier, owning filter) are answered here, and the rest go to the inner pin for as long as
 * there is one. Connect also records this pin for the current thread while the inner pin connects,
 * which is what Connecting() returns.
 */
#include "forward_pin.h"

#include <cstring>
#include <cwchar>

namespace standins {

// Once Forget has cleared the inner pin, forwarded calls report that there is no connection
// instead of using a null pointer.
#define STANDINS_FORWARD(call) return inner_ ? inner_->call : VFW_E_NOT_CONNECTED

namespace {
// One value per thread, so connections made at the same time on different threads don't see each
// other's pin.
thread_local ForwardPin* connecting = nullptr;
}

ForwardPin* ForwardPin::Connecting() { return connecting; }

STDMETHODIMP ForwardPin::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IPin)) {
    *out = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  // IMediaSeeking, IMemInputPin, IAsyncReader and the like are the inner pin's.
  return inner_ ? inner_->QueryInterface(iid, out) : E_NOINTERFACE;
}

STDMETHODIMP ForwardPin::Connect(IPin* receiver, const AM_MEDIA_TYPE* type) {
  if (!inner_) return VFW_E_NOT_CONNECTED;
  // The previous value is kept because connections can nest: if connecting pin A leads to pin B
  // connecting on the same thread, A is current again once B returns.
  ForwardPin* const outer = connecting;
  connecting = this;
  const HRESULT hr = inner_->Connect(receiver, type);
  connecting = outer;
  return hr;
}
STDMETHODIMP ForwardPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  STANDINS_FORWARD(ReceiveConnection(connector, type));
}
STDMETHODIMP ForwardPin::Disconnect() {
  if (!inner_) return S_FALSE;
  const HRESULT hr = inner_->Disconnect();
  // The callback runs only on S_OK, so a pin that was not connected (S_FALSE) triggers nothing.
  if (hr == S_OK && disconnected_) disconnected_();
  return hr;
}
STDMETHODIMP ForwardPin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = nullptr;
  STANDINS_FORWARD(ConnectedTo(pin));
}
STDMETHODIMP ForwardPin::ConnectionMediaType(AM_MEDIA_TYPE* type) { STANDINS_FORWARD(ConnectionMediaType(type)); }

STDMETHODIMP ForwardPin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  *info = PIN_INFO{};
  // Without an inner pin the direction keeps its zero value, PINDIR_INPUT.
  if (inner_) inner_->QueryDirection(&info->dir);
  info->pFilter = &owner_;
  // The caller receives a counted filter pointer and has to release it.
  owner_.AddRef();
  wcsncpy(info->achName, name_.c_str(), MAX_PIN_NAME - 1);
  return S_OK;
}

STDMETHODIMP ForwardPin::QueryDirection(PIN_DIRECTION* direction) { STANDINS_FORWARD(QueryDirection(direction)); }

STDMETHODIMP ForwardPin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  // The size covers the terminator: "Video" takes (5 + 1) * 2 = 12 bytes. As the identifier is the
  // name, Filter::FindPin finds this pin by its name.
  const std::size_t bytes = (name_.size() + 1) * sizeof(WCHAR);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*id) return E_OUTOFMEMORY;
  std::memcpy(*id, name_.c_str(), bytes);
  return S_OK;
}

STDMETHODIMP ForwardPin::QueryAccept(const AM_MEDIA_TYPE* type) { STANDINS_FORWARD(QueryAccept(type)); }
STDMETHODIMP ForwardPin::EnumMediaTypes(IEnumMediaTypes** types) { STANDINS_FORWARD(EnumMediaTypes(types)); }
STDMETHODIMP ForwardPin::QueryInternalConnections(IPin** pins, ULONG* count) {
  STANDINS_FORWARD(QueryInternalConnections(pins, count));
}
STDMETHODIMP ForwardPin::EndOfStream() { STANDINS_FORWARD(EndOfStream()); }
STDMETHODIMP ForwardPin::BeginFlush() { STANDINS_FORWARD(BeginFlush()); }
STDMETHODIMP ForwardPin::EndFlush() { STANDINS_FORWARD(EndFlush()); }
STDMETHODIMP ForwardPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  STANDINS_FORWARD(NewSegment(start, stop, rate));
}

#undef STANDINS_FORWARD

}  // namespace standins
