// The demultiplexers, parsers and the sources that are their own demultiplexer: their output pins
// appear when their input is connected (or, for a source, when it loads the file), one per stream that
// probing the file finds, each typed by its stream. The media process that probed the file then plays it
// with its own front and demultiplexer (demultiplexer_session.h), each stream coming to the ghost pad of
// its pin over a socket. Where no media process serves, the host's own demultiplexer plays: each of its
// stream's pads is put behind the ghost pad of its pin as it appears.
//
//   MainConceptDemux   "Input" <- program streams; "Video", "Audio 1", "Audio 2 (AC3)", "Audio 3 (PCM)",
//                      "Audio 4 (DTS)"..: every audio stream, MPEG audio and private stream 1 alike
//   MPEG-1 Splitter    "Input" <- MPEG audio files (tags skipped); "Audio"
//   WAVE Parser        "input pin" <- wave files; "output"
//   DivxSplitter       "Input" <- AVI files; "Video 0", "Audio 1"..
//   RealMediaSplitter  "Input" <- RealMedia files; "Output 00 (Video Stream)", "Output 01 (Audio Stream)"..
//                      numbered by the file's streams
//   ASF reader         a source; "Raw Audio 0", "Raw Video 1", then any further streams from 2
//   MatroskaSource     a source; "Video 1", "Audio 1", "Audio 2"..
#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "os/diagnostics.h"
#include "platform/gst/announcing_source.h"
#include "platform/gst/asf_header_check.h"
#include "platform/gst/byte_limit.h"
#include "platform/gst/demultiplexer_elements.h"
#include "platform/gst/demultiplexer_front.h"
#include "platform/gst/demultiplexer_session.h"
#include "platform/gst/duration_facet.h"
#include "platform/gst/element_chain.h"
#include "platform/gst/file_types.h"
#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"
#include "platform/gst/mpeg_audio_frames.h"
#include "platform/gst/pipeline_playback.h"
#include "platform/gst/played_elsewhere.h"
#include "platform/gst/plausible_duration.h"
#include "platform/gst/program_stream_length.h"
#include "platform/gst/program_stream_scan.h"
#include "platform/gst/real_media_index.h"
#include "platform/gst/realmedia_header.h"
#include "platform/gst/stream_probe.h"
#include "platform/gst/track_gate.h"
#include "platform/gst/wave_header.h"

namespace platform::gst {

namespace {

// The order in which a demultiplexer lists its streams' pins.
enum class PinOrder {
  AsFound,                   // as the file presents them
  VideoFirstByStreamNumber,  // video first, then by the streams' own numbers (their pad names)
  VideoFirst,
  AudioFirst,
};

// How a demultiplexer names the pin of `streams[place]`, the streams being in pin order.
using PinNamer = std::wstring (*)(const std::vector<ProbedStream>& streams, std::size_t place);

// The stream's number among the streams of its kind before it, from 1.
int NumberOfKind(const std::vector<ProbedStream>& streams, std::size_t place) {
  int number = 0;
  for (std::size_t i = 0; i <= place; ++i) number += IsVideo(streams[i].type) == IsVideo(streams[place].type);
  return number;
}

struct Kind {
  const wchar_t* class_name;
  const char* factory;
  const wchar_t* input_name;  // nullptr: a source, which loads the file itself
  std::vector<GUID> takes;    // stream subtypes it takes on its input, or that it loads
  PinOrder order;
  PinNamer namer;
  bool measures_stamps = false;       // a program stream: its length is measured from its own time stamps
  bool indexes_packets = false;       // RealMedia: shown an index of its packets where the file has none
  bool pushed = false;                // fed through a queue, probing as playing: it loses its place when it pulls
  bool counts_samples = false;        // a wave file: its header's sample count is its length
  bool counts_frames = false;         // MPEG audio: its frames give its length, not the parser's estimate from
                                      // the file's size, which counts a preallocated file's zeros
  bool announces_streams = false;     // a program stream: its audio streams are announced at its start
  bool checks_asf_objects = false;    // ASF: refused when its header does not hold together, or shown
                                      // without an index that cannot be sound
  bool sole_stream = false;           // a parser with one stream, on a streaming thread that serves it alone
  // What is wrong with a file the demultiplexer must not be given (it crashes, stalls or runs away on it);
  // nothing when the file is fit for it. Such a file is refused at the connection, or taken and shown
  // without streams when `faulted_shows_no_streams`.
  std::optional<std::string> (*fault)(const std::string& path) = nullptr;
  bool faulted_shows_no_streams = false;
};

class Demultiplexer final : public GstFilter {
 public:
  Demultiplexer(const CLSID& clsid, Kind kind)
      : GstFilter(clsid, kind.class_name),
        kind_(std::move(kind)),
        duration_(*this),
        file_source_(*this, [this](const std::string& path) { return Load(path); }) {
    demuxer_ = Add(kind_.factory);
    if (demuxer_) handler_ = g_signal_connect(demuxer_, "pad-added", G_CALLBACK(OnPadAdded), this);
    if (!kind_.input_name) return;
    std::vector<MediaType> accepted;
    for (const GUID& subtype : kind_.takes) accepted.push_back(StreamType(subtype));
    // The demultiplexer sees the media without a tail that holds none.
    const FrontNeeds needs{
        .limited = kind_.measures_stamps, .pushed = kind_.pushed, .announced = kind_.announces_streams};
    const std::optional<Front> front = demuxer_ ? AddFront(Bin(), demuxer_, needs) : std::nullopt;
    GstElement* entry = front ? front->entry : nullptr;
    if (front) {
      limit_ = front->limit;
      announcer_ = front->announcer;
    }
    GstPad* sink = entry ? gst_element_get_static_pad(entry, "sink") : nullptr;
    AddGhostedPin(kind_.input_name, PINDIR_INPUT, std::move(accepted), sink);
    if (sink) gst_object_unref(sink);
  }
  ~Demultiplexer() override {
    if (demuxer_) g_signal_handler_disconnect(demuxer_, handler_);
    if (prober_) EndMediaSession(*prober_);
    // The sources let go of the session's sockets before it closes them.
    if (session_) session_->Release();
  }

  // A source may load its file before it joins the graph: its media process follows the graph's pipeline
  // from when it joins.
  STDMETHOD(JoinFilterGraph)(IFilterGraph* graph, LPCWSTR name) override {
    const HRESULT hr = GstFilter::JoinFilterGraph(graph, name);
    if (SUCCEEDED(hr) && session_ && Playback()) Playback()->Follow(session_);
    return hr;
  }

  const GstCaps* StreamCaps(const BasePin& output) const override {
    const auto found = caps_of_pin_.find(&output);
    return found == caps_of_pin_.end() ? nullptr : found->second.get();
  }
  bool SoleStreamOnOwnThread(const BasePin&) const override { return kind_.sole_stream; }
  bool DecodesApart(const BasePin& output, const StreamDecoding& decoding, TrackGate* gate) override {
    const std::optional<std::string> pad = session_ ? PadBehind(output) : std::nullopt;
    if (!pad || !session_->Decode(*pad, decoding)) return false;
    if (gate)
      gate->MoveTo([session = std::weak_ptr(session_), name = *pad](bool heard, std::optional<GstClockTime> now) {
        if (const std::shared_ptr<DemultiplexerSession> held = session.lock()) held->SetHeard(name, heard, now);
      });
    return true;
  }
  RenderingUpdate RendersApart(const BasePin& output, const Rendering& rendering, RenderingDecided decided) override {
    const std::optional<std::string> pad = session_ ? PadBehind(output) : std::nullopt;
    if (!pad || !session_->Render(*pad, rendering, std::move(decided))) return {};
    return [session = std::weak_ptr(session_), name = *pad](const Rendering& changed) {
      if (const std::shared_ptr<DemultiplexerSession> held = session.lock()) held->Update(name, changed);
    };
  }

 protected:
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IMediaSeeking) && duration_.Known()) return static_cast<IMediaSeeking*>(&duration_);
    if (!kind_.input_name && IsEqualGUID(riid, IID_IFileSourceFilter))
      return static_cast<IFileSourceFilter*>(&file_source_);
    return nullptr;
  }

  bool AcceptsConnection(const BasePin&, IPin* connector, const MediaType&) const override {
    return kind_.faulted_shows_no_streams || !Faulted(FileOf(connector));
  }

  void PinConnected(BasePin& pin) override {
    GstFilter::PinConnected(pin);
    if (pin.Direction() != PINDIR_INPUT || !demuxer_ || streams_added_) return;
    const std::string path = UpstreamFile(pin);
    AddStreamPins(path);
    if (PlayApart(&pin)) return;
    if (kind_.indexes_packets) ServeRealMediaWithIndex(GhostOf(pin), path);
  }

 private:
  // The demultiplexer's pad whose stream an output pin carries.
  std::optional<std::string> PadBehind(const BasePin& output) {
    const GstPad* ghost = GhostOf(output);
    std::lock_guard lock(mutex_);
    for (const auto& [pad, its_ghost] : ghost_of_pad_)
      if (its_ghost == ghost) return pad;
    return std::nullopt;
  }
  // A source reads the file itself: it must be one it takes, and its streams become its pins at once.
  HRESULT Load(const std::string& path) {
    GUID subtype{};
    if (const HRESULT hr = SniffFile(path, subtype); hr != S_OK) return hr;
    if (std::find(kind_.takes.begin(), kind_.takes.end(), subtype) == kind_.takes.end()) return VFW_E_UNKNOWN_FILE_TYPE;
    if (kind_.checks_asf_objects && !(shown_bytes_ = AsfShownBytes(path))) return VFW_E_INVALID_FILE_FORMAT;
    if (!demuxer_) return E_FAIL;
    AddStreamPins(path);
    if (PlayApart(nullptr)) return S_OK;
    GstElement* source = Add("filesrc");
    if (!source) return E_FAIL;
    g_object_set(source, "location", path.c_str(), nullptr);
    const std::optional<Front> front = AddFront(Bin(), demuxer_, {.limited = shown_bytes_.has_value()});
    if (!front || !gst_element_link(source, front->entry)) return E_FAIL;
    limit_ = front->limit;
    if (limit_) SetShownBytes(limit_, *shown_bytes_);
    return S_OK;
  }

  // The streams come from a media process that runs the front and the demultiplexer as the probe found
  // them; the file's bytes that reach the `input` of a splitter are dropped. False, with nothing changed,
  // when no media process serves the file: the host's own elements play it.
  bool PlayApart(BasePin* input) {
    std::optional<MediaSession> prober = std::exchange(prober_, std::nullopt);
    const bool apart = front_ && !ghost_of_pad_.empty() && Installed(kStreamFromMediaProcess);
    GstElement* elsewhere = apart && input ? MakePlayedElsewhere() : nullptr;
    if (!apart || (input && !elsewhere)) {
      if (prober) EndMediaSession(*prober);
      return false;
    }
    std::vector<std::string> pads;
    for (const auto& [pad, ghost] : ghost_of_pad_) pads.push_back(pad);
    session_ = DemultiplexerSession::Start({*front_, kind_.indexes_packets, pads}, prober);
    if (!session_) {
      vod::diag::Line("splitter: " + JournalName() + " plays \"" + front_->path + "\" in the host: no media process");
      if (elsewhere) gst_object_unref(gst_object_ref_sink(elsewhere));
      return false;
    }
    const std::vector<GstElement*> sources = AddStreamSources(Bin(), *session_, pads.size());
    for (std::size_t place = 0; place < sources.size(); ++place) {
      GstPad* pad = gst_element_get_static_pad(sources[place], "src");
      gst_ghost_pad_set_target(GST_GHOST_PAD(ghost_of_pad_[pads[place]]), pad);
      gst_object_unref(pad);
    }
    if (input) {
      Adopt(elsewhere);
      GstPad* pad = gst_element_get_static_pad(elsewhere, "sink");
      Retarget(*input, pad);
      gst_object_unref(pad);
    }
    if (Playback()) Playback()->Follow(session_);
    return true;
  }

  // A file the kind's own check faults never reaches the demultiplexer.
  bool Faulted(const std::string& path) const {
    if (!kind_.fault || path.empty()) return false;
    const std::optional<std::string> fault = kind_.fault(path);
    if (fault) vod::diag::Line("splitter: " + JournalName() + " refuses \"" + path + "\": " + *fault);
    return fault.has_value();
  }

  void AddStreamPins(const std::string& path) {
    streams_added_ = true;
    if (kind_.faulted_shows_no_streams && Faulted(path)) return;
    std::optional<ProgramStreamLength> length;
    std::optional<ShownBytes> shown = shown_bytes_;
    if (kind_.measures_stamps && (length = MeasureProgramStream(path))) {
      shown = length->Shown();
      SetShownBytes(limit_, *shown);
    }
    // The demultiplexer makes pads only for streams it meets early: the file's own scan names the rest.
    std::vector<std::uint8_t> announcement;
    if (announcer_) {
      announcement = AnnouncementFor(ScanProgramStream(path, shown ? shown->count : kScanLimitBytes));
      SetAnnouncement(announcer_, announcement);
    }
    front_ = FrontRequest{path, kind_.factory, announcement, shown, kind_.pushed};
    ProbeResult found =
        ProbeStreams(path, kind_.factory, announcement, shown, kind_.pushed, &prober_);
    if (length) found.duration = length->duration;
    if (kind_.counts_frames)
      if (std::optional<REFERENCE_TIME> counted = PlausibleDuration(MpegAudioFileDuration(path), path))
        found.duration = counted;
    if (kind_.counts_samples)
      if (std::optional<REFERENCE_TIME> counted = PlausibleDuration(WaveFactDuration(path), path))
        found.duration = counted;
    duration_.Set(found.duration);
    Order(found.streams);
    for (std::size_t place = 0; place < found.streams.size(); ++place) {
      const ProbedStream& stream = found.streams[place];
      // A parser's output pad may exist from the start; a demultiplexer's appear as it plays.
      GstPad* existing = gst_element_get_static_pad(demuxer_, stream.pad_name.c_str());
      const BasePin& output =
          AddGhostedPin(kind_.namer(found.streams, place), PINDIR_OUTPUT, {stream.type}, existing);
      if (existing) gst_object_unref(existing);
      caps_of_pin_[&output] = stream.caps;
      std::lock_guard lock(mutex_);
      ghost_of_pad_[stream.pad_name] = GhostOf(output);
    }
  }

  void Order(std::vector<ProbedStream>& streams) const {
    const auto video_first = [](const ProbedStream& a, const ProbedStream& b) {
      return IsVideo(a.type) && !IsVideo(b.type);
    };
    switch (kind_.order) {
      case PinOrder::AsFound:
        break;
      // The streams' numbers are the order they were muxed in, not the order in which the file happens to
      // start them.
      case PinOrder::VideoFirstByStreamNumber:
        std::stable_sort(streams.begin(), streams.end(), [&](const ProbedStream& a, const ProbedStream& b) {
          if (IsVideo(a.type) != IsVideo(b.type)) return IsVideo(a.type);
          return a.pad_name < b.pad_name;
        });
        break;
      case PinOrder::VideoFirst:
        std::stable_sort(streams.begin(), streams.end(), video_first);
        break;
      case PinOrder::AudioFirst:
        std::stable_sort(streams.begin(), streams.end(),
                         [&](const ProbedStream& a, const ProbedStream& b) { return video_first(b, a); });
        break;
    }
  }

  // The demultiplexer's streaming thread: the new pad goes behind its pin's ghost pad.
  static void OnPadAdded(GstElement*, GstPad* pad, gpointer self) {
    auto* filter = static_cast<Demultiplexer*>(self);
    gchar* name = gst_pad_get_name(pad);
    std::lock_guard lock(filter->mutex_);
    const auto found = filter->ghost_of_pad_.find(name);
    if (found != filter->ghost_of_pad_.end()) gst_ghost_pad_set_target(GST_GHOST_PAD(found->second), pad);
    g_free(name);
  }

  Kind kind_;
  GstElement* demuxer_ = nullptr;
  GstElement* announcer_ = nullptr;
  GstElement* limit_ = nullptr;
  std::optional<ShownBytes> shown_bytes_;  // a source's: what of its file the demultiplexer sees
  gulong handler_ = 0;
  bool streams_added_ = false;
  DurationFacet duration_;
  FileSourceFacet file_source_;
  std::mutex mutex_;
  std::map<std::string, GstPad*> ghost_of_pad_;
  std::map<const BasePin*, std::shared_ptr<GstCaps>> caps_of_pin_;
  std::optional<FrontRequest> front_;  // what the probe was asked, for the media process that plays
  std::optional<MediaSession> prober_;  // the media process that probed the file, kept to play it
  std::shared_ptr<DemultiplexerSession> session_;
};

std::wstring Number(std::size_t n) { return std::to_wstring(n); }

// Every audio stream is "Audio N"; the codings that the pin-kind words name carry them too.
std::wstring ProgramStreamPinName(const std::vector<ProbedStream>& streams, std::size_t place) {
  const MediaType& type = streams[place].type;
  const int number = NumberOfKind(streams, place);
  if (IsVideo(type)) return number == 1 ? L"Video" : L"Video " + Number(number);
  const wchar_t* coding = type.sub == subtypes::kAc3       ? L" (AC3)"
                          : type.sub == subtypes::kDvdLpcm ? L" (PCM)"
                          : type.sub == subtypes::kDts     ? L" (DTS)"
                                                           : L"";
  return L"Audio " + Number(number) + coding;
}

std::wstring SplitterPinName(const std::vector<ProbedStream>&, std::size_t) { return L"Audio"; }
std::wstring ParserPinName(const std::vector<ProbedStream>&, std::size_t) { return L"output"; }

std::wstring DivxPinName(const std::vector<ProbedStream>& streams, std::size_t place) {
  const int number = NumberOfKind(streams, place);
  return IsVideo(streams[place].type) ? L"Video " + Number(number - 1) : L"Audio " + Number(number);
}

std::wstring RealMediaPinName(const std::vector<ProbedStream>& streams, std::size_t place) {
  wchar_t text[40];
  std::swprintf(text, 40, L"Output %02zu (%ls Stream)", place, IsVideo(streams[place].type) ? L"Video" : L"Audio");
  return text;
}

// The first audio stream is "Raw Audio 0" and the first video stream "Raw Video 1", however many streams
// the file has; the others follow from 2 in pin order.
std::wstring AsfPinName(const std::vector<ProbedStream>& streams, std::size_t place) {
  const bool video = IsVideo(streams[place].type);
  const wchar_t* word = video ? L"Raw Video " : L"Raw Audio ";
  if (NumberOfKind(streams, place) == 1) return word + Number(video ? 1 : 0);
  std::size_t others_before = 0;
  for (std::size_t i = 0; i < place; ++i) others_before += NumberOfKind(streams, i) > 1;
  return word + Number(2 + others_before);
}

std::wstring MatroskaPinName(const std::vector<ProbedStream>& streams, std::size_t place) {
  return (IsVideo(streams[place].type) ? L"Video " : L"Audio ") + Number(NumberOfKind(streams, place));
}

}  // namespace

HRESULT CreateProgramStreamDemux(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<Demultiplexer>(riid, object, clsid,
                                        Kind{.class_name = L"MainConceptDemux",
                                             .factory = demultiplexers::kProgramStream,
                                             .input_name = L"Input",
                                             .takes = {subtypes::kMpeg2Program, subtypes::kMpeg1System},
                                             .order = PinOrder::VideoFirstByStreamNumber,
                                             .namer = ProgramStreamPinName,
                                             .measures_stamps = true,
                                             .announces_streams = true});
}

// The parser finds the frames behind any tag in front of them.
HRESULT CreateMpeg1Splitter(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<Demultiplexer>(riid, object, clsid,
                                        Kind{.class_name = L"MPEG-1 Stream Splitter",
                                             .factory = demultiplexers::kMpegAudio,
                                             .input_name = L"Input",
                                             .takes = {subtypes::kMpegAudioStream},
                                             .order = PinOrder::AsFound,
                                             .namer = SplitterPinName,
                                             .counts_frames = true,
                                             .sole_stream = true});
}

// Pushed, the parser stops at the end of the data; pulling, it looks for a chunk in any bytes after it
// and gives up when they are fewer than a chunk's header. A refused connection would leave the sound-only
// graph playing nothing for ever; a parser without output refuses the file.
HRESULT CreateWaveParser(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<Demultiplexer>(
      riid, object, clsid,
      Kind{.class_name = L"WAVE Parser",
           .factory = demultiplexers::kWave,
           .input_name = L"input pin",
           .takes = {subtypes::kWave},
           .order = PinOrder::AsFound,
           .namer = ParserPinName,
           .pushed = true,
           .counts_samples = true,
           .sole_stream = true,
           .fault = WaveFault,
           .faulted_shows_no_streams = true});
}

HRESULT CreateDivxSplitter(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<Demultiplexer>(
      riid, object, clsid,
      Kind{.class_name = L"DivxSplitter",
           .factory = demultiplexers::kAvi,
           .input_name = L"Input",
           .takes = {subtypes::kAvi},
           .order = PinOrder::VideoFirst,
           .namer = DivxPinName});
}

HRESULT CreateRealMediaSplitter(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<Demultiplexer>(riid, object, clsid,
                                        Kind{.class_name = L"RealMediaSplitter",
                                             .factory = demultiplexers::kRealMedia,
                                             .input_name = L"Input",
                                             .takes = {subtypes::kRealMedia},
                                             .order = PinOrder::AsFound,
                                             .namer = RealMediaPinName,
                                             .indexes_packets = true,
                                             .fault = RealMediaFault});
}

HRESULT CreateAsfReader(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<Demultiplexer>(
      riid, object, clsid,
      Kind{.class_name = L"Windows Media ASF Reader",
           .factory = demultiplexers::kAsf,
           .input_name = nullptr,
           .takes = {subtypes::kAsf},
           .order = PinOrder::AudioFirst,
           .namer = AsfPinName,
           .checks_asf_objects = true});
}

HRESULT CreateMatroskaSource(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<Demultiplexer>(riid, object, clsid,
                                        Kind{.class_name = L"MatroskaSource",
                                             .factory = demultiplexers::kMatroska,
                                             .input_name = nullptr,
                                             .takes = {subtypes::kMatroska},
                                             .order = PinOrder::VideoFirst,
                                             .namer = MatroskaPinName});
}

}  // namespace platform::gst
