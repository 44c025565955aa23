/*
 * Implements the connection handshake between pins and the filter state around it. Connect on an
 * output pin walks the types its filter offers and calls ReceiveConnection on the peer, which asks
 * its own filter for consent; both sides then notify their filters. Pins read the filter's state,
 * since connecting and disconnecting need a stopped filter. Derived filters steer this through the
 * virtual hooks, while the enumerators give callers a view of pins and types. Interface and
 * FindPin can also be traced or made to fail by the step faults.
 */
#include "platform/graph/base_filter.h"

#include <algorithm>

#include "platform/com/journal.h"
#include "platform/com/runtime.h"
#include "platform/com/step_faults.h"
#include "platform/graph/media_type.h"

namespace platform {

namespace {

// Cuts the name to fit and always terminates it. With an array of 128, a name of 200 characters
// keeps its first 127.
template <std::size_t N>
void CopyName(WCHAR (&target)[N], const std::wstring& name) {
  const std::size_t length = std::min(name.size(), N - 1);
  std::copy_n(name.begin(), length, target);
  target[length] = L'\0';
}

bool Contains(const std::vector<MediaType>& types, const MediaType& type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// Walks the filter's pins as they are when Next is called, so pins added later are seen too.
class PinEnumerator final : public ComObject<IEnumPins> {
 public:
  PinEnumerator(BaseFilter& filter, std::size_t position)
      : ComObject("pin enumerator"), filter_(filter), hold_(&filter), position_(position) {}

  STDMETHOD(Next)(ULONG count, IPin** pins, ULONG* fetched) override {
    // Without `fetched` the caller could not learn of a partial result, so it may be null only
    // when one pin is asked for.
    if (!pins || (!fetched && count != 1)) return E_POINTER;
    ULONG got = 0;
    while (got < count && position_ < filter_.PinCount()) {
      pins[got] = filter_.PinAt(position_++);
      pins[got]->AddRef();
      ++got;
    }
    if (fetched) *fetched = got;
    // Asked for 5 with 2 pins left, this hands out 2, each with a reference the caller must
    // release, and returns S_FALSE.
    return got == count ? S_OK : S_FALSE;
  }
  STDMETHOD(Skip)(ULONG count) override {
    // The inner min keeps the unsigned subtraction from wrapping. With 3 pins and position 1, 2
    // are left: Skip(5) moves to 3 and returns S_FALSE.
    const std::size_t left = filter_.PinCount() - std::min(position_, filter_.PinCount());
    position_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHOD(Reset)() override {
    position_ = 0;
    return S_OK;
  }
  STDMETHOD(Clone)(IEnumPins** clone) override {
    // The clone starts at the current position, not at the first pin, and moves independently from
    // then on.
    return CreateComObject<PinEnumerator>(IID_IEnumPins, reinterpret_cast<void**>(clone), filter_, position_);
  }

 private:
  void* Interface(REFIID riid) override {
    return IsEqualGUID(riid, IID_IEnumPins) ? static_cast<IEnumPins*>(this) : nullptr;
  }

  BaseFilter& filter_;
  // The counted reference behind filter_: it keeps the filter and its pins alive while the
  // enumerator is held.
  Ref<IBaseFilter> hold_;
  std::size_t position_;
};

// A snapshot of a pin's types, taken when the enumerator was made.
class MediaTypeEnumerator final : public ComObject<IEnumMediaTypes> {
 public:
  MediaTypeEnumerator(std::vector<MediaType> types, std::size_t position)
      : ComObject("media type enumerator"), types_(std::move(types)), position_(position) {}

  STDMETHOD(Next)(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    if (!types || (!fetched && count != 1)) return E_POINTER;
    ULONG got = 0;
    while (got < count && position_ < types_.size()) {
      AM_MEDIA_TYPE* copy = NewTaskMediaType(types_[position_]);
      // A failed allocation ends the batch early. The position stays on the type that was not
      // copied, and the copies already made still count in `fetched`.
      if (!copy) break;
      types[got++] = copy;
      ++position_;
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  STDMETHOD(Skip)(ULONG count) override {
    const std::size_t left = types_.size() - std::min(position_, types_.size());
    position_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHOD(Reset)() override {
    position_ = 0;
    return S_OK;
  }
  STDMETHOD(Clone)(IEnumMediaTypes** clone) override {
    // Copies the list as well as the position, so the clone does not depend on this enumerator.
    return CreateComObject<MediaTypeEnumerator>(IID_IEnumMediaTypes, reinterpret_cast<void**>(clone), types_,
                                                position_);
  }

 private:
  void* Interface(REFIID riid) override {
    return IsEqualGUID(riid, IID_IEnumMediaTypes) ? static_cast<IEnumMediaTypes*>(this) : nullptr;
  }

  std::vector<MediaType> types_;
  std::size_t position_;
};

}  // namespace

// --- BasePin -------------------------------------------------------------------------------------

BasePin::BasePin(BaseFilter& filter, std::wstring name, PIN_DIRECTION direction, std::vector<MediaType> types,
                 bool refuses_connections)
    : LiveObject("pin " + Narrow(name)),
      filter_(filter),
      name_(std::move(name)),
      direction_(direction),
      types_(std::move(types)),
      refuses_connections_(refuses_connections) {}

BasePin::~BasePin() = default;

HRESULT BasePin::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  // Only the pin's own interfaces are answered; the filter's are reached through QueryPinInfo.
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IPin)) {
    *object = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// The returned number is the filter's count, shared by all its pins, not the number of references
// to this pin.
ULONG BasePin::AddRef() { return filter_.AddRef(); }
ULONG BasePin::Release() { return filter_.Release(); }

// Each side runs this for itself, in Connect or in ReceiveConnection. The order decides the code:
// a connected pin of a running filter reports VFW_E_ALREADY_CONNECTED.
HRESULT BasePin::CheckConnectable() const {
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (filter_.State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (refuses_connections_) return VFW_E_CANNOT_CONNECT;
  return S_OK;
}

void BasePin::Attach(IPin* peer, const MediaType& type) {
  // Two connected pins hold each other's filters through these references, a loop that lasts until
  // Detach.
  peer_ = Ref<IPin>(peer);
  connection_type_ = type;
}

void BasePin::Detach() {
  peer_.Reset();
  connection_type_ = {};
}

HRESULT BasePin::Connect(IPin* receive_pin, const AM_MEDIA_TYPE* mt) {
  if (!receive_pin) return E_POINTER;
  if (direction_ != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  // Preset to the wrong direction, so a peer that reports success without writing a value is still
  // turned away.
  PIN_DIRECTION their_direction = PINDIR_OUTPUT;
  if (FAILED(receive_pin->QueryDirection(&their_direction)) || their_direction != PINDIR_INPUT)
    return VFW_E_INVALID_DIRECTION;
  if (const HRESULT hr = CheckConnectable(); hr != S_OK) return hr;

  // The offers come by value and live through the loop, so nothing the peer does meanwhile can
  // change the list.
  for (const MediaType& type : filter_.OfferedTypes(*this)) {
    // A null `mt` lets every offer through. Otherwise it is a pattern: if only the second offer
    // matches, the peer is never asked about the first.
    if (mt && !MatchesPattern(type, *mt)) continue;
    // Our side stands first, so the receiving filter can already see what it is joined to.
    Attach(receive_pin, type);
    const AM_MEDIA_TYPE offered = ToAmMediaType(type);
    // Only S_OK counts as acceptance. If the receiver is a BasePin, its filter's PinConnected has
    // already run when this returns, so the input side hears first.
    if (receive_pin->ReceiveConnection(this, &offered) == S_OK) {
      filter_.PinConnected(*this);
      return S_OK;
    }
    // Frees the pin for the next offer; left attached, it would count as connected after a
    // refusal. PinDisconnected is not called because PinConnected never was.
    Detach();
  }
  // Also the answer when there were no offers or none matched. The peer's own error codes are not
  // passed on.
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT BasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
  if (!connector || !mt) return E_POINTER;
  if (direction_ != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  PIN_DIRECTION their_direction = PINDIR_INPUT;
  if (FAILED(connector->QueryDirection(&their_direction)) || their_direction != PINDIR_OUTPUT)
    return VFW_E_INVALID_DIRECTION;
  if (const HRESULT hr = CheckConnectable(); hr != S_OK) return hr;
  const MediaType type = FromAmMediaType(*mt);
  if (!filter_.AcceptsConnection(*this, connector, type)) return VFW_E_TYPE_NOT_ACCEPTED;
  // Attached before the hook runs, so an override of PinConnected can already read ConnectionType.
  Attach(connector, type);
  filter_.PinConnected(*this);
  return S_OK;
}

HRESULT BasePin::Disconnect() {
  // Tested before the state, so an unconnected pin gives S_FALSE even while its filter runs.
  if (!IsConnected()) return S_FALSE;
  if (filter_.State() != State_Stopped) return VFW_E_NOT_STOPPED;
  // The peer and the type are gone by the time PinDisconnected is called.
  Detach();
  filter_.PinDisconnected(*this);
  return S_OK;
}

HRESULT BasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = peer_.Get();
  if (!*pin) return VFW_E_NOT_CONNECTED;
  (*pin)->AddRef();
  return S_OK;
}

HRESULT BasePin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  // The cleared structure leaves the caller no format block to free.
  if (!IsConnected()) {
    *mt = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return CopyToTaskMediaType(connection_type_, *mt) ? S_OK : E_OUTOFMEMORY;
}

HRESULT BasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  // The caller receives a counted reference to the filter and must release it.
  info->pFilter = &filter_;
  filter_.AddRef();
  info->dir = direction_;
  CopyName(info->achName, name_);
  return S_OK;
}

HRESULT BasePin::QueryDirection(PIN_DIRECTION* dir) {
  if (!dir) return E_POINTER;
  *dir = direction_;
  return S_OK;
}

// The identifier is the pin's name, the same text FindPin looks up. "In" takes 3 characters with
// its terminator; the caller frees the block with CoTaskMemFree.
HRESULT BasePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = static_cast<LPWSTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(WCHAR)));
  if (!*id) return E_OUTOFMEMORY;
  std::copy(name_.begin(), name_.end(), *id);
  (*id)[name_.size()] = L'\0';
  return S_OK;
}

HRESULT BasePin::QueryAccept(const AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  const MediaType type = FromAmMediaType(*mt);
  // No connector is known here, so an input pin asks Accepts, not AcceptsConnection, and a type
  // taken here may still be refused on connecting. An output pin needs an exact match with an
  // offer.
  const bool taken =
      direction_ == PINDIR_INPUT ? filter_.Accepts(*this, type) : Contains(filter_.OfferedTypes(*this), type);
  return taken ? S_OK : S_FALSE;
}

HRESULT BasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  // Input pins list their configured types, even where the filter's Accepts decides otherwise.
  std::vector<MediaType> listed = direction_ == PINDIR_OUTPUT ? filter_.OfferedTypes(*this) : types_;
  return CreateComObject<MediaTypeEnumerator>(IID_IEnumMediaTypes, reinterpret_cast<void**>(types),
                                              std::move(listed), std::size_t{0});
}

HRESULT BasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
HRESULT BasePin::EndOfStream() { return S_OK; }
HRESULT BasePin::BeginFlush() { return S_OK; }
HRESULT BasePin::EndFlush() { return S_OK; }
HRESULT BasePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

// --- BaseFilter ----------------------------------------------------------------------------------

BaseFilter::BaseFilter(const CLSID& clsid, std::wstring class_name)
    : ComObject("filter " + Narrow(class_name)), clsid_(clsid), class_name_(std::move(class_name)) {}

BaseFilter::~BaseFilter() = default;

void* BaseFilter::Interface(REFIID riid) {
  // IBaseFilter derives from the other two, so one pointer serves all three. They are answered
  // before the step check and so are neither traced nor made to fail.
  if (IsEqualGUID(riid, IID_IBaseFilter) || IsEqualGUID(riid, IID_IMediaFilter) || IsEqualGUID(riid, IID_IPersist))
    return static_cast<IBaseFilter*>(this);
  if (!StepsWatched()) return ExtraInterface(riid);
  const std::string step = "\"" + JournalName() + "\".QueryInterface(" + InterfaceText(riid) + ")";
  // A struck step skips ExtraInterface and looks to the caller just like an unsupported interface.
  void* const found = TheStepFaults().Strikes(step) ? nullptr : ExtraInterface(riid);
  if (TheJournal().TracesSteps()) TheJournal().Record(step + " = " + HresultText(found ? S_OK : E_NOINTERFACE));
  return found;
}

void* BaseFilter::ExtraInterface(REFIID) { return nullptr; }

bool BaseFilter::AcceptsConnection(const BasePin& input, IPin*, const MediaType& type) const {
  return Accepts(input, type);
}

std::vector<MediaType> BaseFilter::OfferedTypes(const BasePin& output) const { return output.Types(); }

bool BaseFilter::Accepts(const BasePin& input, const MediaType& type) const {
  // Full equality, not the pattern match that Connect applies to its `mt`.
  return Contains(input.Types(), type);
}

void BaseFilter::PinConnected(BasePin&) {}
void BaseFilter::PinDisconnected(BasePin&) {}

BasePin& BaseFilter::AddPin(std::wstring name, PIN_DIRECTION direction, std::vector<MediaType> types,
                            bool refuses_connections) {
  // Each pin has its own allocation, so references and pointers to it stay valid when the vector
  // grows.
  pins_.push_back(std::make_unique<BasePin>(*this, std::move(name), direction, std::move(types), refuses_connections));
  return *pins_.back();
}

BasePin* BaseFilter::PinAt(std::size_t index) const { return index < pins_.size() ? pins_[index].get() : nullptr; }

// Among pins of the same name, the one added first is found.
BasePin* BaseFilter::PinNamed(std::wstring_view name) const {
  for (const auto& pin : pins_)
    if (pin->Name() == name) return pin.get();
  return nullptr;
}

// Membership decides, not the name: a filter that joined with a null name is journalled under an
// empty one.
std::string BaseFilter::JournalName() const { return Narrow(graph_ ? graph_name_ : class_name_); }

void BaseFilter::Journal(std::string_view call) const {
  TheJournal().Record("\"" + JournalName() + "\"." + std::string(call));
}

HRESULT BaseFilter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

// State changes take effect at once and from any state; the pins are not told, they read State
// when asked to connect.
HRESULT BaseFilter::Stop() {
  state_ = State_Stopped;
  return S_OK;
}

HRESULT BaseFilter::Pause() {
  state_ = State_Paused;
  return S_OK;
}

HRESULT BaseFilter::Run(REFERENCE_TIME) {
  state_ = State_Running;
  return S_OK;
}

// The timeout is ignored, as no change is ever pending.
HRESULT BaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = state_;
  return S_OK;
}

HRESULT BaseFilter::SetSyncSource(IReferenceClock* clock) {
  clock_ = Ref<IReferenceClock>(clock);
  return S_OK;
}

HRESULT BaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  *clock = clock_.Get();
  // Having no clock is a valid answer: null with S_OK.
  if (*clock) (*clock)->AddRef();
  return S_OK;
}

HRESULT BaseFilter::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  return CreateComObject<PinEnumerator>(IID_IEnumPins, reinterpret_cast<void**>(pins), *this, std::size_t{0});
}

HRESULT BaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = nullptr;
  if (!id) return E_POINTER;
  BasePin* found = PinNamed(id);
  if (StepsWatched()) {
    const std::string step = "\"" + JournalName() + "\".FindPin(\"" + Narrow(id) + "\")";
    // Struck after the lookup, so even an existing pin is reported as not found, and the trace
    // shows that result.
    if (TheStepFaults().Strikes(step)) found = nullptr;
    if (TheJournal().TracesSteps()) TheJournal().Record(step + " = " + HresultText(found ? S_OK : VFW_E_NOT_FOUND));
  }
  if (!found) return VFW_E_NOT_FOUND;
  *pin = found;
  found->AddRef();
  return S_OK;
}

HRESULT BaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  // Outside a graph the name is empty and pGraph is null; otherwise the caller must release
  // pGraph.
  CopyName(info->achName, graph_name_);
  info->pGraph = graph_;
  if (graph_) graph_->AddRef();
  return S_OK;
}

HRESULT BaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  graph_ = graph;
  // Leaving, with a null graph, clears the name even if one is passed, and JournalName falls back
  // to the class name.
  graph_name_ = graph && name ? name : L"";
  return S_OK;
}

HRESULT BaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

}  // namespace platform
