// The MPEG-2 decoder card, emulated: what reaches "Video In" (MPEG-1, MPEG-2 or MPEG-4 video) and
// "Audio In" (big-endian PCM, or MPEG audio it decodes itself) is decoded and shown as the card shows it
// on the TV it drives: on a desktop, across the last monitor when there are two or more, else in an X11
// window of its own; headless, with VODENGINE_CARD_PICTURE_OUT, as one picture halfway through; and the
// sound to the sound output or, with VODENGINE_AUDIO_OUT, to a WAV file. The audio-mode interface acts as
// the channel selector's modes do; the picture interface sets brightness, saturation and contrast (0 to
// 100 each, 50 leaving the picture as it is).
#include <gst/video/videooverlay.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/os/x11_desktop.h"
#include "platform/com/journal.h"
#include "platform/filters/device_interfaces.h"
#include "platform/gst/audio_output.h"
#include "platform/gst/codec_filter.h"
#include "platform/gst/element_chain.h"
#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"
#include "platform/gst/outputs.h"
#include "platform/gst/pipeline_playback.h"
#include "platform/gst/s16_stereo.h"
#include "platform/gst/samples.h"
#include "platform/gst/video_output.h"

namespace platform::gst {

namespace {

constexpr LONG kNeutral = 50;
constexpr LONG kScreenWidth = 720, kScreenHeight = 576;
constexpr guint64 kAudioAheadNs = 200 * GST_MSECOND;

constexpr const char* kTvTitle = "Emulated MPEG-2 decoder card: TV output";
// Room a window manager's frame and panels may take of a monitor.
constexpr double kFramedShare = 0.9;

// Where the TV the card drives is: the last monitor, whole and borderless, when there are two or more
// (the first is the operator's); else a window of its own on the screen. The picture keeps the card's
// proportions at the largest size that fits, the sink centring it.
struct Tv {
  bool whole_monitor = false;
  RECT window{};  // on the screen when whole_monitor, else {0, 0, width, height}
  int picture_width = kScreenWidth;
  int picture_height = kScreenHeight;
};

Tv PlaceTv(const std::vector<RECT>& monitors) {
  Tv tv;
  if (monitors.empty()) {
    tv.window = {0, 0, kScreenWidth, kScreenHeight};
    return tv;
  }
  tv.whole_monitor = monitors.size() >= 2;
  const RECT& monitor = monitors.back();
  const double room = tv.whole_monitor ? 1.0 : kFramedShare;
  const double width = (monitor.right - monitor.left) * room, height = (monitor.bottom - monitor.top) * room;
  const double scale = std::min(width / kScreenWidth, height / kScreenHeight);
  // A window on a lone monitor only ever shrinks: where the card's screen fits, it keeps its own size.
  const double used = tv.whole_monitor ? scale : std::min(scale, 1.0);
  tv.picture_width = std::max(2, static_cast<int>(kScreenWidth * used) & ~1);
  tv.picture_height = std::max(2, static_cast<int>(kScreenHeight * used) & ~1);
  tv.window = tv.whole_monitor ? monitor : RECT{0, 0, tv.picture_width, tv.picture_height};
  return tv;
}

double Balance(LONG value, double low, double high, double neutral) {
  const double scaled = neutral + (value - kNeutral) * (high - low) / (2.0 * kNeutral);
  return std::clamp(scaled, low, high);
}

class EmulatedCard;

class AudioModeFacet final : public Facet<ICardAudioMode> {
 public:
  AudioModeFacet(BaseFilter& filter, std::atomic<LONG>& mode) : Facet(filter), filter_(filter), mode_(mode) {}
  STDMETHOD(Reserved1)(LONG value) override { return Unused(1, value); }
  STDMETHOD(Reserved2)(LONG value) override { return Unused(2, value); }
  STDMETHOD(Reserved3)(LONG value) override { return Unused(3, value); }
  STDMETHOD(SetAudioMode)(LONG mode) override {
    filter_.Journal("SetAudioMode(" + std::to_string(mode) + ")");
    mode_.store(mode);
    return S_OK;
  }

 private:
  HRESULT Unused(int slot, LONG value) {
    filter_.Journal("ICardAudioModeReserved" + std::to_string(slot) + "(" + std::to_string(value) + ")");
    return E_NOTIMPL;
  }
  BaseFilter& filter_;
  std::atomic<LONG>& mode_;
};

class PictureFacet final : public Facet<ICardPicture> {
 public:
  PictureFacet(BaseFilter& filter, std::function<void(const char*, double)> set)
      : Facet(filter), filter_(filter), set_(std::move(set)) {}
  STDMETHOD(SetBrightness)(LONG value) override {
    return Set("SetBrightness", "brightness", Balance(value, -1, 1, 0), value);
  }
  STDMETHOD(Reserved2)(LONG value) override { return Unused(2, value); }
  STDMETHOD(SetSaturation)(LONG value) override {
    return Set("SetSaturation", "saturation", Balance(value, 0, 2, 1), value);
  }
  STDMETHOD(Reserved4)(LONG value) override { return Unused(4, value); }
  STDMETHOD(SetContrast)(LONG value) override { return Set("SetContrast", "contrast", Balance(value, 0, 2, 1), value); }
  STDMETHOD(Reserved6)(LONG value) override { return Unused(6, value); }

 private:
  HRESULT Set(const char* call, const char* property, double setting, LONG value) {
    filter_.Journal(std::string(call) + "(" + std::to_string(value) + ")");
    set_(property, setting);
    return S_OK;
  }
  HRESULT Unused(int slot, LONG value) {
    filter_.Journal("ICardPictureReserved" + std::to_string(slot) + "(" + std::to_string(value) + ")");
    return E_NOTIMPL;
  }
  BaseFilter& filter_;
  std::function<void(const char*, double)> set_;
};

class EmulatedCard final : public GstFilter {
 public:
  explicit EmulatedCard(const CLSID& clsid)
      : GstFilter(clsid, L"CardFilter"),
        audio_mode_(*this, mode_),
        picture_(*this, [this](const char* property, double value) { SetPicture(property, value); }) {
    using namespace subtypes;
    // The card decodes every picture coding the machine does; its video input lists them.
    std::vector<MediaType> pictures;
    for (const Codec& codec : VideoCodecs())
      if (Decodes(codec, nullptr)) pictures.push_back(VideoKind(codec.subtype));
    AddGhostedPin(L"Video In", PINDIR_INPUT, std::move(pictures), nullptr);
    AddGhostedPin(L"Audio In", PINDIR_INPUT,
                  {AudioKind(kPcmBigEndian), AudioKind(kMpegAudio), AudioKind(kMp3), AudioKind(kAc3), AudioKind(kDts),
                   AudioKind(kDvdLpcm)},
                  nullptr);
  }
  ~EmulatedCard() override {
    if (screen_) vod::os::x11::TheDesktop()->Destroy(screen_);
  }

 protected:
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_ICardAudioMode)) return static_cast<ICardAudioMode*>(&audio_mode_);
    if (IsEqualGUID(riid, IID_ICardPicture)) return static_cast<ICardPicture*>(&picture_);
    return nullptr;
  }

  bool Accepts(const BasePin& input, const MediaType& type) const override {
    if (input.Name() == L"Video In") {
      const Codec* codec = IsVideo(type) ? FindCodec(VideoCodecs(), type.sub) : nullptr;
      return codec && Decodes(*codec, nullptr);
    }
    if (type.sub == subtypes::kPcmBigEndian) return true;
    const std::vector<MediaType>& listed = input.Types();
    const bool program_stream_coding =
        std::any_of(listed.begin(), listed.end(), [&](const MediaType& t) { return t.sub == type.sub; });
    const Codec* codec = FindCodec(AudioCodecs(), type.sub);
    return program_stream_coding && codec && Decodes(*codec, nullptr);
  }

  // The chains are made as the graph first pauses, when the stream's decoding can go where it is
  // demultiplexed.
  STDMETHOD(Pause)() override {
    for (std::size_t i = 0; i < PinCount(); ++i) {
      BasePin& pin = *PinAt(i);
      if (pin.Direction() != PINDIR_INPUT || !pin.IsConnected() || placed_.count(&pin)) continue;
      placed_.insert(&pin);
      std::vector<GstElement*> chain = pin.Name() == L"Video In" ? VideoChain(pin) : AudioChain(pin);
      if (chain.empty()) continue;
      GstPad* sink = gst_element_get_static_pad(chain.front(), "sink");
      Retarget(pin, sink);
      gst_object_unref(sink);
    }
    return GstFilter::Pause();
  }

  std::optional<StreamDecoding> DecodingOf(const BasePin& input) const override {
    const Codec* codec = CodecOf(input);
    if (!codec) return std::nullopt;
    return DecodingBehind(input, CodecsFor(input), *codec);
  }

 private:
  static const std::vector<Codec>& CodecsFor(const BasePin& input) {
    return input.Name() == L"Video In" ? VideoCodecs() : AudioCodecs();
  }
  // The codec that decodes what reaches `input`; nullptr for what needs none (big-endian PCM) or none here.
  static const Codec* CodecOf(const BasePin& input) {
    if (!input.IsConnected()) return nullptr;
    const GUID& subtype = input.ConnectionType().sub;
    if (subtype == subtypes::kPcmBigEndian) return nullptr;
    const Codec* codec = FindCodec(CodecsFor(input), subtype);
    return codec && !InstalledChain(*codec).empty() ? codec : nullptr;
  }
  // The decoding chain of `input`'s stream, made here unless it was taken where the stream is
  // demultiplexed: then nothing, the stream coming decoded.
  std::vector<GstElement*> Decoding(const BasePin& input, const Codec& codec) {
    const StreamDecoding decoding = DecodingBehind(input, CodecsFor(input), codec);
    if (DecodedUpstream(input, decoding, nullptr)) return {};
    return AddDecodingChain(Bin(), codec, decoding.place);
  }

  std::vector<GstElement*> VideoChain(const BasePin& pin) {
    const Codec* codec = CodecOf(pin);
    if (!codec) return {};
    vod::os::x11::Desktop* desktop = TheOutputs().headless ? nullptr : vod::os::x11::TheDesktop();
    std::vector<GstElement*> chain = Decoding(pin, *codec);
    GstElement* balance = AddTo(Bin(), "videobalance");
    if (!balance) return {};
    if (chain.empty()) chain = {balance};
    else if (!Extend(Bin(), chain, {balance})) return {};
    VideoOutput screen = AddVideoOutput(Bin(), {.name = "card pictures",
                                                .picture_file = TheOutputs().card_picture_file,
                                                .origin = [this] { return Playback() ? Playback()->Origin() : 0; },
                                                .display = desktop != nullptr});
    if (!Extend(Bin(), chain, screen.elements)) return chain;
    balance_ = balance;
    tv_ = std::move(screen);
    for (const auto& [property, value] : settings_) g_object_set(balance_, property.c_str(), value, nullptr);
    if (tv_.overlay) {
      const Tv tv = PlaceTv(desktop->Monitors());
      GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, tv.picture_width, "height", G_TYPE_INT,
                                          tv.picture_height, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
      g_object_set(tv_.size, "caps", caps, nullptr);
      gst_caps_unref(caps);
      screen_ = tv.whole_monitor ? desktop->CreateBorderless(tv.window, kTvTitle)
                                 : desktop->CreateTopLevel(tv.window.right, tv.window.bottom, kTvTitle);
      gst_video_overlay_set_window_handle(tv_.overlay, reinterpret_cast<guintptr>(screen_));
    }
    return chain;
  }

  std::vector<GstElement*> AudioChain(const BasePin& pin) {
    const GUID& subtype = pin.ConnectionType().sub;
    // Big-endian PCM needs no decoding, only turning back (below).
    const Codec* codec = CodecOf(pin);
    if (!codec && subtype != subtypes::kPcmBigEndian) return {};
    std::vector<GstElement*> chain = codec ? Decoding(pin, *codec) : std::vector<GstElement*>{};
    // A queue in front of what is not decoded here, as every decoding chain has one.
    if (chain.empty()) chain = AddChain({"queue"});
    const S16Stereo stereo = AddS16Stereo(Bin());
    if (!Extend(Bin(), chain, stereo.Elements())) return chain;
    sound_ = AddAudioOutput(Bin(), {.name = "card sound"});
    if (!Extend(Bin(), chain, sound_.elements)) {
      sound_ = {};
      return chain;
    }
    // A short queue in front: a track or channel the host chooses is heard within a fraction of a second.
    g_object_set(chain.front(), "max-size-time", kAudioAheadNs, "max-size-buffers", 0u, "max-size-bytes", 0u, nullptr);
    // The card takes PCM most significant byte first: it turns it back for its own output.
    if (subtype == subtypes::kPcmBigEndian) {
      GstPad* swapped = gst_element_get_static_pad(chain.front(), "src");
      gst_pad_add_probe(
          swapped, GST_PAD_PROBE_TYPE_BUFFER,
          [](GstPad*, GstPadProbeInfo* info, gpointer) {
            SwapByteOrder(info);
            return GST_PAD_PROBE_OK;
          },
          nullptr, nullptr);
      gst_object_unref(swapped);
    }
    GstPad* out = gst_element_get_static_pad(stereo.format, "src");
    gst_pad_add_probe(
        out, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer self) {
          KeepChannels(info, static_cast<EmulatedCard*>(self)->mode_.load());
          return GST_PAD_PROBE_OK;
        },
        this, nullptr);
    gst_object_unref(out);
    return chain;
  }

  void SetPicture(const char* property, double value) {
    settings_[property] = value;
    if (balance_) g_object_set(balance_, property, value, nullptr);
  }

  std::set<const BasePin*> placed_;  // the inputs whose chain is made
  std::atomic<LONG> mode_{kBothChannels};
  AudioModeFacet audio_mode_;
  PictureFacet picture_;
  std::map<std::string, double> settings_;
  GstElement* balance_ = nullptr;
  HWND screen_ = nullptr;
  VideoOutput tv_;  // the TV the card drives
  AudioOutput sound_;
};

}  // namespace

HRESULT CreateEmulatedCard(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<EmulatedCard>(riid, object, clsid);
}

}  // namespace platform::gst
