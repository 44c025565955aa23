// The card's MPEG-2 splitter: a program stream on "Input", its video on "Video" and one of its audio
// streams on "Audio", the one enabled through IAMStreamSelect (Count is the number of audio streams).
// The audio streams meet in an input-selector; those not enabled are dropped as they come, so the one
// streaming thread of the demultiplexer never waits on them. The demultiplexer plays in the media process
// that probed the file (demultiplexer_session.h), each stream coming from it on a socket of its own;
// where no media process serves the file, it plays here. The card's decoding of its streams goes there
// too: every audio stream is decoded behind a gate that lets only the enabled one through.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/journal.h"
#include "platform/com/runtime.h"
#include "platform/gst/announcing_source.h"
#include "platform/gst/byte_limit.h"
#include "platform/gst/demultiplexer_elements.h"
#include "platform/gst/demultiplexer_front.h"
#include "platform/gst/demultiplexer_session.h"
#include "platform/gst/duration_facet.h"
#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"
#include "platform/gst/pipeline_playback.h"
#include "platform/gst/played_elsewhere.h"
#include "platform/gst/program_stream_length.h"
#include "platform/gst/program_stream_scan.h"
#include "platform/gst/stream_probe.h"
#include "platform/gst/stream_select.h"
#include "platform/gst/track_gate.h"

namespace platform::gst {

namespace {

class CardSplitter final : public GstFilter, public StreamChoice {
 public:
  explicit CardSplitter(const CLSID& clsid)
      : GstFilter(clsid, L"CardSplitter"), duration_(*this), select_(*this, *this) {
    demuxer_ = Add(demultiplexers::kProgramStream);
    selector_ = Add("input-selector");
    if (selector_) g_object_set(selector_, "sync-streams", FALSE, nullptr);
    // The demultiplexer makes pads only for streams it meets early: the file's own scan names the rest; and
    // it sees the media without a tail that holds none.
    const std::optional<Front> front =
        demuxer_ ? AddFront(Bin(), demuxer_, {.limited = true, .announced = true}) : std::nullopt;
    if (front) {
      announcer_ = front->announcer;
      limit_ = front->limit;
    } else {
      demuxer_ = nullptr;
    }
    GstPad* sink = demuxer_ ? gst_element_get_static_pad(front->entry, "sink") : nullptr;
    AddGhostedPin(L"Input", PINDIR_INPUT, {StreamType(subtypes::kMpeg2Program), StreamType(subtypes::kMpeg1System)},
                  sink);
    if (sink) gst_object_unref(sink);
    if (demuxer_) handler_ = g_signal_connect(demuxer_, "pad-added", G_CALLBACK(OnPadAdded), this);
  }
  ~CardSplitter() override {
    if (demuxer_) g_signal_handler_disconnect(demuxer_, handler_);
    if (prober_) EndMediaSession(*prober_);
    // The sources let go of the session's sockets before it closes them.
    if (session_) session_->Release();
    for (auto& [name, pad] : selector_pads_) gst_object_unref(pad);
  }

  LONG StreamCount() const override { return static_cast<LONG>(audio_.size()); }
  LONG EnabledStream() const override { return enabled_; }
  MediaType TypeOfStream(LONG) const override { return audio_type_.value_or(MediaType()); }
  std::wstring NameOfStream(LONG index) const override { return L"Audio " + std::to_wstring(index + 1); }

  HRESULT EnableStream(LONG index) override {
    if (index < 0 || index >= static_cast<LONG>(audio_.size())) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    enabled_ = index;
    if (audio_apart_) {
      for (std::size_t i = 0; i < audio_.size(); ++i)
        if (static_cast<LONG>(i) != index) session_->SetHeard(audio_[i], false, std::nullopt);
      session_->SetHeard(audio_[index], true, PlayingBehind(selector_));
    }
    const auto pad = selector_pads_.find(audio_[index]);
    if (pad != selector_pads_.end()) g_object_set(selector_, "active-pad", pad->second, nullptr);
    return S_OK;
  }

  bool DecodesApart(const BasePin& output, const StreamDecoding& decoding, TrackGate* gate) override {
    if (!session_ || gate) return false;
    if (output.Name() == L"Video") return session_->Decode(video_pad_, decoding);
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < audio_.size(); ++i) {
      StreamDecoding gated = decoding;
      gated.gate = static_cast<LONG>(i) == enabled_;
      if (!session_->Decode(audio_[i], gated)) return false;
    }
    audio_apart_ = !audio_.empty();
    return audio_apart_;
  }

 protected:
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IAMStreamSelect)) return static_cast<IAMStreamSelect*>(&select_);
    if (IsEqualGUID(riid, IID_IMediaSeeking) && duration_.Known()) return static_cast<IMediaSeeking*>(&duration_);
    return nullptr;
  }

  void PinConnected(BasePin& pin) override {
    GstFilter::PinConnected(pin);
    if (pin.Direction() != PINDIR_INPUT || streams_found_ || !demuxer_ || !selector_) return;
    streams_found_ = true;
    const std::string path = UpstreamFile(pin);
    const std::optional<ProgramStreamLength> length = MeasureProgramStream(path);
    std::optional<ShownBytes> shown;
    if (length) shown = length->Shown();
    if (shown) SetShownBytes(limit_, *shown);
    const std::vector<std::uint8_t> announcement =
        AnnouncementFor(ScanProgramStream(path, shown ? shown->count : kScanLimitBytes));
    SetAnnouncement(announcer_, announcement);
    front_ = FrontRequest{path, demultiplexers::kProgramStream, announcement, shown, false};
    const ProbeResult found =
        ProbeStreams(path, demultiplexers::kProgramStream, announcement, shown, false, &prober_);
    if (length) duration_.Set(length->duration);
    std::optional<MediaType> video;
    for (const ProbedStream& stream : found.streams) {
      if (IsVideo(stream.type) && !video) {
        video = stream.type;
        video_pad_ = stream.pad_name;
      } else if (IsAudio(stream.type)) {
        audio_.push_back(stream.pad_name);
        if (!audio_type_) audio_type_ = stream.type;
      }
    }
    // Streams in the order of their numbers, which is the order they were muxed in.
    std::sort(audio_.begin(), audio_.end());
    if (audio_type_) {
      GstPad* src = gst_element_get_static_pad(selector_, "src");
      AddGhostedPin(L"Audio", PINDIR_OUTPUT, {*audio_type_}, src);
      gst_object_unref(src);
    }
    if (video) AddGhostedPin(L"Video", PINDIR_OUTPUT, {*video}, nullptr);
    PlayApart(pin);
  }

 private:
  // The streams come from the media process that probed the file; the file's bytes that reach the input
  // are dropped. Nothing changes when no media process serves the file: the host's demultiplexer plays it.
  void PlayApart(BasePin& input) {
    std::optional<MediaSession> prober = std::exchange(prober_, std::nullopt);
    std::vector<std::string> pads = audio_;
    if (!video_pad_.empty()) pads.insert(pads.begin(), video_pad_);
    GstElement* elsewhere = front_ && !pads.empty() ? MakePlayedElsewhere() : nullptr;
    if (elsewhere) session_ = DemultiplexerSession::Start({*front_, false, pads}, prober);
    else if (prober) EndMediaSession(*prober);
    const std::vector<GstElement*> sources =
        session_ ? AddStreamSources(Bin(), *session_, pads.size()) : std::vector<GstElement*>{};
    if (sources.empty()) {
      if (elsewhere) gst_object_unref(gst_object_ref_sink(elsewhere));
      session_.reset();
      return;
    }
    for (std::size_t place = 0; place < pads.size(); ++place) {
      GstPad* pad = gst_element_get_static_pad(sources[place], "src");
      LinkStream(pads[place], pad);
      gst_object_unref(pad);
    }
    Adopt(elsewhere);
    GstPad* pad = gst_element_get_static_pad(elsewhere, "sink");
    Retarget(input, pad);
    gst_object_unref(pad);
    if (Playback()) Playback()->Follow(session_);
  }

  // The demultiplexer's streaming thread: the video goes behind its pin, each audio stream into the
  // selector, again each time the demultiplexer starts.
  static void OnPadAdded(GstElement*, GstPad* pad, gpointer self) {
    gchar* name = gst_pad_get_name(pad);
    static_cast<CardSplitter*>(self)->LinkStream(name, pad);
    g_free(name);
  }
  // The stream of the demultiplexer's pad `pad_name`, from `pad`: that pad, or its source from the media
  // process.
  void LinkStream(const std::string& pad_name, GstPad* pad) {
    std::lock_guard lock(mutex_);
    if (pad_name == video_pad_) {
      if (const BasePin* video = PinNamed(L"Video")) gst_ghost_pad_set_target(GST_GHOST_PAD(GhostOf(*video)), pad);
      return;
    }
    const auto stream = std::find(audio_.begin(), audio_.end(), pad_name);
    if (stream == audio_.end()) return;
    GstPad*& selector_pad = selector_pads_[pad_name];
    if (!selector_pad) selector_pad = gst_element_request_pad_simple(selector_, "sink_%u");
    gst_pad_link(pad, selector_pad);
    if (stream - audio_.begin() == enabled_) g_object_set(selector_, "active-pad", selector_pad, nullptr);
  }

  GstElement* demuxer_ = nullptr;
  GstElement* announcer_ = nullptr;
  GstElement* limit_ = nullptr;
  GstElement* selector_ = nullptr;
  gulong handler_ = 0;
  bool streams_found_ = false;
  std::string video_pad_;
  std::vector<std::string> audio_;  // the audio streams' pad names, in stream order
  std::optional<MediaType> audio_type_;
  std::mutex mutex_;
  std::map<std::string, GstPad*> selector_pads_;
  LONG enabled_ = 0;
  bool audio_apart_ = false;  // the audio streams are decoded in the media process, behind their gates
  DurationFacet duration_;
  StreamSelectFacet select_;
  std::optional<FrontRequest> front_;  // what the probe was asked, for the media process that plays
  std::optional<MediaSession> prober_;  // the media process that probed the file, kept to play it
  std::shared_ptr<DemultiplexerSession> session_;
};

}  // namespace

HRESULT CreateCardSplitter(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<CardSplitter>(riid, object, clsid);
}

}  // namespace platform::gst
