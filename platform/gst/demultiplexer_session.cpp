#include "platform/gst/demultiplexer_session.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "os/diagnostics.h"
#include "platform/filters/renderer_facets.h"
#include "platform/gst/announcing_source.h"
#include "platform/gst/demultiplexer_front.h"
#include "platform/gst/element_chain.h"
#include "platform/gst/error_text.h"
#include "platform/gst/flush_crossing.h"
#include "platform/gst/media_control.h"
#include "platform/gst/outputs.h"
#include "platform/gst/real_media_index.h"
#include "platform/gst/s16_stereo.h"
#include "platform/gst/samples.h"
#include "platform/gst/track_gate.h"
#include "platform/gst/wire.h"
#include "platform/os/x11_desktop.h"

namespace platform::gst {

namespace {

// Building the pipeline is the front's elements and a few sockets: well within an open's second.
constexpr std::chrono::milliseconds kReadyBound{500};
constexpr char kReady[] = "ready";
// The media pipeline's answer to a state of READY or NULL: its streaming threads have stopped.
constexpr char kStopped = 's';
constexpr guint64 kStreamAhead = 100 * GST_MSECOND;
// A buffer crosses to the host without its metas: decoded media crosses in the layout its caps alone
// tell, one block of interleaved samples or of pictures at their default strides.
constexpr const char* kDecodedCrossing = "audio/x-raw, layout=(string)interleaved; video/x-raw";
// What the host frames on the channel after the request (the streams' plans, a gate's opening, a volume)
// is a few numbers and a path a stream.
constexpr std::size_t kHostFrameLimit = 64 * 1024;

std::string Encode(const DemultiplexRequest& request) {
  wire::Writer writer;
  WriteFrontRequest(writer, request.front);
  writer.Number(request.real_media_index);
  writer.Number(request.pads.size());
  for (const std::string& pad : request.pads) writer.Bytes(pad);
  return writer.Message();
}

std::optional<DemultiplexRequest> Decode(std::string_view message) {
  wire::Reader reader(message);
  std::optional<FrontRequest> front = ReadFrontRequest(reader);
  const std::optional<std::uint64_t> index = reader.Number(), count = reader.Number();
  if (!front || !index || !count || *count > 64) return std::nullopt;
  DemultiplexRequest request{std::move(*front), *index != 0, {}};
  for (std::uint64_t i = 0; i < *count; ++i) {
    std::optional<std::string> pad = reader.Bytes();
    if (!pad) return std::nullopt;
    request.pads.push_back(std::move(*pad));
  }
  if (!reader.Done()) return std::nullopt;
  return request;
}

std::uint64_t Signed(LONG value) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(value)); }

// An attenuation as IBasicAudio takes it, or nothing.
std::optional<LONG> Attenuation(std::optional<std::uint64_t> number) {
  if (!number) return std::nullopt;
  const auto value = static_cast<std::int64_t>(*number);
  if (value < filters::BasicAudioFacet::kSilence || value > 0) return std::nullopt;
  return static_cast<LONG>(value);
}

// A rendering's kind, before its fields.
enum class RenderingKind : std::uint64_t { kSound, kPictures };

void WriteRendering(wire::Writer& writer, const Rendering& rendering) {
  if (const auto* sound = std::get_if<SoundRendering>(&rendering)) {
    writer.Number(static_cast<std::uint64_t>(RenderingKind::kSound));
    writer.Number(Signed(sound->attenuation));
    writer.Number(static_cast<std::uint64_t>(sound->placement.destination));
    writer.Bytes(sound->placement.device);
    writer.Bytes(sound->placement.capture_file);
    writer.Number(sound->channels.has_value());
    writer.Number(Signed(sound->channels.value_or(kBothChannels)));
    writer.Number(sound->switched);
    return;
  }
  const auto& shown = std::get<ShownPictures>(rendering);
  writer.Number(static_cast<std::uint64_t>(RenderingKind::kPictures));
  writer.Number(shown.windows.size());
  for (const PictureRendering& pictures : shown.windows) {
    writer.Bytes(pictures.display);
    writer.Number(pictures.window);
    writer.Number(static_cast<std::uint64_t>(pictures.width));
    writer.Number(static_cast<std::uint64_t>(pictures.height));
  }
}

// A size of the pictures in a window: no larger than any screen holds.
std::optional<int> PictureSide(std::optional<std::uint64_t> number) {
  if (!number || *number > 32767) return std::nullopt;
  return static_cast<int>(*number);
}

// A channel selector's mode, or nothing.
std::optional<LONG> ChannelModeOf(std::optional<std::uint64_t> number) {
  if (!number) return std::nullopt;
  const auto value = static_cast<std::int64_t>(*number);
  if (value != kRightOnly && value != kBothChannels && value != kLeftOnly) return std::nullopt;
  return static_cast<LONG>(value);
}

// The windows a tee's branches show the pictures in: a few.
constexpr std::uint64_t kMostWindows = 8;

std::optional<Rendering> ReadRendering(wire::Reader& reader) {
  const std::optional<std::uint64_t> kind = reader.Number();
  if (kind == static_cast<std::uint64_t>(RenderingKind::kPictures)) {
    const std::optional<std::uint64_t> count = reader.Number();
    if (!count || *count > kMostWindows) return std::nullopt;
    ShownPictures shown;
    for (std::uint64_t i = 0; i < *count; ++i) {
      std::optional<std::string> display = reader.Bytes();
      const std::optional<std::uint64_t> window = reader.Number();
      const std::optional<int> width = PictureSide(reader.Number()), height = PictureSide(reader.Number());
      if (!display || !window || !width || !height) return std::nullopt;
      shown.windows.push_back({std::move(*display), *window, *width, *height});
    }
    return shown;
  }
  if (kind != static_cast<std::uint64_t>(RenderingKind::kSound)) return std::nullopt;
  const std::optional<LONG> attenuation = Attenuation(reader.Number());
  const std::optional<std::uint64_t> destination = reader.Number();
  std::optional<std::string> device = reader.Bytes(), capture_file = reader.Bytes();
  const std::optional<std::uint64_t> selected = reader.Number();
  const std::optional<LONG> channels = ChannelModeOf(reader.Number());
  const std::optional<std::uint64_t> switched = reader.Number();
  if (!attenuation || !destination || *destination > static_cast<std::uint64_t>(AudioDestination::kNowhere) ||
      !device || !capture_file || !selected || !channels || !switched)
    return std::nullopt;
  return SoundRendering{*attenuation,
                        {static_cast<AudioDestination>(*destination), std::move(*device), std::move(*capture_file)},
                        *selected ? channels : std::nullopt,
                        *switched != 0};
}

std::string EncodePlans(const std::vector<StreamPlan>& plans) {
  wire::Writer writer;
  writer.Number(plans.size());
  for (const StreamPlan& plan : plans) {
    const std::optional<StreamDecoding>& decoding = plan.decoding;
    writer.Number(decoding.has_value());
    if (decoding) {
      writer.Number(decoding->video);
      writer.Number(decoding->codec);
      writer.Number(decoding->place.threaded);
      writer.Number(decoding->place.in_pieces);
      writer.Number(decoding->gate.has_value());
      writer.Number(decoding->gate.value_or(false));
    }
    writer.Number(plan.rendering.has_value());
    if (plan.rendering) WriteRendering(writer, *plan.rendering);
  }
  return writer.Message();
}

std::optional<StreamDecoding> ReadDecoding(wire::Reader& reader) {
  const std::optional<std::uint64_t> video = reader.Number(), codec = reader.Number(), threaded = reader.Number(),
                                     in_pieces = reader.Number(), gated = reader.Number(), heard = reader.Number();
  if (!heard) return std::nullopt;
  return StreamDecoding{*video != 0, *codec, {.threaded = *threaded != 0, .in_pieces = *in_pieces != 0},
                        *gated ? std::optional<bool>(*heard != 0) : std::nullopt};
}

std::optional<std::vector<StreamPlan>> ReadPlans(std::string_view message, std::size_t pads) {
  wire::Reader reader(message);
  const std::optional<std::uint64_t> count = reader.Number();
  if (!count || *count != pads) return std::nullopt;
  std::vector<StreamPlan> plans(pads);
  for (StreamPlan& plan : plans) {
    const std::optional<std::uint64_t> decoded = reader.Number();
    if (!decoded) return std::nullopt;
    if (*decoded && !(plan.decoding = ReadDecoding(reader))) return std::nullopt;
    const std::optional<std::uint64_t> rendered = reader.Number();
    if (!rendered) return std::nullopt;
    if (*rendered && !(plan.rendering = ReadRendering(reader))) return std::nullopt;
  }
  if (!reader.Done()) return std::nullopt;
  return plans;
}

// Before a frame that opens or closes a track's gate: its place, whether it is heard, and when.
constexpr char kHeardMark = 'h';
// Before a frame that changes a rendering made here: its place and the rendering as it stands (a sound's
// attenuation; the pictures' window and size, shown again).
constexpr char kRenderingMark = 'r';

std::string EncodeHeard(std::size_t place, bool heard, std::optional<GstClockTime> now) {
  wire::Writer writer;
  writer.Number(place);
  writer.Number(heard);
  writer.Number(now.has_value());
  writer.Number(now.value_or(0));
  return writer.Message();
}

char StateMark(GstState state) { return static_cast<char>('0' + state); }

// The media process's pipeline: the file, the splitter's bin as the host would make it, one sink per pad.
struct MediaPipeline {
  GstElement* pipeline = nullptr;
  GstElement* splitter = nullptr;
  GstElement* demuxer = nullptr;
  std::vector<std::string> pads;
  std::vector<GstPad*> sinks;          // where each pad's stream goes
  std::vector<GstElement*> to_host;  // each pad's last element
  std::vector<GstElement*> holders;  // the bins of those
  std::vector<std::unique_ptr<TrackGate>> gates;  // each gated track's, by pad
  std::vector<AudioOutput> sounds;                // each sound played here, by pad
  std::vector<std::unique_ptr<std::atomic<LONG>>> channels;  // the channel mode of each, where one is chosen
  std::vector<std::vector<VideoOutput>> pictures;  // the outputs of each stream of pictures shown here, by pad
  std::vector<std::vector<std::uint64_t>> windows;  // the window each shows in, 0 before the host gives one
  // The tracks a switcher selects meet here in front of their one output, which is held at `output`.
  GstElement* switch_selector = nullptr;
  std::map<std::size_t, GstPad*> switch_pads;  // each track's, by pad
  std::size_t output = 0;

  // Where the sound output of the pad at `place` is held.
  std::size_t SoundPlace(std::size_t place) const { return switch_pads.count(place) ? output : place; }
};

// A decoder asks downstream how to lay out what it makes; the host's answer (a video meta for strides of
// its own) would not cross with the buffers, so it is not asked.
GstPadProbeReturn NoAllocationAnswer(GstPad*, GstPadProbeInfo* info, gpointer) {
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
  return GST_QUERY_TYPE(query) == GST_QUERY_ALLOCATION ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

// A stream's tags name tags that the elements that made them register, which the host may not have
// loaded (it warns for each one it cannot read); it takes what it tells of a file from the probe.
GstPadProbeReturn NoTags(GstPad*, GstPadProbeInfo* info, gpointer) {
  return GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_TAG ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

void SetState(const std::vector<GstElement*>& elements, GstState state) {
  for (GstElement* element : elements) gst_element_set_state(element, state);
}

// `pad` into a stream's sink to the host, which is not in the pipeline.
bool LinkToHost(GstPad* pad, GstElement* to_host) {
  GstPad* in = gst_element_get_static_pad(to_host, "sink");
  const bool linked = gst_pad_link_full(pad, in, GST_PAD_LINK_CHECK_NOTHING) == GST_PAD_LINK_OK;
  gst_object_unref(in);
  return linked;
}

void LinkStream(MediaPipeline& media, GstPad* pad) {
  gchar* name = gst_pad_get_name(pad);
  for (std::size_t place = 0; place < media.pads.size(); ++place) {
    if (media.pads[place] != name) continue;
    // Linked as the host links a pad behind its pin, without asking the far side for its caps, which it
    // may not tell while the pad appears: the stream's caps event settles them.
    gst_pad_link_full(pad, media.sinks[place], GST_PAD_LINK_CHECK_NOTHING);
  }
  g_free(name);
}

void OnPadAdded(GstElement*, GstPad* pad, gpointer media) { LinkStream(*static_cast<MediaPipeline*>(media), pad); }

bool Build(MediaPipeline& media, const DemultiplexRequest& request, const std::vector<int>& ends) {
  media.pipeline = gst_pipeline_new("media");
  GstElement* source = gst_element_factory_make("filesrc", nullptr);
  GstElement* splitter = media.splitter = gst_bin_new("splitter");
  media.demuxer = gst_element_factory_make(request.front.demuxer.c_str(), nullptr);
  if (!source || !media.demuxer) return false;
  g_object_set(source, "location", request.front.path.c_str(), nullptr);
  gst_bin_add_many(GST_BIN(media.pipeline), source, splitter, nullptr);
  gst_bin_add(GST_BIN(splitter), media.demuxer);
  const std::optional<Front> front =
      AddFront(splitter, media.demuxer,
               {.limited = request.front.shown.has_value(), .pushed = request.front.pushed,
                .announced = !request.front.announcement.empty()});
  if (!front) return false;
  if (front->limit) SetShownBytes(front->limit, *request.front.shown);
  if (front->announcer) SetAnnouncement(front->announcer, request.front.announcement);
  GstPad* entry = gst_element_get_static_pad(front->entry, "sink");
  GstPad* input = gst_ghost_pad_new("sink", entry);
  gst_object_unref(entry);
  gst_element_add_pad(splitter, input);
  if (!gst_element_link(source, splitter)) return false;
  if (request.real_media_index) ServeRealMediaWithIndex(input, request.front.path);
  media.pads = request.pads;
  // Each stream waits for the host's answer to every buffer on a thread of its own, so that the
  // demultiplexer goes on with the others meanwhile; a stream that no pin takes in the host is held back
  // as the demultiplexer's own unlinked pads would be, not taken for an error.
  GstElement* queues = gst_element_factory_make("multiqueue", nullptr);
  if (!queues) return false;
  // Bounded by time alone, and short: the demultiplexer then runs ahead of the sound by what the heard
  // stream holds in the host, as it does there, and a track switched to finds its frames still held by
  // its gate. Bounded by buffers, the queue grows a stream that the others wait for without end.
  g_object_set(queues, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", kStreamAhead, nullptr);
  gst_bin_add(GST_BIN(splitter), queues);
  for (const int end : ends) {
    GstElement* sink = gst_element_factory_make(kStreamToHost, nullptr);
    if (!sink) return false;
    g_object_set(sink, "fdin", end, "fdout", end, nullptr);
    // Out of the pipeline, in a bin of its own (a sink with no parent reads nothing of its socket), its
    // state set beside the pipeline's (ServeDemultiplexer): it takes a state only once the far side says
    // so, which the host's pipeline never does, and a pipeline that waited for it would never play a sound
    // played here.
    GstElement* holder = gst_bin_new(nullptr);
    gst_object_ref_sink(holder);
    gst_bin_add(GST_BIN(holder), sink);
    media.holders.push_back(holder);
    GstPad* queue_in = gst_element_request_pad_simple(queues, "sink_%u");
    gchar* in_name = gst_pad_get_name(queue_in);
    // The queue's output of the same number.
    const std::string out_name = std::string("src_") + (in_name + std::strlen("sink_"));
    g_free(in_name);
    GstPad* queue_out = gst_element_get_static_pad(queues, out_name.c_str());
    GstPad* sink_in = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(sink_in, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, NoAllocationAnswer, nullptr, nullptr);
    gst_pad_add_probe(sink_in, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, NoTags, nullptr, nullptr);
    CrossFromTheMediaProcess(sink_in);
    const bool linked = queue_out && LinkToHost(queue_out, sink);
    if (queue_out) gst_object_unref(queue_out);
    gst_object_unref(sink_in);
    if (!linked) return false;
    media.sinks.push_back(queue_in);
    media.to_host.push_back(sink);
  }
  g_signal_connect(media.demuxer, "pad-added", G_CALLBACK(OnPadAdded), &media);
  GstIterator* pads = gst_element_iterate_src_pads(media.demuxer);
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
    LinkStream(media, GST_PAD(g_value_get_object(&item)));
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(pads);
  return true;
}

// The host's pipeline keeps the time of a stream rendered here by buffers that carry its times alone, each
// a span of kTimesSpan or so: it keeps pace with them as it would with the stream, and few buffers cross
// the socket, each answered. The first after a start or a seek goes at once, for the host's preroll, and
// what is pending goes before each event, so that the host's end of the stream is the stream's.
constexpr GstClockTime kTimesSpan = 100 * GST_MSECOND;

struct StreamTimes {
  GstBuffer* pending = nullptr;  // the span not sent yet
  bool started = false;          // a span went since the start or the last seek
  bool sending = false;          // the pending span is on its way through the probe
};

GstPadProbeReturn OnlyTheTimes(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* times = static_cast<StreamTimes*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
    if (times->sending) return GST_PAD_PROBE_OK;
    GstBuffer* rendered = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_PTS_IS_VALID(rendered)) return GST_PAD_PROBE_DROP;
    if (!times->pending) {
      times->pending = gst_buffer_new();
      gst_buffer_copy_into(times->pending, rendered,
                           static_cast<GstBufferCopyFlags>(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS), 0, 0);
    }
    // A picture may come without a duration: it then lasts until the next.
    GstBuffer* span = times->pending;
    const GstClockTime lasts = GST_BUFFER_DURATION_IS_VALID(rendered) ? GST_BUFFER_DURATION(rendered) : 0;
    if (GST_BUFFER_PTS(rendered) >= GST_BUFFER_PTS(span))
      GST_BUFFER_DURATION(span) = GST_BUFFER_PTS(rendered) + lasts - GST_BUFFER_PTS(span);
    if (times->started && GST_BUFFER_DURATION(span) < kTimesSpan) return GST_PAD_PROBE_DROP;
    times->started = true;
    times->pending = nullptr;
    gst_buffer_unref(rendered);
    GST_PAD_PROBE_INFO_DATA(info) = span;
    return GST_PAD_PROBE_OK;
  }
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
    gst_clear_buffer(&times->pending);
    times->started = false;
  } else if (GST_EVENT_IS_SERIALIZED(event) && times->pending) {
    // On the streaming thread, which holds the pad's stream lock: the span goes in before the event.
    times->sending = true;
    gst_pad_chain(pad, std::exchange(times->pending, nullptr));
    times->sending = false;
  }
  return GST_PAD_PROBE_OK;
}

// The pictures shown here go to the windows the host gives, at their sizes, and are shown again.
void Show(MediaPipeline& media, std::size_t place, const ShownPictures& shown) {
  const std::vector<VideoOutput>& outputs = media.pictures[place];
  for (std::size_t branch = 0; branch < outputs.size() && branch < shown.windows.size(); ++branch) {
    const VideoOutput& output = outputs[branch];
    const PictureRendering& pictures = shown.windows[branch];
    std::uint64_t& window = media.windows[place][branch];
    if (output.overlay && pictures.window && pictures.window != window) {
      window = pictures.window;
      gst_video_overlay_set_window_handle(output.overlay, static_cast<guintptr>(pictures.window));
    }
    SizePictures(output, pictures.width, pictures.height);
    if (output.overlay) gst_video_overlay_expose(output.overlay);
  }
}

// The streaming thread: one channel copied over the other, as the host's channel selector asks.
GstPadProbeReturn KeepSelectedChannels(GstPad*, GstPadProbeInfo* info, gpointer mode) {
  KeepChannels(info, static_cast<std::atomic<LONG>*>(mode)->load());
  return GST_PAD_PROBE_OK;
}

// The sound's stage before its output, as the host's filters would make it: the channels selected.
std::vector<GstElement*> AddSoundStage(MediaPipeline& media, std::size_t place, const SoundRendering& sound) {
  std::vector<GstElement*> stage;
  if (sound.channels) {
    const S16Stereo stereo = AddS16Stereo(media.splitter, {.resampled = true});
    stage = stereo.Elements();
    if (stage.empty()) return {};
    media.channels[place] = std::make_unique<std::atomic<LONG>>(*sound.channels);
    GstPad* src = gst_element_get_static_pad(stereo.format, "src");
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, KeepSelectedChannels, media.channels[place].get(), nullptr);
    gst_object_unref(src);
  }
  AudioOutput& played = media.sounds[place] = AddAudioOutput(media.splitter, {.volume = true}, sound.placement);
  if (played.volume) g_object_set(played.volume, "volume", GainOf(sound.attenuation), nullptr);
  if (stage.empty()) return played.elements;
  if (!Extend(media.splitter, stage, played.elements)) return {};
  return stage;
}

// A tee's branch to one of a stream's outputs here, on a thread of its own.
bool AddBranch(MediaPipeline& media, GstElement* tee, const std::vector<GstElement*>& output) {
  std::vector<GstElement*> branch = AddChainTo(media.splitter, {"queue"});
  return !output.empty() && !branch.empty() && Extend(media.splitter, branch, output) &&
         gst_element_link(tee, branch.front());
}

// One track of a switch into the selector in front of the tracks' one output, which the first makes; made
// to one format, as the host's switcher makes its branches, so that a switch needs no new negotiation.
bool AddSwitchedTrack(MediaPipeline& media, std::size_t place, GstElement* tee, const SoundRendering& sound,
                      bool heard) {
  if (!media.switch_selector) {
    media.switch_selector = AddTo(media.splitter, "input-selector");
    const std::vector<GstElement*> output = AddSoundStage(media, place, sound);
    if (!media.switch_selector || output.empty() || !gst_element_link(media.switch_selector, output.front()))
      return false;
    media.output = place;
  }
  std::vector<GstElement*> branch = AddChainTo(media.splitter, {"queue"});
  if (!Extend(media.splitter, branch, AddS16Stereo(media.splitter, {.rate = kSwitchedRate}).Elements()) ||
      !gst_element_link(tee, branch.front()))
    return false;
  // Short, as the demultiplexer's queue is: a track switched from has little left to play out.
  g_object_set(branch.front(), "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", kStreamAhead, nullptr);
  GstPad* selected = gst_element_request_pad_simple(media.switch_selector, "sink_%u");
  GstPad* out = gst_element_get_static_pad(branch.back(), "src");
  const bool linked = gst_pad_link(out, selected) == GST_PAD_LINK_OK;
  gst_object_unref(out);
  media.switch_pads[place] = selected;  // held as long as the process, which ends without tearing down
  if (heard) g_object_set(media.switch_selector, "active-pad", selected, nullptr);
  return linked;
}

// A stream rendered here: it goes to a tee, a branch to each of the renderer's outputs (or to the switch
// of the tracks), one more, with the stream's times alone, to the host. The outputs then keep the
// pipeline's clock, which is the system's, as the host's is: neither runs ahead of the other.
std::vector<GstElement*> AddRendered(MediaPipeline& media, std::size_t place, const Rendering& rendering, bool heard) {
  GstElement* tee = AddTo(media.splitter, "tee");
  GstElement* to_host = AddTo(media.splitter, "queue");
  if (!tee || !to_host) return {};
  if (const auto* sound = std::get_if<SoundRendering>(&rendering)) {
    if (sound->switched ? !AddSwitchedTrack(media, place, tee, *sound, heard)
                        : !AddBranch(media, tee, AddSoundStage(media, place, *sound)))
      return {};
  } else {
    const auto& shown = std::get<ShownPictures>(rendering);
    for (std::size_t branch = 0; branch < shown.windows.size(); ++branch) {
      media.pictures[place].push_back(
          AddVideoOutput(media.splitter, {.name = "pictures", .picture_file = "", .origin = nullptr}));
      media.windows[place].push_back(0);
      if (!AddBranch(media, tee, media.pictures[place].back().elements)) return {};
    }
    // With no window, nothing shows them: the host keeps their time.
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    Show(media, place, shown);
  }
  if (!gst_element_link(tee, to_host)) return {};
  GstPad* times = gst_element_get_static_pad(to_host, "sink");
  gst_pad_add_probe(times,
                    static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                 GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                    OnlyTheTimes, new StreamTimes, [](gpointer times) {
                      gst_clear_buffer(&static_cast<StreamTimes*>(times)->pending);
                      delete static_cast<StreamTimes*>(times);
                    });
  gst_object_unref(times);
  GstClock* system = gst_system_clock_obtain();
  gst_pipeline_use_clock(GST_PIPELINE(media.pipeline), system);
  gst_object_unref(system);
  // The chain's end, for what comes before, and the branch to the host.
  return {tee, to_host};
}

// Each stream the host's decoders handed over is decoded on its way from its queue to the host, and one
// the host's renderer handed over is rendered on the way.
bool AddStages(MediaPipeline& media, const std::vector<StreamPlan>& plans) {
  media.gates.resize(plans.size());
  media.sounds.resize(plans.size());
  media.channels.resize(plans.size());
  media.pictures.resize(plans.size());
  media.windows.resize(plans.size());
  // The pictures show on the host's display, whatever this process was started with.
  for (const StreamPlan& plan : plans) {
    const auto* shown = plan.rendering ? std::get_if<ShownPictures>(&*plan.rendering) : nullptr;
    for (const PictureRendering& pictures : shown ? shown->windows : std::vector<PictureRendering>{}) {
      if (pictures.display.empty()) continue;
      ::setenv("DISPLAY", pictures.display.c_str(), 1);
      vod::os::x11::ShowInOthersWindows();
    }
  }
  for (std::size_t place = 0; place < plans.size(); ++place) {
    const StreamPlan& plan = plans[place];
    if (!plan.decoding && !plan.rendering) continue;
    const Codec* codec = plan.decoding ? CodecOf(*plan.decoding) : nullptr;
    if (plan.decoding && !codec) return false;
    GstPad* to_host = gst_element_get_static_pad(media.to_host[place], "sink");
    GstPad* queue_out = gst_pad_get_peer(to_host);
    if (!queue_out) {
      gst_object_unref(to_host);
      return false;
    }
    gst_pad_unlink(queue_out, to_host);
    std::vector<GstElement*> chain =
        codec ? AddDecodingChain(media.splitter, *codec, plan.decoding->place) : std::vector<GstElement*>{};
    GstElement* last = nullptr;  // what goes on to the host
    if (plan.rendering) {
      const bool heard = !plan.decoding || plan.decoding->gate.value_or(true);
      const std::vector<GstElement*> played = AddRendered(media, place, *plan.rendering, heard);
      if (played.empty()) chain.clear();
      else if (chain.empty()) chain = {played.front()};
      else if (!Extend(media.splitter, chain, {played.front()})) chain.clear();
      if (!played.empty()) last = played.back();
    } else {
      GstElement* crossing = AddTo(media.splitter, "capsfilter");
      GstCaps* crossing_caps = gst_caps_from_string(kDecodedCrossing);
      if (crossing) g_object_set(crossing, "caps", crossing_caps, nullptr);
      gst_caps_unref(crossing_caps);
      if (!crossing || !Extend(media.splitter, chain, {crossing})) chain.clear();
      last = crossing;
    }
    GstPad* chain_in = chain.empty() ? nullptr : gst_element_get_static_pad(chain.front(), "sink");
    GstPad* chain_out = chain.empty() || !last ? nullptr : gst_element_get_static_pad(last, "src");
    const bool linked = chain_in && chain_out && gst_pad_link(queue_out, chain_in) == GST_PAD_LINK_OK &&
                        LinkToHost(chain_out, media.to_host[place]);
    if (linked && plan.decoding && plan.decoding->gate)
      media.gates[place] = std::make_unique<TrackGate>(chain_in, *plan.decoding->gate);
    if (chain_in) gst_object_unref(chain_in);
    if (chain_out) gst_object_unref(chain_out);
    gst_object_unref(queue_out);
    gst_object_unref(to_host);
    if (!linked) {
      vod::diag::Line(std::string("media: the ") + (codec ? codec->name : "rendered") + " stream of pad " +
                      media.pads[place] + " could not be " + (codec ? "decoded" : "rendered") + " here");
      return false;
    }
  }
  return true;
}

// Changes a rendering made here as the host's frame on `channel` says; false when it says nothing sound.
bool Rerender(MediaPipeline& media, int channel) {
  std::string frame;
  if (wire::ReceiveFrame(channel, frame, kHostFrameLimit) != wire::Received::Frame) return false;
  wire::Reader reader(frame);
  const std::optional<std::uint64_t> place = reader.Number();
  const std::optional<Rendering> rendering = place ? ReadRendering(reader) : std::nullopt;
  if (!reader.Done() || !rendering || *place >= media.pads.size()) return false;
  const std::size_t played = media.SoundPlace(*place);
  if (const auto* sound = std::get_if<SoundRendering>(&*rendering); sound && media.sounds[played].volume) {
    g_object_set(media.sounds[played].volume, "volume", GainOf(sound->attenuation), nullptr);
    if (sound->channels && media.channels[played]) media.channels[played]->store(*sound->channels);
    return true;
  }
  const auto* shown = std::get_if<ShownPictures>(&*rendering);
  if (!shown || shown->windows.size() != media.pictures[*place].size()) {
    vod::diag::Line("media: the host changed the rendering of a stream rendered elsewhere");
    return false;
  }
  Show(media, *place, *shown);
  return true;
}

// Opens or closes a track's gate as the host's frame on `channel` says; false when it says nothing sound.
bool Hear(MediaPipeline& media, int channel) {
  std::string frame;
  if (wire::ReceiveFrame(channel, frame, kHostFrameLimit) != wire::Received::Frame) return false;
  wire::Reader reader(frame);
  const std::optional<std::uint64_t> place = reader.Number(), heard = reader.Number(), timed = reader.Number(),
                                     now = reader.Number();
  if (!reader.Done() || *place >= media.gates.size() || !media.gates[*place]) {
    vod::diag::Line("media: the host told the gate of a track that has none here");
    return false;
  }
  media.gates[*place]->SetHeard(*heard != 0, *timed ? std::optional<GstClockTime>(*now) : std::nullopt);
  // The track heard is the one the switch hands on, as the host's switcher does.
  if (const auto switched = media.switch_pads.find(*place); *heard && switched != media.switch_pads.end())
    g_object_set(media.switch_selector, "active-pad", switched->second, nullptr);
  return true;
}

// An error in the media pipeline ends the process: the host's sources fail, and its pipeline ends the media.
bool Failed(GstBus* bus) {
  while (GstMessage* message = gst_bus_pop(bus)) {
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR) {
      gst_message_unref(message);
      continue;
    }
    vod::diag::Line("media: " + ErrorText(message));
    gst_message_unref(message);
    return true;
  }
  return false;
}

// The pipeline's latency, which the host's pipeline sends up from its sinks as it starts playing, is not
// sent on to the media process: nothing there takes it (no live source), and a pipeline whose state change
// waited for the media process's answer to it was seen to stall, its state lock held, while that answer
// waited for the host's sinks to take a buffer.
GstPadProbeReturn NoLatencyToTheMediaProcess(GstPad*, GstPadProbeInfo* info, gpointer) {
  return GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_LATENCY ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

}  // namespace

std::unique_ptr<DemultiplexerSession> DemultiplexerSession::Start(const DemultiplexRequest& request,
                                                                  std::optional<MediaSession> kept) {
  std::vector<int> host_ends, media_ends;
  for (std::size_t i = 0; i < request.pads.size(); ++i) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) break;
    host_ends.push_back(ends[0]);
    media_ends.push_back(ends[1]);
  }
  std::optional<MediaSession> session;
  if (host_ends.size() != request.pads.size()) {
    if (kept) EndMediaSession(*kept);
  } else if (kept) {
    session = ContinueMediaSession(*kept, MediaRequest::Demultiplex, Encode(request), media_ends, kReadyBound);
  } else {
    session = StartMediaSession(MediaRequest::Demultiplex, Encode(request), media_ends, kReadyBound);
  }
  if (!session) {
    for (const std::vector<int>& ends : {host_ends, media_ends})
      for (const int end : ends) ::close(end);
    return nullptr;
  }
  return std::unique_ptr<DemultiplexerSession>(
      new DemultiplexerSession(*session, request.pads, std::move(host_ends), std::move(media_ends)));
}

DemultiplexerSession::~DemultiplexerSession() {
  EndWatch();
  if (wake_ >= 0) ::close(wake_);
  EndMediaSession(session_);
  for (const std::vector<int>& ends : {ends_, far_ends_})
    for (const int end : ends) ::close(end);
}

void DemultiplexerSession::Watch(std::vector<GstElement*> sources) {
  sources_ = std::move(sources);
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  if (wake_ < 0) return;
  watch_ = std::thread([this] {
    pollfd watched[2] = {{session_.process, POLLIN, 0}, {wake_, POLLIN, 0}};
    while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
    }
    if (watched[0].revents && !watched[1].revents) DisconnectSources();
  });
}

void DemultiplexerSession::EndWatch() {
  if (!watch_.joinable()) return;
  const std::uint64_t one = 1;
  if (::write(wake_, &one, sizeof one) < 0) vod::diag::Line("media: the session's watch could not be woken");
  watch_.join();
}

void DemultiplexerSession::Release() {
  // The watch may be disconnecting the sources: it finishes before they are let go of.
  EndWatch();
  DisconnectSources();
}

void DemultiplexerSession::DisconnectSources() {
  if (disconnected_.exchange(true)) return;
  // A source's reader blocked on its stream returns first; only reading is shut, as a write after a shut
  // down for writing would raise SIGPIPE.
  for (const int end : ends_) ::shutdown(end, SHUT_RD);
  for (GstElement* source : sources_) g_signal_emit_by_name(source, "disconnect");
}

bool DemultiplexerSession::Ended() const {
  pollfd ended{session_.process, POLLIN, 0};
  return session_.process >= 0 && ::poll(&ended, 1, 0) > 0;
}

bool DemultiplexerSession::Decode(const std::string& pad, const StreamDecoding& decoding) {
  const auto found = std::find(pads_.begin(), pads_.end(), pad);
  if (built_ || found == pads_.end()) return false;
  plans_[found - pads_.begin()].decoding = decoding;
  return true;
}

bool DemultiplexerSession::Render(const std::string& pad, const Rendering& rendering,
                                  std::function<void(bool apart)> decided) {
  const auto found = std::find(pads_.begin(), pads_.end(), pad);
  if (settled_ || found == pads_.end()) return false;
  plans_[found - pads_.begin()].rendering = rendering;
  decided_.push_back(std::move(decided));
  return true;
}

void DemultiplexerSession::Settle() {
  if (std::exchange(settled_, true)) return;
  const bool apart = std::all_of(plans_.begin(), plans_.end(), [](const StreamPlan& plan) { return plan.rendering; });
  if (!apart)
    for (StreamPlan& plan : plans_) plan.rendering.reset();
  for (const std::function<void(bool)>& decided : std::exchange(decided_, {})) decided(apart);
}

void DemultiplexerSession::Update(const std::string& pad, const Rendering& rendering) {
  const auto found = std::find(pads_.begin(), pads_.end(), pad);
  if (found == pads_.end()) return;
  const std::size_t place = found - pads_.begin();
  if (!built_) {
    if (plans_[place].rendering) plans_[place].rendering = rendering;
    return;
  }
  wire::Writer writer;
  writer.Number(place);
  WriteRendering(writer, rendering);
  Tell(kRenderingMark, writer.Message(), "a rendering's change");
}

void DemultiplexerSession::SetHeard(const std::string& pad, bool heard, std::optional<GstClockTime> now) {
  const auto found = std::find(pads_.begin(), pads_.end(), pad);
  if (found == pads_.end()) return;
  const std::size_t place = found - pads_.begin();
  if (!built_) {
    std::optional<StreamDecoding>& decoding = plans_[place].decoding;
    if (decoding && decoding->gate) decoding->gate = heard;
    return;
  }
  Tell(kHeardMark, EncodeHeard(place, heard, now), "a track's gate");
}

void DemultiplexerSession::Tell(char mark, const std::string& message, const char* what) {
  if (::send(session_.channel, &mark, 1, MSG_NOSIGNAL) != 1 || !wire::SendFrame(session_.channel, message))
    vod::diag::Line(std::string("media: ") + what + " could not be told; the media process is gone");
}

bool DemultiplexerSession::Follow(GstState state) {
  Settle();
  if (!std::exchange(built_, true) && !wire::SendFrame(session_.channel, EncodePlans(plans_))) return false;
  const char mark = StateMark(state);
  if (::send(session_.channel, &mark, 1, MSG_NOSIGNAL) != 1) return false;
  if (state > GST_STATE_READY) return true;
  // Stopped, the media pipeline is told to start again only once its streaming threads are gone: one
  // still at work would send a stream's data to a source that has started again, before that stream's
  // start.
  pollfd stopped{session_.channel, POLLIN, 0};
  char done = 0;
  return ::poll(&stopped, 1, static_cast<int>(kReadyBound.count())) == 1 &&
         ::recv(session_.channel, &done, 1, 0) == 1 && done == kStopped;
}

std::vector<GstElement*> AddStreamSources(GstElement* bin, DemultiplexerSession& session, std::size_t count) {
  std::vector<GstElement*> sources;
  for (std::size_t place = 0; place < count; ++place) {
    GstElement* source = AddTo(bin, kStreamFromMediaProcess);
    if (!source) {
      for (GstElement* made : sources) RemoveFrom(bin, made);
      return {};
    }
    g_object_set(source, "fdin", session.StreamEnd(place), "fdout", session.StreamEnd(place), nullptr);
    GstPad* out = gst_element_get_static_pad(source, "src");
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, NoLatencyToTheMediaProcess, nullptr, nullptr);
    CrossIntoTheHost(out);
    gst_object_unref(out);
    sources.push_back(source);
  }
  session.Watch(sources);
  return sources;
}

void PrepareDemultiplexerSessions() {
  // The host's outputs: the helper has its environment.
  ReadOutputs();
  std::vector<const char*> elements = InstalledCodecElements();
  AppendFactories(elements, AudioOutputElements());
  AppendFactories(elements, VideoOutputElements());
  AppendFactories(elements, {"tee", "queue", "audioconvert", "audioresample", "capsfilter", kStreamToHost});
  MakeOnce(elements);
}

std::string ServeDemultiplexer(std::string_view message, int channel) {
  const std::optional<DemultiplexRequest> request = Decode(message);
  if (!request) return "";
  const std::vector<int> ends = control::ReceiveDescriptors(channel, request->pads.size());
  if (ends.size() != request->pads.size()) return "";
  MediaPipeline media;
  if (!Build(media, *request, ends) || !wire::SendFrame(channel, kReady)) return "";
  // Before its first state the host tells which streams are decoded here, and which are played.
  std::string plans;
  if (wire::ReceiveFrame(channel, plans, kHostFrameLimit) != wire::Received::Frame) ::_exit(0);
  const std::optional<std::vector<StreamPlan>> plan = ReadPlans(plans, request->pads.size());
  if (!plan || !AddStages(media, *plan)) ::_exit(0);
  GstBus* bus = gst_element_get_bus(media.pipeline);
  GPollFD bus_poll{};
  gst_bus_get_pollfd(bus, &bus_poll);
  while (true) {
    pollfd watched[2] = {{channel, POLLIN, 0}, {bus_poll.fd, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) continue;
    if (watched[1].revents && Failed(bus)) break;
    if (!watched[0].revents) continue;
    char mark = 0;
    if (::recv(channel, &mark, 1, 0) != 1) break;
    if (mark == kHeardMark && !Hear(media, channel)) break;
    if (mark == kRenderingMark && !Rerender(media, channel)) break;
    if (mark < StateMark(GST_STATE_NULL) || mark > StateMark(GST_STATE_PLAYING)) continue;
    const auto state = static_cast<GstState>(mark - '0');
    // The streams' sinks take data before the pipeline gives them any, and stop after it stopped.
    const bool up = state > GST_STATE_READY;
    if (up) SetState(media.to_host, state);
    gst_element_set_state(media.pipeline, state);
    if (!up) SetState(media.to_host, state);
    if (state <= GST_STATE_READY && ::send(channel, &kStopped, 1, MSG_NOSIGNAL) != 1) break;
  }
  // As every media process does, it leaves GStreamer as it is: the process ends.
  ::_exit(0);
}

}  // namespace platform::gst
