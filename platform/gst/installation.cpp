/*
 * Makes the engine's COM classes play through GStreamer and reports on what was played. The first
 * call of GstreamerInstallation starts GStreamer, reads the output settings and starts the
 * background work, and only then is the one installation handed out. The host has it fill a class
 * registry, and asks it for playbacks, services and the written files. The settings in
 * TheOutputs() are shared by registration and reports, so both agree on whether the card is there.
 * DecoderCodings goes back through COM to the registered classes, so it needs the registration
 * done first.
 */
#include "platform/gst/installation.h"

#include <gst/gst.h>

#include <filesystem>

#include "platform/os/system_services.h"
#include "platform/filters/system_clock.h"
#include "platform/graph/com_object.h"
#include "platform/graph/media_type.h"
#include "platform/gst/classes.h"
#include "platform/gst/codecs.h"
#include "platform/gst/decoder_refusals.h"
#include "platform/gst/filters.h"
#include "platform/gst/loading_ahead.h"
#include "platform/gst/media_process.h"
#include "platform/gst/outputs.h"
#include "platform/gst/pipeline_playback.h"

namespace platform::gst {

namespace {

// What the registry of a machine with the usual decoders gives intelligent Connect to choose from.
constexpr DWORD kNormalMerit = 0x00600000;

using Create = HRESULT (*)(const CLSID& clsid, REFIID riid, void** object);

// Files one class under its id. An intermediate class gets the merit that lets intelligent Connect
// choose it; the others get 0.
void Register(com::ClassRegistry& registry, const CLSID& clsid, const wchar_t* name, Create create,
              bool intermediate = false) {
  com::ClassInfo info;
  info.name = name;
  // The id and the function are captured by value, since the registry keeps this closure after the
  // call, when the reference `clsid` may be gone. Passing the id on lets a create function know
  // which class it is made for.
  info.create = [clsid, create](REFIID riid, void** object) { return create(clsid, riid, object); };
  info.intermediate = intermediate;
  info.merit = intermediate ? kNormalMerit : 0;
  registry.Register(clsid, std::move(info));
}

class Gstreamer final : public Installation {
 public:
  const char* Name() const override { return "gst"; }

  void RegisterClasses(com::ClassRegistry& registry) override {
    Register(registry, classes::SystemClock, L"System Clock", filters::CreateSystemClock);
    Register(registry, classes::DSoundRender, L"DirectSound Renderer", CreateAudioRenderer);
    Register(registry, classes::VideoMixingRenderer9, L"Video Mixing Renderer 9", CreateVideoMixingRenderer9);
    Register(registry, classes::VideoMixingRenderer, L"Video Mixing Renderer 7", CreateVideoMixingRenderer7);
    Register(registry, classes::VideoRenderer, L"Video Renderer", CreateVideoRenderer);
    Register(registry, classes::InfTee, L"Infinite Pin Tee", CreateInfiniteTee);
    Register(registry, classes::MPEG1Splitter, L"MPEG-1 Stream Splitter", CreateMpeg1Splitter);
    Register(registry, classes::WAVEParser, L"WAVE Parser", CreateWaveParser);
    Register(registry, classes::WMAsfReader, L"Windows Media ASF Reader", CreateAsfReader);
    Register(registry, classes::DMOWrapperFilter, L"DMO Wrapper Filter", CreateDmoWrapper);
    Register(registry, classes::PrimaryFileSource, L"PrimaryFileSource", CreatePrimaryFileSource);
    Register(registry, classes::SecondaryFileSource, L"SecondaryFileSource", CreateSecondaryFileSource);
    Register(registry, classes::MainConceptDemux, L"MainConceptDemux", CreateProgramStreamDemux);
    Register(registry, classes::ElecardVideoDecoder, L"ElecardVideoDecoder", CreateMpegVideoDecoder);
    Register(registry, classes::StreamSwitcher, L"StreamSwitcher", CreateStreamSwitcher);
    Register(registry, classes::ChannelSelector, L"ChannelSelector", CreateChannelSelector);
    Register(registry, classes::AudioDecoderFilter, L"AudioDecoderFilter", CreateAudioDecoder);
    Register(registry, classes::MatroskaSource, L"MatroskaSource", CreateMatroskaSource);
    Register(registry, classes::MatroskaAudioDecoder, L"MatroskaAudioDecoder", CreateMatroskaAudioDecoder);
    Register(registry, classes::DivxSplitter, L"DivxSplitter", CreateDivxSplitter);
    Register(registry, classes::DivxVideoDecoder, L"DivxVideoDecoder", CreateDivxVideoDecoder);
    Register(registry, classes::RealMediaSplitter, L"RealMediaSplitter", CreateRealMediaSplitter);
    Register(registry, classes::RealVideoDecoder, L"RealVideoDecoder", CreateRealVideoDecoder);
    Register(registry, classes::RealAudioDecoder, L"RealAudioDecoder", CreateRealAudioDecoder);
    Register(registry, classes::CardSplitter, L"CardSplitter", CreateCardSplitter);
    Register(registry, classes::PcmSwapper, L"PcmSwapper", CreatePcmSwapper);
    // As on a machine without the card, unless the card is asked for.
    if (TheOutputs().card) Register(registry, classes::CardFilter, L"CardFilter (emulated)", CreateEmulatedCard);
    Register(registry, classes::IntermediateAudioDecoder, L"Audio Decoder", CreateIntermediateAudioDecoder, true);
    Register(registry, classes::IntermediateVideoDecoder, L"Video Decoder", CreateIntermediateVideoDecoder, true);
    // At the library's unload: an idle helper costs nothing, so FreeDriverRm leaves it.
    registry.OnFreeUnused([] {
      // Returns without waiting: plugins still queued go on loading on the pool's thread, which
      // runs GStreamer's code alone.
      LeaveLoadingAhead();
      StopMediaHelper();
    });
  }

  vod::os::Services& Os() override { return vod::os::linux_system::SystemServices(); }
  TimeSource& Time() override { return SteadyTime(); }
  std::unique_ptr<GraphPlayback> NewPlayback(const GraphMembers& members) override {
    return std::make_unique<PipelinePlayback>(members);
  }

  std::string Summary() const override {
    return std::string("GStreamer — the file plays for real") +
           (TheOutputs().headless ? ", headless (no window system, no sound device)" : "") +
           (TheOutputs().card ? "; the decoder card is emulated" : "");
  }
  std::string WrittenSound() const override { return Written(TheOutputs().audio_file); }
  // Tells of one picture or both: with a.png from the host and b.png from the card it gives "a.png
  // (the card's: b.png)", with just one of them that path alone, and with neither "". Without the
  // card its path is not reported, even if such a file exists.
  std::string WrittenPicture() const override {
    const std::string host = Written(TheOutputs().picture_file), card = Written(TheOutputs().card_picture_file);
    if (!TheOutputs().card || card.empty()) return host;
    return host.empty() ? card : host + " (the card's: " + card + ")";
  }
  bool OnDisplay() const override { return !TheOutputs().headless; }
  HWND CreateHostWindow(LONG client_width, LONG client_height) override {
    return vod::os::linux_system::CreateHostWindow(client_width, client_height);
  }
  std::vector<RoleCodings> DecoderCodings() const override;
  std::string CodingName(const GUID& subtype) const override {
    // The namespace is spelled out because this member hides the free function of the same name. A
    // subtype without a name gives nullptr there, which must not reach the std::string.
    const char* name = gst::CodingName(subtype);
    return name ? name : "";
  }
  // Qualified for the same reason: the bare name would call this method again without end.
  std::vector<DecoderRefusal> TakeDecoderRefusals() override { return gst::TakeDecoderRefusals(); }

 private:
  // The file's path once it was written: no sound or no window to picture writes none, and a path that
  // names no regular file was refused.
  static std::string Written(const std::string& path) {
    // With an error code the check does not throw; a path that cannot be examined simply counts as
    // not written. A device such as /dev/null exists but is no regular file, so it gives "" too.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error) ? path : "";
  }
};

}  // namespace

Installation& GstreamerInstallation() {
  static Gstreamer installation;
  // A static's initialiser runs once, and a second thread arriving meanwhile waits for it, so no
  // caller gets the installation before the start is complete. The order matters: gst_init comes
  // before any other use of GStreamer, and loading ahead looks its elements up in the registry
  // that gst_init prepares.
  static const bool started = [] {
    gst_init(nullptr, nullptr);
    ReadOutputs();
    // After GStreamer's registry is up to date here, so that the helper only reads it.
    StartMediaHelper();
    StartLoadingAhead();
    return true;
  }();
  (void)started;
  return installation;
}

// Finds out what each decoder takes by creating the filter and listing the media types of its
// input pin, so the answer follows the filters themselves rather than a second table. The filters
// join no graph and are released at the end of their turn.
std::vector<RoleCodings> Gstreamer::DecoderCodings() const {
  struct Role {
    const char* name;
    CLSID clsid;
    const wchar_t* input;
  };
  std::vector<Role> roles = {
      {"ElecardVideoDecoder", classes::ElecardVideoDecoder, L"In"},
      {"DivxVideoDecoder", classes::DivxVideoDecoder, L"In"},
      {"RealVideoDecoder", classes::RealVideoDecoder, L"In"},
      {"AudioDecoderFilter", classes::AudioDecoderFilter, L"In"},
      {"MatroskaAudioDecoder", classes::MatroskaAudioDecoder, L"In"},
      {"RealAudioDecoder", classes::RealAudioDecoder, L"In"},
  };
  // The same condition as at registration, as the class exists only with the card. Its two inputs
  // are two roles, each examined on an instance of its own.
  if (TheOutputs().card) {
    roles.push_back({"CardFilter \"Video In\"", classes::CardFilter, L"Video In"});
    roles.push_back({"CardFilter \"Audio In\"", classes::CardFilter, L"Audio In"});
  }
  std::vector<RoleCodings> found;
  for (const Role& role : roles) {
    // Stays with an empty list when the filter, its pin or the enumeration cannot be had, so every
    // role still appears in the result, in the order above.
    RoleCodings listed{role.name, {}};
    IBaseFilter* filter = nullptr;
    if (CoCreateInstance(role.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                         reinterpret_cast<void**>(&filter)) == S_OK) {
      // Each Ref takes over the reference its call returned. They are released in reverse order,
      // the types before the pin and the pin before the filter.
      const Ref<IBaseFilter> held = Ref<IBaseFilter>::Adopt(filter);
      IPin* pin = nullptr;
      IEnumMediaTypes* types = nullptr;
      if (filter->FindPin(role.input, &pin) == S_OK) {
        const Ref<IPin> held_pin = Ref<IPin>::Adopt(pin);
        if (pin->EnumMediaTypes(&types) == S_OK) {
          const Ref<IEnumMediaTypes> held_types = Ref<IEnumMediaTypes>::Adopt(types);
          AM_MEDIA_TYPE* type = nullptr;
          // One type is fetched at a time; at the end Next gives S_FALSE, which ends the loop.
          while (types->Next(1, &type, nullptr) == S_OK) {
            // Types without a known name are left out of the list, but still have to be freed
            // below.
            if (const char* name = gst::CodingName(type->subtype)) listed.codings.emplace_back(name);
            // The caller owns each type, in two steps: first what the structure points to, then
            // the structure itself. The other way round would read freed memory.
            FreeMediaTypeBlock(*type);
            CoTaskMemFree(type);
          }
        }
      }
    }
    found.push_back(std::move(listed));
  }
  return found;
}

}  // namespace platform::gst
