// The demultiplexers and parsers: their output pins appear when their input is connected, one per
// stream that probing the upstream file finds, each typed by its stream. While playing, each stream's
// pad of the GStreamer demultiplexer is put behind the ghost pad of its pin as it appears.
//
//   MainConceptDemux   "Input" (else none) <- program streams; "Video", "Audio 1".., "AC3 2".., "PCM 3"..
//   MPEG-1 Splitter    "Input" <- MPEG audio files (tags skipped); "Audio"
//   WAVE Parser        "input pin" <- wave files; "output"
#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "platform/gst/duration_facet.h"
#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"
#include "platform/gst/stream_probe.h"

namespace platform::gst {

namespace {

// How a demultiplexer names the pin of a stream, given its type and its place among the streams.
using PinNamer = std::wstring (*)(const MediaType& type, int video_number, int audio_number);

class Demultiplexer final : public GstFilter {
 public:
  Demultiplexer(const CLSID& clsid, std::wstring class_name, const char* factory, std::wstring input_name,
                std::vector<MediaType> input_types, PinNamer namer, bool estimate_falls_short)
      : GstFilter(clsid, std::move(class_name)),
        factory_(factory),
        namer_(namer),
        estimate_falls_short_(estimate_falls_short),
        duration_(*this) {
    demuxer_ = Add(factory);
    GstPad* sink = demuxer_ ? gst_element_get_static_pad(demuxer_, "sink") : nullptr;
    AddGhostedPin(std::move(input_name), PINDIR_INPUT, std::move(input_types), sink);
    if (sink) gst_object_unref(sink);
    if (demuxer_) handler_ = g_signal_connect(demuxer_, "pad-added", G_CALLBACK(OnPadAdded), this);
  }
  ~Demultiplexer() override {
    if (demuxer_) g_signal_handler_disconnect(demuxer_, handler_);
  }

 protected:
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IMediaSeeking) && duration_.Known()) return static_cast<IMediaSeeking*>(&duration_);
    return nullptr;
  }

  void PinConnected(BasePin& pin) override {
    GstFilter::PinConnected(pin);
    if (pin.Direction() != PINDIR_INPUT || !demuxer_ || streams_added_) return;
    streams_added_ = true;
    ProbeResult found = ProbeStreams(UpstreamFile(pin), factory_, estimate_falls_short_);
    // Video first, then the streams in the order of their numbers, which is the order they were muxed
    // in, not the order in which the file happens to start them.
    std::stable_sort(found.streams.begin(), found.streams.end(), [](const ProbedStream& a, const ProbedStream& b) {
      if (IsVideo(a.type) != IsVideo(b.type)) return IsVideo(a.type);
      return a.pad_name < b.pad_name;
    });
    duration_.Set(found.duration);
    int video = 0, audio = 0;
    for (const ProbedStream& stream : found.streams) {
      const bool is_video = IsVideo(stream.type);
      const std::wstring name = namer_(stream.type, is_video ? ++video : video, is_video ? audio : ++audio);
      // A parser's output pad may exist from the start; a demultiplexer's appear as it plays.
      GstPad* existing = gst_element_get_static_pad(demuxer_, stream.pad_name.c_str());
      const BasePin& output = AddGhostedPin(name, PINDIR_OUTPUT, {stream.type}, existing);
      if (existing) gst_object_unref(existing);
      std::lock_guard lock(mutex_);
      ghost_of_pad_[stream.pad_name] = GhostOf(output);
    }
  }

 private:
  // The demultiplexer's streaming thread: the new pad goes behind its pin's ghost pad.
  static void OnPadAdded(GstElement*, GstPad* pad, gpointer self) {
    auto* filter = static_cast<Demultiplexer*>(self);
    gchar* name = gst_pad_get_name(pad);
    std::lock_guard lock(filter->mutex_);
    const auto found = filter->ghost_of_pad_.find(name);
    if (found != filter->ghost_of_pad_.end()) gst_ghost_pad_set_target(GST_GHOST_PAD(found->second), pad);
    g_free(name);
  }

  const char* factory_;
  PinNamer namer_;
  bool estimate_falls_short_;
  GstElement* demuxer_ = nullptr;
  gulong handler_ = 0;
  bool streams_added_ = false;
  DurationFacet duration_;
  std::mutex mutex_;
  std::map<std::string, GstPad*> ghost_of_pad_;
};

std::wstring ProgramStreamPinName(const MediaType& type, int video_number, int audio_number) {
  if (IsVideo(type)) return video_number == 1 ? L"Video" : L"Video " + std::to_wstring(video_number);
  const wchar_t* word = type.sub == subtypes::kAc3 ? L"AC3 " : type.sub == subtypes::kDvdLpcm ? L"PCM " : L"Audio ";
  return word + std::to_wstring(audio_number);
}

std::wstring SplitterPinName(const MediaType&, int, int) { return L"Audio"; }
std::wstring ParserPinName(const MediaType&, int, int) { return L"output"; }

}  // namespace

HRESULT CreateProgramStreamDemux(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<Demultiplexer>(
      riid, object, clsid, L"MainConceptDemux", "mpegpsdemux", L"Input",
      std::vector<MediaType>{StreamType(subtypes::kMpeg2Program), StreamType(subtypes::kMpeg1System)},
      ProgramStreamPinName, true);
}

// The parser finds the frames behind any tag in front of them.
HRESULT CreateMpeg1Splitter(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<Demultiplexer>(riid, object, clsid, L"MPEG-1 Stream Splitter", "mpegaudioparse", L"Input",
                                        std::vector<MediaType>{StreamType(subtypes::kMpegAudioStream)},
                                        SplitterPinName, false);
}

HRESULT CreateWaveParser(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<Demultiplexer>(riid, object, clsid, L"WAVE Parser", "wavparse", L"input pin",
                                        std::vector<MediaType>{StreamType(subtypes::kWave)}, ParserPinName, false);
}

}  // namespace platform::gst
