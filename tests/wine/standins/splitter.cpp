/*
 * Wraps the system's GStreamer splitter, aggregated into this filter, and shows its pins through
 * ForwardPin objects with names from a naming function. Init creates the inner filter and finds
 * its input pin, and must succeed before anything else is called. Data then arrives either through
 * the outer input or from a file reader that Load connects to the inner input. The outer outputs
 * are built once that input is connected and dropped when it is not, and state changes, clock and
 * graph membership are passed to the inner filter and the reader.
 */
#include "splitter.h"

#include <cstring>
#include <new>

namespace standins {

namespace {

// Published identifier of the system's GStreamer splitter, which decodes what it splits.
constexpr CLSID kGstreamerSplitter = {0xF9D8D64E, 0xA144, 0x47DC, {0x8E, 0xE0, 0xF5, 0x34, 0x98, 0x37, 0x2C, 0x29}};

// Judges a pin by the first media type it lists; a pin that lists none counts as Other.
StreamKind KindOf(IPin* pin) {
  Ref<IEnumMediaTypes> types;
  if (pin->EnumMediaTypes(types.Put()) != S_OK || !types) return StreamKind::Other;
  AM_MEDIA_TYPE* type = nullptr;
  if (types->Next(1, &type, nullptr) != S_OK || !type) return StreamKind::Other;
  const StreamKind kind = IsEqualGUID(type->majortype, MEDIATYPE_Video)   ? StreamKind::Video
                          : IsEqualGUID(type->majortype, MEDIATYPE_Audio) ? StreamKind::Audio
                                                                         : StreamKind::Other;
  DeleteMediaType(type);
  return kind;
}

}  // namespace

Splitter::Splitter(const CLSID& clsid, OutputNaming naming, bool loads_file)
    : Filter(clsid), naming_(naming), loads_file_(loads_file) {
  outputs_.reserve(16);
}

HRESULT Splitter::Init() {
  // IUnknown is reached through both base interfaces, so the cast has to name one of them.
  auto* outer = static_cast<IUnknown*>(static_cast<IBaseFilter*>(this));
  // COM lets an aggregated object be created only through IID_IUnknown. The pointer returned is
  // the inner object's own unknown, whose count is separate from this filter's.
  HRESULT hr = CoCreateInstance(kGstreamerSplitter, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&inner_unknown_));
  if (FAILED(hr)) return hr;
  // Interfaces of the aggregated filter count on us; each one kept is balanced by one Release.
  hr = inner_unknown_->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&inner_));
  if (FAILED(hr)) return hr;
  Release();
  Ref<IEnumPins> pins;
  if (inner_->EnumPins(pins.Put()) == S_OK) {
    for (IPin* pin = nullptr; pins->Next(1, &pin, nullptr) == S_OK;) {
      PIN_DIRECTION direction;
      if (!inner_sink_ && pin->QueryDirection(&direction) == S_OK && direction == PINDIR_INPUT) {
        // The first input pin is kept with the reference from Next, which Release on this filter
        // then balances; the other pins are let go.
        inner_sink_ = pin;
        Release();
      } else {
        pin->Release();
      }
    }
  }
  if (!inner_sink_) return E_UNEXPECTED;
  // The inner splitter takes its outputs away when its input is disconnected: ours go with them.
  if (!loads_file_) input_ = std::make_unique<ForwardPin>(*this, L"Input", inner_sink_, [this] { RefreshOutputs(); });
  return S_OK;
}

Splitter::~Splitter() {
  // Comes first because releasing the inner interfaces below calls back into this filter's count
  // while it is being destroyed.
  GuardCount();
  if (reader_) {
    Ref<IPin> reader_out;
    if (reader_->FindPin(L"Output", reader_out.Put()) == S_OK) reader_out->Disconnect();
    if (inner_sink_) inner_sink_->Disconnect();
    reader_.Reset();
  }
  if (inner_sink_) inner_sink_->Release();
  if (inner_) inner_->Release();
  // The inner object's own unknown goes last, as it keeps alive the object the two interfaces
  // above belong to.
  if (inner_unknown_) inner_unknown_->Release();
}

HRESULT Splitter::QueryExtra(REFIID iid, void** out) {
  if (!loads_file_ || !IsEqualGUID(iid, IID_IFileSourceFilter)) return E_NOINTERFACE;
  *out = static_cast<IFileSourceFilter*>(this);
  AddRef();
  return S_OK;
}

bool Splitter::InputConnected() {
  Ref<IPin> peer;
  return inner_sink_ && inner_sink_->ConnectedTo(peer.Put()) == S_OK;
}

void Splitter::RefreshOutputs() {
  if (!InputConnected()) {
    for (auto& pin : outputs_) {
      // Withdrawn pins move to retired_ and stay there until the filter ends, so a pointer still
      // held by a caller does not dangle.
      pin->Forget();
      retired_.push_back(std::move(pin));
    }
    outputs_.clear();
    return;
  }
  // Existing outputs are kept, so repeated enumerations hand out the same pin objects while the
  // input stays connected.
  if (!outputs_.empty()) return;
  Ref<IEnumPins> pins;
  if (inner_->EnumPins(pins.Put()) != S_OK) return;
  // For a video and two audio streams the naming function gets (Video, 1, 0), (Audio, 1, 1) and
  // (Audio, 2, 2). The RealMedia names are then "Output 00 (Video Stream)", "Output 01 (Audio
  // Stream)" and "Output 02 (Audio Stream)".
  int videos = 0, audios = 0, others = 0, place = 0;
  // The release sits in the loop step so that pins skipped by continue are released too.
  for (IPin* pin = nullptr; pins->Next(1, &pin, nullptr) == S_OK; pin->Release()) {
    PIN_DIRECTION direction;
    if (pin->QueryDirection(&direction) != S_OK || direction != PINDIR_OUTPUT) continue;
    const StreamKind kind = KindOf(pin);
    const int number = kind == StreamKind::Video ? ++videos : kind == StreamKind::Audio ? ++audios : ++others;
    outputs_.push_back(std::make_unique<ForwardPin>(*this, naming_(kind, number, place++), pin));
  }
}

std::vector<IPin*> Splitter::Pins() {
  RefreshOutputs();
  std::vector<IPin*> pins;
  if (input_) pins.push_back(input_.get());
  for (auto& pin : outputs_) pins.push_back(pin.get());
  return pins;
}

HRESULT Splitter::OnStateChange(FILTER_STATE to, REFERENCE_TIME start) {
  // The inner splitter changes state before the reader that feeds it; a failure there leaves the
  // reader as it was.
  for (IBaseFilter* filter : {inner_, reader_.Get()}) {
    if (!filter) continue;
    const HRESULT hr = to == State_Stopped ? filter->Stop() : to == State_Paused ? filter->Pause() : filter->Run(start);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

void Splitter::OnJoinGraph(IFilterGraph* graph, LPCWSTR name) {
  inner_->JoinFilterGraph(graph, name);
  if (reader_) reader_->JoinFilterGraph(graph, nullptr);
}

HRESULT Splitter::StateResult(DWORD timeout) {
  FILTER_STATE state;
  // Only the result matters here, such as VFW_S_STATE_INTERMEDIATE while the inner filter is still
  // changing state.
  return inner_->GetState(timeout, &state);
}

STDMETHODIMP Splitter::SetSyncSource(IReferenceClock* clock) {
  Filter::SetSyncSource(clock);
  if (reader_) reader_->SetSyncSource(clock);
  return inner_->SetSyncSource(clock);
}

STDMETHODIMP Splitter::Load(LPCOLESTR file, const AM_MEDIA_TYPE*) {
  if (!file) return E_POINTER;
  // One file per filter. reader_ is set only after every step has worked, so a failed load can be
  // tried again.
  if (reader_) return E_UNEXPECTED;
  Ref<IBaseFilter> reader;
  HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reader.PutVoid());
  if (FAILED(hr)) return hr;
  Ref<IFileSourceFilter> source = QueryAs<IFileSourceFilter>(reader.Get(), IID_IFileSourceFilter);
  if (!source) return E_NOINTERFACE;
  if (FAILED(hr = source->Load(file, nullptr))) return hr;
  Ref<IPin> reader_out;
  if (FAILED(hr = reader->FindPin(L"Output", reader_out.Put()))) return hr;
  // The splitter reads the file when its input connects: a file it cannot split fails the load.
  if (FAILED(hr = reader_out->Connect(inner_sink_, nullptr))) return hr;
  // The reader's hold on the inner input counts on us: balanced, and let go when we end.
  Release();
  reader_ = reader;
  file_ = file;
  return S_OK;
}

STDMETHODIMP Splitter::GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* type) {
  if (!file) return E_POINTER;
  *file = nullptr;
  if (type) *type = AM_MEDIA_TYPE{};
  if (!reader_) return E_FAIL;
  const std::size_t bytes = (file_.size() + 1) * sizeof(WCHAR);
  *file = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!*file) return E_OUTOFMEMORY;
  std::memcpy(*file, file_.c_str(), bytes);
  return S_OK;
}

HRESULT CreateSplitter(const CLSID& clsid, OutputNaming naming, bool loads_file, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* splitter = new (std::nothrow) Splitter(clsid, naming, loads_file);
  if (!splitter) return E_OUTOFMEMORY;
  HRESULT hr = splitter->Init();
  if (SUCCEEDED(hr)) hr = splitter->QueryInterface(iid, out);
  // Drops the creation reference: after success the caller's reference remains, and after a
  // failure the splitter is destroyed here.
  splitter->Release();
  return hr;
}

}  // namespace standins
