// The audio stream switcher: one input per track ("Track 1", "Track 2", ..., a spare one offered once
// every input is connected) and "Out". IAMStreamSelect enables one input; only its samples reach the
// output, the other tracks are taken and dropped, so that switching while running is instant.
#include "pins.h"
#include "standins.h"

namespace standins {

namespace {

class StreamSwitcher : public PushFilter, public IAMStreamSelect {
 public:
  explicit StreamSwitcher(const CLSID& clsid) : PushFilter(clsid) {
    AddSpareInput();
    AddOutput(L"Out");
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return PushFilter::QueryInterface(iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return PushFilter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return PushFilter::Release(); }

  bool AcceptsInput(InputPin& pin, const AM_MEDIA_TYPE& type) override {
    if (!IsPcm16(type)) return false;
    // Every track must reach the renderer in the format the output was connected with.
    InputPin* first = FirstConnectedInput();
    return !first || first == &pin || SameFormat(first->Type(), type);
  }

  void InputConnected(InputPin& pin) override {
    if (&pin == inputs_.back().get() && inputs_.size() < kMaxPins - 1) AddSpareInput();
  }

  HRESULT Receive(InputPin& from, IMediaSample* sample) override {
    if (&from != Enabled()) return KeepPace(from, sample);
    REFERENCE_TIME sample_start = 0, sample_stop = 0;
    if (sample && sample->GetTime(&sample_start, &sample_stop) == S_OK) InterlockedExchange64(&heard_time_, sample_start);
    if (sample && InterlockedExchange(&switched_, 0)) sample->SetDiscontinuity(TRUE);
    return PushFilter::Receive(from, sample);
  }

  // The renderer ends once every track has ended, whichever is heard.
  void EndOfStream(InputPin& from) override {
    for (auto& pin : inputs_) {
      if (pin->Connected() && !pin->AtEnd()) return;
    }
    PushFilter::EndOfStream(from);
  }

  void BeginFlush(InputPin& from) override {
    if (&from == FirstConnectedInput()) PushFilter::BeginFlush(from);
  }
  void EndFlush(InputPin& from) override {
    if (&from == FirstConnectedInput()) PushFilter::EndFlush(from);
  }
  void NewSegment(InputPin& from, REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
    if (&from == FirstConnectedInput()) PushFilter::NewSegment(from, start, stop, rate);
  }

  InputPin* SeekingInput(OutputPin&) override { return Enabled(); }

  // IAMStreamSelect
  STDMETHODIMP Count(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<DWORD>(ConnectedInputs());
    return S_OK;
  }
  STDMETHODIMP Info(long index, AM_MEDIA_TYPE** type, DWORD* flags, LCID* lcid, DWORD* group, WCHAR** name,
                    IUnknown** object, IUnknown** inner) override {
    if (index < 0 || index >= static_cast<long>(ConnectedInputs())) return S_FALSE;
    InputPin& pin = *inputs_[static_cast<std::size_t>(index)];
    if (type) *type = CreateMediaType(pin.Type());
    if (flags) *flags = index == enabled_ ? AMSTREAMSELECTINFO_ENABLED : 0;
    if (lcid) *lcid = 0;
    if (group) *group = 0;
    if (name) pin.QueryId(name);
    if (object) *object = nullptr;
    if (inner) *inner = nullptr;
    return S_OK;
  }
  STDMETHODIMP Enable(long index, DWORD flags) override {
    if (index < 0 || index >= static_cast<long>(ConnectedInputs())) return E_INVALIDARG;
    if (!(flags & AMSTREAMSELECTENABLE_ENABLE)) return S_OK;
    EnterCriticalSection(&lock_);
    InterlockedExchange(&switched_, enabled_ != index);
    enabled_ = index;
    LeaveCriticalSection(&lock_);
    return S_OK;
  }

 protected:
  HRESULT QueryExtra(REFIID iid, void** out) override {
    if (!IsEqualGUID(iid, IID_IAMStreamSelect)) return E_NOINTERFACE;
    *out = static_cast<IAMStreamSelect*>(this);
    AddRef();
    return S_OK;
  }

 private:
  // A track nobody hears is taken at the pace of the heard one: its sample is let go once the heard
  // track has reached its time. The tracks stay side by side, so a switch is heard at once, and none
  // runs ahead to its end.
  HRESULT KeepPace(InputPin& from, IMediaSample* sample) {
    REFERENCE_TIME sample_start = 0, sample_stop = 0;
    if (!sample || sample->GetTime(&sample_start, &sample_stop) != S_OK) return S_OK;
    for (;;) {
      InputPin* heard = Enabled();
      if (from.Flushing() || State() == State_Stopped || &from == heard || !heard || heard->AtEnd()) return S_OK;
      if (sample_start <= InterlockedCompareExchange64(&heard_time_, 0, 0) + kPaceSlack) return S_OK;
      Sleep(2);
    }
  }

  static bool SameFormat(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    const auto& x = *reinterpret_cast<const WAVEFORMATEX*>(a.pbFormat);
    const auto& y = *reinterpret_cast<const WAVEFORMATEX*>(b.pbFormat);
    return x.nChannels == y.nChannels && x.nSamplesPerSec == y.nSamplesPerSec && x.wBitsPerSample == y.wBitsPerSample;
  }
  void AddSpareInput() { AddInput(L"Track " + std::to_wstring(inputs_.size() + 1)); }
  std::size_t ConnectedInputs() const {
    std::size_t count = 0;
    for (const auto& pin : inputs_) count += pin->Connected() ? 1 : 0;
    return count;
  }
  InputPin* Enabled() {
    EnterCriticalSection(&lock_);
    const long index = enabled_;
    LeaveCriticalSection(&lock_);
    return index < static_cast<long>(inputs_.size()) ? inputs_[static_cast<std::size_t>(index)].get() : nullptr;
  }

  static constexpr REFERENCE_TIME kPaceSlack = 2000000;  // 200 ms
  long enabled_ = 0;
  volatile LONG switched_ = 0;  // the first sample after a switch is marked as a discontinuity
  volatile LONGLONG heard_time_ = 0;  // the start time of the last sample of the heard track

};

}  // namespace

HRESULT CreateStreamSwitcher(const CLSID& clsid, REFIID iid, void** out) {
  return CreateFilterObject<StreamSwitcher>(iid, out, clsid);
}

}  // namespace standins
