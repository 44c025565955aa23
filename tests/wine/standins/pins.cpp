/*
 * Carries samples through a filter: an input pin takes a sample in Receive and hands it to the
 * owning filter, which by default delivers it to each connected output and so to the next filter's
 * input. End of stream, flushes and segments take the same route, while seeking runs the other
 * way, from an output through an input chosen by the filter to that input's peer. Pins hold the
 * connection and its media type, and the filter's virtual methods decide on types and routing. By
 * default an input must be connected before an output can be, because the output offers the
 * input's type.
 */
#include "pins.h"

#include <cstring>
#include <cwchar>

#include "enumerators.h"
#include "forward_pin.h"

namespace standins {

namespace {

bool Wildcard(const GUID& guid) { return IsEqualGUID(guid, GUID_NULL) != 0; }

// A partly filled type asked for by the graph matches what is offered where it says something.
bool Matches(const AM_MEDIA_TYPE& wanted, const AM_MEDIA_TYPE& offered) {
  // The subtype counts only when the major type passes. Wanting audio with a GUID_NULL subtype
  // matches offered PCM audio, while wanting video does not. Format blocks are not compared.
  return (Wildcard(wanted.majortype) || IsEqualGUID(wanted.majortype, offered.majortype)) &&
         (Wildcard(wanted.subtype) || IsEqualGUID(wanted.subtype, offered.subtype));
}

}  // namespace

// ---- Pin -------------------------------------------------------------------------------------------

Pin::Pin(PushFilter& filter, std::wstring name, PIN_DIRECTION direction)
    : filter_(filter), name_(std::move(name)), direction_(direction) {}

Pin::~Pin() { ClearMediaType(type_); }

STDMETHODIMP Pin::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IPin)) {
    *out = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// A pin has no count of its own: its references are the filter's, so holding a pin keeps the whole
// filter alive. An uncounted pin returns the fixed values 2 and 1 and leaves the filter's count
// alone.
STDMETHODIMP_(ULONG) Pin::AddRef() { return counted_ ? filter_.AddRef() : 2; }
STDMETHODIMP_(ULONG) Pin::Release() { return counted_ ? filter_.Release() : 1; }

// The connection is the peer and the type together, so both are set here. The old type is cleared
// before the copy overwrites it. Callers check Connected() first.
void Pin::SetConnection(IPin* peer, const AM_MEDIA_TYPE& type) {
  peer_ = Ref<IPin>(peer);
  ClearMediaType(type_);
  CopyMediaType(type_, type);
}

STDMETHODIMP Pin::Disconnect() {
  // Connections change only while the filter is stopped, so the peer is not dropped under a
  // running stream.
  if (filter_.State() != State_Stopped) return VFW_E_NOT_STOPPED;
  // S_FALSE tells a caller that there was nothing to undo. Only this end is cleared; the peer
  // needs a Disconnect of its own.
  if (!peer_) return S_FALSE;
  peer_.Reset();
  ClearMediaType(type_);
  // The hook runs last, so an override already sees Connected() as false and a blank type.
  OnDisconnect();
  return S_OK;
}

STDMETHODIMP Pin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = peer_.Get();
  // The out pointer is null on this path, and a reference is added for the caller only when there
  // is a peer.
  if (!*pin) return VFW_E_NOT_CONNECTED;
  (*pin)->AddRef();
  return S_OK;
}

STDMETHODIMP Pin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  *type = AM_MEDIA_TYPE{};
  // The caller's structure is blanked before this test, so it holds no stale pointers when the
  // call fails.
  if (!peer_) return VFW_E_NOT_CONNECTED;
  return CopyMediaType(*type, type_);
}

STDMETHODIMP Pin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  *info = PIN_INFO{};
  info->pFilter = &filter_;
  // The caller receives the filter pointer with a reference and has to release it.
  filter_.AddRef();
  info->dir = direction_;
  // The structure was zeroed above, so copying at most MAX_PIN_NAME - 1 characters leaves a
  // terminator even when a longer name is cut off.
  wcsncpy(info->achName, name_.c_str(), MAX_PIN_NAME - 1);
  return S_OK;
}

STDMETHODIMP Pin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

STDMETHODIMP Pin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  // Room for the terminator is included: "Out" takes 3 + 1 characters of 2 bytes, 8 bytes in all.
  // The caller frees the string with CoTaskMemFree.
  const std::size_t bytes = (name_.size() + 1) * sizeof(WCHAR);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*id) return E_OUTOFMEMORY;
  std::memcpy(*id, name_.c_str(), bytes);
  return S_OK;
}

STDMETHODIMP Pin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  return Accepts(*type) ? S_OK : S_FALSE;
}

STDMETHODIMP Pin::EnumMediaTypes(IEnumMediaTypes** types) { return MakeTypeEnumerator(OfferedTypes(), types); }

// ---- InputPin --------------------------------------------------------------------------------------

InputPin::InputPin(PushFilter& filter, std::wstring name) : Pin(filter, std::move(name), PINDIR_INPUT) {}

STDMETHODIMP InputPin::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  // IMemInputPin comes from the second base, so the cast has to produce that base's own pointer;
  // the remaining interfaces are left to Pin.
  if (IsEqualGUID(iid, IID_IMemInputPin)) {
    *out = static_cast<IMemInputPin*>(this);
    AddRef();
    return S_OK;
  }
  return Pin::QueryInterface(iid, out);
}

bool InputPin::Accepts(const AM_MEDIA_TYPE& type) { return filter_.AcceptsInput(*this, type); }

// Called by the upstream output pin while it connects. All refusals come before SetConnection, so
// a refused connection changes nothing here.
STDMETHODIMP InputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  if (Connected()) return VFW_E_ALREADY_CONNECTED;
  if (filter_.State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!Accepts(*type)) return VFW_E_TYPE_NOT_ACCEPTED;
  ForwardPin* through = ForwardPin::Connecting();
  // When the connector is the inner pin of a ForwardPin that is connecting at this moment, the
  // ForwardPin is stored as the peer. ConnectedTo and upstream seeking then go through the outer
  // pin instead of the one it wraps.
  SetConnection(through && through->Inner() == connector ? static_cast<IPin*>(through) : connector, *type);
  filter_.InputConnected(*this);
  return S_OK;
}

void InputPin::OnDisconnect() {
  allocator_.Reset();
  filter_.InputDisconnected(*this);
}

STDMETHODIMP InputPin::EndOfStream() {
  if (Flushing()) return S_FALSE;
  // The flag is set before the filter is told because an override may ask every input whether it
  // has ended. StreamSwitcher does: were the order reversed, the last track to end would still
  // look unfinished and the end would not be passed on.
  InterlockedExchange(&at_end_, 1);
  filter_.EndOfStream(*this);
  return S_OK;
}

STDMETHODIMP InputPin::BeginFlush() {
  // Raised before the flush is passed on, so that Receive already turns samples away while the
  // filters downstream are flushing.
  InterlockedExchange(&flushing_, 1);
  filter_.BeginFlush(*this);
  return S_OK;
}

STDMETHODIMP InputPin::EndFlush() {
  // A flush cancels an earlier end of stream, as samples may follow it, for instance after a seek.
  InterlockedExchange(&at_end_, 0);
  filter_.EndFlush(*this);
  // Lowered last: until the filter has passed the end of the flush on, new samples are still
  // refused and cannot overtake it.
  InterlockedExchange(&flushing_, 0);
  return S_OK;
}

STDMETHODIMP InputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  filter_.NewSegment(*this, start, stop, rate);
  return S_OK;
}

STDMETHODIMP InputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  *allocator = nullptr;
  // This input proposes no allocator, which leaves the upstream pin to supply one and report it
  // through NotifyAllocator.
  return VFW_E_NO_ALLOCATOR;
}

STDMETHODIMP InputPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
  if (!allocator) return E_POINTER;
  allocator_ = Ref<IMemAllocator>(allocator);
  return S_OK;
}

STDMETHODIMP InputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  if (Flushing()) return S_FALSE;
  // Only the stopped state is refused. Samples are taken while paused, so a renderer downstream
  // can be given its first one.
  if (filter_.State() == State_Stopped) return VFW_E_WRONG_STATE;
  return filter_.Receive(*this, sample);
}

// Passes the samples one by one through Receive and stops at the first result other than S_OK.
// With three samples, the second answered by S_FALSE, processed ends as 1 and S_FALSE is returned.
// A count of 0 gives S_OK with nothing processed.
STDMETHODIMP InputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
  if (!samples || !processed) return E_POINTER;
  HRESULT hr = S_OK;
  for (*processed = 0; *processed < count; ++*processed) {
    hr = Receive(samples[*processed]);
    if (hr != S_OK) break;
  }
  return hr;
}

// ---- OutputPin -------------------------------------------------------------------------------------

OutputPin::OutputPin(PushFilter& filter, std::wstring name) : Pin(filter, std::move(name), PINDIR_OUTPUT) {}

STDMETHODIMP OutputPin::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualGUID(iid, IID_IMediaSeeking)) {
    *out = static_cast<IMediaSeeking*>(this);
    AddRef();
    return S_OK;
  }
  return Pin::QueryInterface(iid, out);
}

bool OutputPin::Accepts(const AM_MEDIA_TYPE& type) {
  // The type is matched as a request against the filter's current output type, so GUID_NULL parts
  // fit. With no output type every request is refused.
  const AM_MEDIA_TYPE* offered = filter_.OutputType(*this);
  return offered && Matches(type, *offered);
}

std::vector<const AM_MEDIA_TYPE*> OutputPin::OfferedTypes() {
  const AM_MEDIA_TYPE* offered = filter_.OutputType(*this);
  if (!offered) return {};
  return {offered};
}

// Offers exactly one type, the filter's own; the wanted type can only veto it. The receiver is
// asked first, and this pin records the connection only after the receiver has agreed and has
// shown that it takes samples through IMemInputPin.
STDMETHODIMP OutputPin::Connect(IPin* receiver, const AM_MEDIA_TYPE* wanted) {
  if (!receiver) return E_POINTER;
  if (Connected()) return VFW_E_ALREADY_CONNECTED;
  if (filter_.State() != State_Stopped) return VFW_E_NOT_STOPPED;
  const AM_MEDIA_TYPE* offered = filter_.OutputType(*this);
  if (!offered) return VFW_E_NO_ACCEPTABLE_TYPES;
  if (wanted && !Matches(*wanted, *offered)) return VFW_E_NO_ACCEPTABLE_TYPES;
  if (FAILED(receiver->ReceiveConnection(this, offered))) return VFW_E_NO_ACCEPTABLE_TYPES;
  Ref<IMemInputPin> memory = QueryAs<IMemInputPin>(receiver, IID_IMemInputPin);
  if (!memory) {
    // The receiver has already recorded the connection by now, so it is undone there; this end has
    // stored nothing yet.
    receiver->Disconnect();
    return E_NOINTERFACE;
  }
  // The samples passed on come from upstream's allocator; a receiver that has its own is told of it
  // all the same, as it expects to be.
  Ref<IMemAllocator> allocator;
  if (memory->GetAllocator(allocator.Put()) == S_OK && allocator) memory->NotifyAllocator(allocator.Get(), FALSE);
  receiver_ = memory;
  SetConnection(receiver, *offered);
  // Told last, when the pin is connected and the receiver is in place, so an override may deliver
  // at once.
  filter_.OutputConnected(*this);
  return S_OK;
}

void OutputPin::OnDisconnect() { receiver_.Reset(); }

HRESULT OutputPin::Deliver(IMediaSample* sample) {
  IMemInputPin* receiver = receiver_.Get();
  // An output without a receiver swallows the sample and reports success, so an unconnected branch
  // does not stop the stream.
  return receiver ? receiver->Receive(sample) : S_OK;
}

void OutputPin::DeliverEndOfStream() {
  if (IPin* peer = Peer()) peer->EndOfStream();
}

void OutputPin::DeliverBeginFlush() {
  if (IPin* peer = Peer()) peer->BeginFlush();
}

void OutputPin::DeliverEndFlush() {
  if (IPin* peer = Peer()) peer->EndFlush();
}

void OutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (IPin* peer = Peer()) peer->NewSegment(start, stop, rate);
}

// Finds who answers a seeking call: the input named by the filter, then the pin connected to it.
// If that peer is also an OutputPin it repeats the step, so a call climbs the chain filter by
// filter. Without an input, a peer or IMediaSeeking the result is empty and the caller gets
// E_NOTIMPL.
Ref<IMediaSeeking> OutputPin::Upstream() {
  InputPin* input = filter_.SeekingInput(*this);
  if (!input || !input->Peer()) return {};
  return QueryAs<IMediaSeeking>(input->Peer(), IID_IMediaSeeking);
}

// The upstream interface is looked up anew for each call, so a changed connection or a newly
// chosen input takes effect at once, and the local reference keeps it alive during the call.
#define STANDINS_FORWARD_SEEKING(call)            \
  do {                                            \
    Ref<IMediaSeeking> upstream = Upstream();     \
    return upstream ? upstream->call : E_NOTIMPL; \
  } while (0)

STDMETHODIMP OutputPin::GetCapabilities(DWORD* capabilities) { STANDINS_FORWARD_SEEKING(GetCapabilities(capabilities)); }
STDMETHODIMP OutputPin::CheckCapabilities(DWORD* capabilities) { STANDINS_FORWARD_SEEKING(CheckCapabilities(capabilities)); }
STDMETHODIMP OutputPin::IsFormatSupported(const GUID* format) { STANDINS_FORWARD_SEEKING(IsFormatSupported(format)); }
STDMETHODIMP OutputPin::QueryPreferredFormat(GUID* format) { STANDINS_FORWARD_SEEKING(QueryPreferredFormat(format)); }
STDMETHODIMP OutputPin::GetTimeFormat(GUID* format) { STANDINS_FORWARD_SEEKING(GetTimeFormat(format)); }
STDMETHODIMP OutputPin::IsUsingTimeFormat(const GUID* format) { STANDINS_FORWARD_SEEKING(IsUsingTimeFormat(format)); }
STDMETHODIMP OutputPin::SetTimeFormat(const GUID* format) { STANDINS_FORWARD_SEEKING(SetTimeFormat(format)); }
STDMETHODIMP OutputPin::GetDuration(LONGLONG* duration) { STANDINS_FORWARD_SEEKING(GetDuration(duration)); }
STDMETHODIMP OutputPin::GetStopPosition(LONGLONG* stop) { STANDINS_FORWARD_SEEKING(GetStopPosition(stop)); }
STDMETHODIMP OutputPin::GetCurrentPosition(LONGLONG* current) { STANDINS_FORWARD_SEEKING(GetCurrentPosition(current)); }
STDMETHODIMP OutputPin::ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                                          const GUID* source_format) {
  STANDINS_FORWARD_SEEKING(ConvertTimeFormat(target, target_format, source, source_format));
}
STDMETHODIMP OutputPin::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) {
  STANDINS_FORWARD_SEEKING(SetPositions(current, current_flags, stop, stop_flags));
}
STDMETHODIMP OutputPin::GetPositions(LONGLONG* current, LONGLONG* stop) { STANDINS_FORWARD_SEEKING(GetPositions(current, stop)); }
STDMETHODIMP OutputPin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  STANDINS_FORWARD_SEEKING(GetAvailable(earliest, latest));
}
STDMETHODIMP OutputPin::SetRate(double rate) { STANDINS_FORWARD_SEEKING(SetRate(rate)); }
STDMETHODIMP OutputPin::GetRate(double* rate) { STANDINS_FORWARD_SEEKING(GetRate(rate)); }
STDMETHODIMP OutputPin::GetPreroll(LONGLONG* preroll) { STANDINS_FORWARD_SEEKING(GetPreroll(preroll)); }

#undef STANDINS_FORWARD_SEEKING

// ---- PushFilter ------------------------------------------------------------------------------------

PushFilter::PushFilter(const CLSID& clsid) : Filter(clsid) {
  inputs_.reserve(kMaxPins);
  outputs_.reserve(kMaxPins);
}

PushFilter::~PushFilter() = default;

InputPin& PushFilter::AddInput(std::wstring name) {
  inputs_.push_back(std::make_unique<InputPin>(*this, std::move(name)));
  // The list holds pointers to the pins, so the returned reference stays good as more pins are
  // added.
  return *inputs_.back();
}

OutputPin& PushFilter::AddOutput(std::wstring name) {
  outputs_.push_back(std::make_unique<OutputPin>(*this, std::move(name)));
  return *outputs_.back();
}

std::vector<IPin*> PushFilter::Pins() {
  std::vector<IPin*> pins;
  for (auto& pin : inputs_) pins.push_back(pin.get());
  for (auto& pin : outputs_) pins.push_back(pin.get());
  return pins;
}

HRESULT PushFilter::OnStateChange(FILTER_STATE to, REFERENCE_TIME) {
  if (to == State_Stopped) {
    // The end marks go with the stop; otherwise the next run would begin with inputs that already
    // count as ended.
    for (auto& pin : inputs_) pin->ClearEnd();
  }
  return S_OK;
}

// First means first in the order the pins were added, not the order in which they were connected.
InputPin* PushFilter::FirstConnectedInput() {
  for (auto& pin : inputs_) {
    if (pin->Connected()) return pin.get();
  }
  return nullptr;
}

HRESULT PushFilter::Receive(InputPin&, IMediaSample* sample) {
  HRESULT result = S_OK;
  for (auto& pin : outputs_) {
    if (!pin->Connected()) continue;
    const HRESULT hr = pin->Deliver(sample);
    // A failing output does not keep the sample from the others. If the first of two fails with
    // E_FAIL and the second succeeds, both were tried and E_FAIL is returned; of several failures
    // the last is kept.
    if (FAILED(hr)) result = hr;
  }
  return result;
}

void PushFilter::EndOfStream(InputPin&) {
  for (auto& pin : outputs_) pin->DeliverEndOfStream();
}

void PushFilter::BeginFlush(InputPin&) {
  for (auto& pin : outputs_) pin->DeliverBeginFlush();
}

void PushFilter::EndFlush(InputPin&) {
  for (auto& pin : outputs_) pin->DeliverEndFlush();
}

void PushFilter::NewSegment(InputPin&, REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  for (auto& pin : outputs_) pin->DeliverNewSegment(start, stop, rate);
}

const AM_MEDIA_TYPE* PushFilter::OutputType(OutputPin&) {
  InputPin* input = FirstConnectedInput();
  // The pointer leads into the input pin itself, so it describes the connection only while that
  // input stays connected.
  return input ? &input->Type() : nullptr;
}

InputPin* PushFilter::SeekingInput(OutputPin&) { return FirstConnectedInput(); }

}  // namespace standins
