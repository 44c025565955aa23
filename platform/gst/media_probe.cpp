// The probe in a media process: what the host asks, what the media process answers, and how each reads
// the other's bytes.
#include <gst/gst.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "os/diagnostics.h"
#include "platform/gst/announcing_source.h"
#include "platform/gst/demultiplexer_elements.h"
#include "platform/gst/element_chain.h"
#include "platform/gst/front_request.h"
#include "platform/gst/media_process.h"
#include "platform/gst/stream_probe.h"
#include "platform/gst/wav_writer.h"
#include "platform/gst/wire.h"

namespace platform::gst {

void WriteFrontRequest(wire::Writer& writer, const FrontRequest& request) {
  writer.Bytes(request.path);
  writer.Bytes(request.demuxer);
  writer.Bytes(request.announcement);
  writer.Number(request.shown.has_value());
  writer.Number(request.shown ? request.shown->count : 0);
  writer.Number(request.shown ? request.shown->patches.size() : 0);
  if (request.shown) {
    for (const BytePatch& patch : request.shown->patches) {
      writer.Number(patch.offset);
      writer.Bytes(patch.bytes);
    }
  }
  const std::optional<AsfPackets> packets = request.shown ? request.shown->asf_packets : std::nullopt;
  writer.Number(packets.has_value());
  writer.Number(packets ? packets->first : 0);
  writer.Number(packets ? packets->end : 0);
  writer.Number(packets ? packets->size : 0);
  writer.Number(request.pushed);
}

std::optional<FrontRequest> ReadFrontRequest(wire::Reader& reader) {
  std::optional<std::string> path = reader.Bytes(), demuxer = reader.Bytes();
  const std::optional<std::string> announcement = reader.Bytes();
  const std::optional<std::uint64_t> limited = reader.Number(), count = reader.Number(), patches = reader.Number();
  if (!limited || !count || !patches) return std::nullopt;
  ShownBytes shown{*count, {}, {}};
  for (std::uint64_t i = 0; i < *patches; ++i) {
    const std::optional<std::uint64_t> offset = reader.Number();
    const std::optional<std::string> bytes = reader.Bytes();
    if (!offset || !bytes) return std::nullopt;
    shown.patches.push_back({*offset, std::vector<std::uint8_t>(bytes->begin(), bytes->end())});
  }
  const std::optional<std::uint64_t> has_packets = reader.Number(), first = reader.Number(), end = reader.Number(),
                                     size = reader.Number();
  if (!has_packets || !first || !end || !size || *size > UINT32_MAX) return std::nullopt;
  if (*has_packets) shown.asf_packets = AsfPackets{*first, *end, static_cast<std::uint32_t>(*size)};
  const std::optional<std::uint64_t> pushed = reader.Number();
  if (!pushed) return std::nullopt;
  return FrontRequest{std::move(*path), std::move(*demuxer),
                      std::vector<std::uint8_t>(announcement->begin(), announcement->end()),
                      *limited ? std::optional<ShownBytes>(std::move(shown)) : std::nullopt, *pushed != 0};
}

namespace {

// The plugin of the avdec_ elements.
constexpr std::string_view kDecodersPlugin = "libav";

std::string EncodeProbe(const FrontRequest& request) {
  wire::Writer writer;
  WriteFrontRequest(writer, request);
  return writer.Message();
}

std::string_view BytesOf(const GUID& guid) {
  return std::string_view(reinterpret_cast<const char*>(&guid), sizeof guid);
}

std::optional<GUID> GuidOf(const std::optional<std::string>& bytes) {
  GUID guid{};
  if (!bytes || bytes->size() != sizeof guid) return std::nullopt;
  std::memcpy(&guid, bytes->data(), sizeof guid);
  return guid;
}

// The caps travel as GStreamer writes them and are parsed back; the media type as its fields.
std::string Encode(const ProbeResult& result) {
  wire::Writer writer;
  writer.Number(result.duration.has_value());
  writer.Number(static_cast<std::uint64_t>(result.duration.value_or(0)));
  writer.Number(result.streams.size());
  for (const ProbedStream& stream : result.streams) {
    writer.Bytes(stream.pad_name);
    gchar* caps = stream.caps ? gst_caps_to_string(stream.caps.get()) : nullptr;
    writer.Bytes(caps ? std::string_view(caps) : std::string_view());
    g_free(caps);
    writer.Bytes(BytesOf(stream.type.major));
    writer.Bytes(BytesOf(stream.type.sub));
    writer.Bytes(BytesOf(stream.type.format_type));
    writer.Bytes(stream.type.format);
  }
  return writer.Message();
}

// Nothing for an answer that does not read back whole, as from a media process gone astray.
std::optional<ProbeResult> DecodeResult(std::string_view message) {
  wire::Reader reader(message);
  ProbeResult result;
  const std::optional<std::uint64_t> has_duration = reader.Number(), duration = reader.Number(),
                                     count = reader.Number();
  if (!count) return std::nullopt;
  if (*has_duration) result.duration = static_cast<REFERENCE_TIME>(*duration);
  for (std::uint64_t i = 0; i < *count; ++i) {
    std::optional<std::string> pad = reader.Bytes(), caps = reader.Bytes();
    const std::optional<GUID> major = GuidOf(reader.Bytes()), sub = GuidOf(reader.Bytes()),
                              format_type = GuidOf(reader.Bytes());
    const std::optional<std::string> format = reader.Bytes();
    if (!pad || !caps || !major || !sub || !format_type || !format) return std::nullopt;
    std::shared_ptr<GstCaps> parsed(caps->empty() ? nullptr : gst_caps_from_string(caps->c_str()), [](GstCaps* held) {
      if (held) gst_caps_unref(held);
    });
    if (!caps->empty() && !parsed) return std::nullopt;
    MediaType type(*major, *sub, *format_type, std::vector<std::uint8_t>(format->begin(), format->end()));
    result.streams.push_back(ProbedStream{std::move(*pad), std::move(type), std::move(parsed)});
  }
  if (!reader.Done()) return std::nullopt;
  return result;
}

}  // namespace

ProbeResult ProbeStreams(const std::string& path, const char* demuxer_factory,
                         const std::vector<std::uint8_t>& announcement, const std::optional<ShownBytes>& shown,
                         bool pushed, std::optional<MediaSession>* kept) {
  const std::chrono::milliseconds bound = ProbeWallBound();
  MediaAnswer answer = RunInMediaProcess(
      MediaRequest::Probe, EncodeProbe(FrontRequest{path, demuxer_factory, announcement, shown, pushed}), bound,
      kept != nullptr);
  switch (answer.outcome) {
    case MediaAnswer::Outcome::NoProcess:
      return ProbeStreamsHere(path, demuxer_factory, announcement, shown, pushed);
    case MediaAnswer::Outcome::Failed:
      vod::diag::Line("probe: " + std::string(demuxer_factory) + " found nothing in \"" + path +
                      "\": its media process gave no answer");
      return {};
    case MediaAnswer::Outcome::Answered:
      break;
  }
  std::optional<ProbeResult> result = DecodeResult(answer.answer);
  if (!result) vod::diag::Line("probe: the media process's answer for \"" + path + "\" does not read back");
  if (answer.kept) {
    if (result && !result->streams.empty()) *kept = answer.kept;
    else EndMediaSession(*answer.kept);
  }
  return result ? std::move(*result) : ProbeResult{};
}

void PrepareProbes() {
  RegisterAnnouncingSource();
  // The type finders a parser asks on its first buffer (wavparse looks for a compressed stream in its
  // data) are loaded once, here, and not by every media process. The decoders' plugin has type finders
  // too, for formats no probe meets: its are taken out of this process's registry (the registry's file
  // stays as it is), so that no probe asks them.
  GstRegistry* registry = gst_registry_get();
  GList* finders = gst_type_find_factory_get_list();
  for (GList* finder = finders; finder; finder = finder->next) {
    GstPluginFeature* feature = GST_PLUGIN_FEATURE(finder->data);
    const gchar* plugin = gst_plugin_feature_get_plugin_name(feature);
    if (plugin && std::string_view(plugin) == kDecodersPlugin) gst_registry_remove_feature(registry, feature);
    else if (GstPluginFeature* loaded = gst_plugin_feature_load(feature)) gst_object_unref(loaded);
  }
  gst_plugin_feature_list_free(finders);
  // The demultiplexers of the installation's splitters and sources and what every probe puts around them.
  std::vector<const char*> elements = {"filesrc", "fakesink", "queue"};
  elements.insert(elements.end(), std::begin(demultiplexers::kAll), std::end(demultiplexers::kAll));
  MakeOnce(elements);
}

void RehearseProbe() {
  // A tenth of a second of silence as a wave file, in memory: no file of the host's is read, and the probe
  // takes the steps every probe takes.
  constexpr int kRate = 8000;
  constexpr std::uint32_t kDataBytes = kRate / 10 * 2;
  const std::array<std::uint8_t, kWaveHeaderBytes> header = PcmWaveHeader(kRate, 1, kDataBytes);
  std::string wave(header.begin(), header.end());
  wave.append(kDataBytes, '\0');
  const int file = ::memfd_create("rehearsal.wav", MFD_CLOEXEC);
  if (file < 0) return;
  if (::write(file, wave.data(), wave.size()) == static_cast<ssize_t>(wave.size()))
    ProbeStreamsHere("/proc/self/fd/" + std::to_string(file), demultiplexers::kWave);
  ::close(file);
}

std::string AnswerProbe(std::string_view message) {
  wire::Reader reader(message);
  std::optional<FrontRequest> request = ReadFrontRequest(reader);
  if (request && !reader.Done()) request.reset();
  if (!request) return Encode(ProbeResult{});
  return Encode(
      ProbeStreamsHere(request->path, request->demuxer.c_str(), request->announcement, request->shown,
                       request->pushed));
}

}  // namespace platform::gst
