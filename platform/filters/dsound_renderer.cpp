// The DirectSound audio renderer: one PCM input and IBasicAudio, whose volume and balance keep their
// documented ranges.
#include "platform/com/journal.h"
#include "platform/filters/system_filters.h"
#include "platform/sim/scripted_filter.h"

namespace platform::filters {

namespace {

constexpr LONG kSilence = -10000;  // volume in hundredths of a decibel, 0 being full volume
constexpr LONG kBalanceLimit = 10000;

// Plain state behind IBasicAudio: a setter stores a value only after its range check, so the
// getters return the last accepted one, or 0 before any.
class BasicAudioFacet final : public DispatchFacet<IBasicAudio> {
 public:
  explicit BasicAudioFacet(BaseFilter& filter) : DispatchFacet(filter), filter_(filter) {}

  STDMETHOD(put_Volume)(LONG volume) override {
    // Journalled before the range check, so refused volumes appear in the journal too.
    filter_.Journal("put_Volume(" + std::to_string(volume) + ")");
    // Both ends are allowed: -10000 and 0 pass, while 1 and -10001 are refused and leave the
    // stored volume unchanged.
    if (volume < kSilence || volume > 0) return E_INVALIDARG;
    volume_ = volume;
    return S_OK;
  }
  STDMETHOD(get_Volume)(LONG* volume) override {
    if (!volume) return E_POINTER;
    *volume = volume_;
    return S_OK;
  }
  STDMETHOD(put_Balance)(LONG balance) override {
    // The range is symmetric around 0 and includes both limits. Unlike put_Volume, this call
    // leaves no journal entry.
    if (balance < -kBalanceLimit || balance > kBalanceLimit) return E_INVALIDARG;
    balance_ = balance;
    return S_OK;
  }
  STDMETHOD(get_Balance)(LONG* balance) override {
    if (!balance) return E_POINTER;
    *balance = balance_;
    return S_OK;
  }

 private:
  // Not owned: the facet is a member of the filter it refers to, so the two share one lifetime.
  BaseFilter& filter_;
  LONG volume_ = 0;
  LONG balance_ = 0;
};

class DirectSoundRenderer final : public sim::ScriptedFilter {
 public:
  // The base class is fully constructed before audio_, so the facet receives a usable BaseFilter
  // reference.
  DirectSoundRenderer(const CLSID& clsid, const sim::FilterSpec& filter_spec) : ScriptedFilter(clsid, filter_spec), audio_(*this) {}

 protected:
  void* ExtraInterface(REFIID riid) override {
    // The cast matters because the result travels as void*: the pointer must already be the
    // IBasicAudio one, since no later conversion can adjust it.
    if (IsEqualGUID(riid, IID_IBasicAudio)) return static_cast<IBasicAudio*>(&audio_);
    return ScriptedFilter::ExtraInterface(riid);
  }

 private:
  BasicAudioFacet audio_;
};

}  // namespace

sim::FilterSpec DirectSoundRendererSpec() {
  sim::FilterSpec filter_spec;
  filter_spec.class_name = L"DirectSound Renderer";
  // A single input and no output, so data ends here; PCM is the only type listed.
  filter_spec.pins = {sim::InputPin(L"Audio Input pin (rendered)", {sim::types::kPcm})};
  return filter_spec;
}

HRESULT CreateDirectSoundRenderer(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object) {
  return CreateComObject<DirectSoundRenderer>(riid, object, clsid, filter_spec);
}

}  // namespace platform::filters
