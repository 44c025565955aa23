// The channel selector: PCM on "In" and "Out", with the channel mode set through its channel-mode
// interface. Mode 1 plays both channels as they are, mode 2 the left channel on both outputs, mode 0 the
// right one. The samples are rewritten on their way through, so a change is heard at once while playing.
// Where the sound is played in the media process that demultiplexes it, the channels are selected there
// too, and this filter hands on the sound's times.
#include <atomic>
#include <functional>
#include <optional>
#include <variant>

#include "platform/com/journal.h"
#include "platform/filters/device_interfaces.h"
#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"
#include "platform/gst/s16_stereo.h"
#include "platform/gst/samples.h"

namespace platform::gst {

namespace {

class ChannelModeFacet final : public Facet<IChannelMode> {
 public:
  ChannelModeFacet(BaseFilter& filter, std::atomic<LONG>& mode, std::function<void()> changed)
      : Facet(filter), filter_(filter), mode_(mode), changed_(std::move(changed)) {}
  STDMETHOD(Reserved1)(LONG value) override { return Unused(1, value); }
  STDMETHOD(Reserved2)(LONG value) override { return Unused(2, value); }
  STDMETHOD(Reserved3)(LONG value) override { return Unused(3, value); }
  STDMETHOD(Reserved4)(LONG value) override { return Unused(4, value); }
  STDMETHOD(SetChannelMode)(LONG* mode) override {
    if (!mode) return E_POINTER;
    filter_.Journal("SetChannelMode(" + std::to_string(*mode) + ")");
    mode_.store(*mode);
    changed_();
    return S_OK;
  }

 private:
  HRESULT Unused(int slot, LONG value) {
    filter_.Journal("IChannelModeReserved" + std::to_string(slot) + "(" + std::to_string(value) + ")");
    return E_NOTIMPL;
  }
  BaseFilter& filter_;
  std::atomic<LONG>& mode_;
  std::function<void()> changed_;
};

class ChannelSelector final : public GstFilter {
 public:
  explicit ChannelSelector(const CLSID& clsid)
      : GstFilter(clsid, L"ChannelSelector"), channel_mode_(*this, mode_, [this] { TellUpstream(); }) {
    const S16Stereo stereo = AddS16Stereo(Bin(), {.resampled = true});
    GstPad* sink = nullptr;
    GstPad* src = nullptr;
    if (stereo.format) {
      sink = gst_element_get_static_pad(stereo.convert, "sink");
      src = gst_element_get_static_pad(stereo.format, "src");
      gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, Rewrite, this, nullptr);
    }
    AddGhostedPin(L"In", PINDIR_INPUT, {AudioKind(subtypes::kPcm)}, sink);
    AddGhostedPin(L"Out", PINDIR_OUTPUT, {PcmType(48000, 2)}, src);
    if (sink) gst_object_unref(sink);
    if (src) gst_object_unref(src);
  }

  // The sound is played upstream with this filter's channel mode, which follows it there.
  RenderingUpdate RendersApart(const BasePin&, const Rendering& rendering, RenderingDecided decided) override {
    const auto* sound = std::get_if<SoundRendering>(&rendering);
    BasePin* input = PinNamed(L"In");
    if (!sound || !input || !input->IsConnected()) return {};
    played_ = *sound;
    upstream_ = RenderedUpstream(*input, Selected(), WhileAlive([this, decided = std::move(decided)](bool apart) {
      if (apart) HandOnTimes();
      else upstream_ = nullptr;
      decided(apart);
    }));
    if (!upstream_) return {};
    return [alive = Lifetime(), this](const Rendering& changed) {
      const auto* now = std::get_if<SoundRendering>(&changed);
      if (!alive.lock() || !now) return;
      played_ = *now;
      TellUpstream();
    };
  }

 protected:
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IChannelMode)) return static_cast<IChannelMode*>(&channel_mode_);
    return nullptr;
  }

 private:
  SoundRendering Selected() const {
    SoundRendering selected = played_;
    selected.channels = mode_.load();
    return selected;
  }
  void TellUpstream() {
    if (upstream_) upstream_(Selected());
  }
  // The stream's buffers carry its times alone, which pass as they are.
  void HandOnTimes() {
    GstElement* through = Add("identity");
    if (!through) return;
    GstPad* sink = gst_element_get_static_pad(through, "sink");
    GstPad* src = gst_element_get_static_pad(through, "src");
    Retarget(*PinNamed(L"In"), sink);
    Retarget(*PinNamed(L"Out"), src);
    gst_object_unref(sink);
    gst_object_unref(src);
  }

  // The streaming thread: one channel copied over the other, as the mode asks.
  static GstPadProbeReturn Rewrite(GstPad*, GstPadProbeInfo* info, gpointer self) {
    KeepChannels(info, static_cast<ChannelSelector*>(self)->mode_.load());
    return GST_PAD_PROBE_OK;
  }

  std::atomic<LONG> mode_{kBothChannels};
  ChannelModeFacet channel_mode_;
  SoundRendering played_;      // the renderer's sound, as it last told it
  RenderingUpdate upstream_;   // while the sound is, or may be, played elsewhere
};

}  // namespace

HRESULT CreateChannelSelector(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<ChannelSelector>(riid, object, clsid);
}

}  // namespace platform::gst
