/*
 * Implements a GStreamer element that passes its input on but can end it early and alter bytes on
 * the way. MakeByteLimit creates it showing everything, and SetShownBytes then sets the limit, the
 * patches and the ASF packet layout before data flows. Downstream either pulls through GetRange,
 * which patches, mends packets and cuts to the asked range, or is pushed buffers by Chain, which
 * patches and cuts. SrcQuery reports sizes that agree with the limit.
 */
#include "platform/gst/byte_limit.h"

#include <algorithm>
#include <span>

#include "platform/gst/asf_header_check.h"

namespace platform::gst {

namespace {

// GObject allocates this as zeroed memory and runs no C++ constructors, so the C++ members are
// pointers, made in byte_limit_init and deleted in Finalize. `element` must stay first, because
// the casts between GstElement and ByteLimit rely on a shared address.
struct ByteLimit {
  GstElement element;
  GstPad* sink;
  GstPad* src;
  guint64 limit;  // under the object lock; G_MAXUINT64: the whole input
  // Set while READY, read by the streaming thread only after.
  std::vector<BytePatch>* patches;
  std::optional<AsfPackets>* asf_packets;
};

struct ByteLimitClass {
  GstElementClass parent_class;
};

// Defines byte_limit_get_type and byte_limit_parent_class, and expects functions named exactly
// byte_limit_init and byte_limit_class_init.
G_DEFINE_TYPE(ByteLimit, byte_limit, GST_TYPE_ELEMENT)

GstStaticPadTemplate kSinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate kSrcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

ByteLimit* Self(GstObject* parent) { return reinterpret_cast<ByteLimit*>(parent); }

// Callers take one copy per call, so a single read or buffer is judged against one limit
// throughout.
guint64 LimitOf(ByteLimit* self) {
  GST_OBJECT_LOCK(self);
  const guint64 limit = self->limit;
  GST_OBJECT_UNLOCK(self);
  return limit;
}

// The patches' bytes where they overlap the buffer that holds the input from `offset` on.
GstBuffer* Patched(ByteLimit* self, guint64 offset, GstBuffer* buffer) {
  const gsize size = gst_buffer_get_size(buffer);
  for (const BytePatch& patch : *self->patches) {
    const guint64 end = patch.offset + patch.bytes.size();
    // Both ranges are half-open, so a patch that merely touches the buffer's edge is skipped.
    if (end <= offset || patch.offset >= offset + size) continue;
    const guint64 from = std::max(patch.offset, offset), to = std::min<guint64>(end, offset + size);
    // This may replace the buffer with a copy, which is why callers must go on with the returned
    // pointer.
    buffer = gst_buffer_make_writable(buffer);
    // With the buffer at 100 and a four-byte patch at 98, `from` is 100 and `to` 102: the patch's
    // last two bytes land at the buffer's start.
    gst_buffer_fill(buffer, static_cast<gsize>(from - offset), patch.bytes.data() + (from - patch.offset),
                    static_cast<gsize>(to - from));
  }
  return buffer;
}

// The range to pull for `offset` and `length`: widened to whole packets where it meets any, so that each
// packet is mended whole.
std::pair<guint64, guint64> PulledRange(const std::optional<AsfPackets>& packets, guint64 offset, guint64 end) {
  // The divisions below need a size other than zero, which SetShownBytes ensures by dropping
  // packets of no size.
  if (!packets || end <= packets->first || offset >= packets->end) return {offset, end};
  const guint64 first = packets->first, size = packets->size;
  // The start rounds down and the end up to a packet boundary. With packets of 100 bytes from 1000
  // to 2000, a request for 1150 to 1230 becomes 1100 to 1300. A start before the first packet or
  // an end past the last stays as asked.
  if (offset > first) offset = first + (offset - first) / size * size;
  if (end < packets->end) end = std::min(packets->end, first + (end - first + size - 1) / size * size);
  return {offset, end};
}

// Mends every packet, whole or cut short by the input's end, that begins in the buffer pulled from
// `offset` on.
GstBuffer* Mended(const AsfPackets& packets, guint64 offset, GstBuffer* buffer) {
  const guint64 end = std::min<guint64>(packets.end, offset + gst_buffer_get_size(buffer));
  guint64 at = packets.first;
  // Rounds up to the next packet start, so a packet that began before the buffer is passed over.
  // After PulledRange the buffer begins on a boundary or before the first packet, and nothing is
  // skipped.
  if (offset > at) at += (offset - at + packets.size - 1) / packets.size * packets.size;
  if (at >= end) return buffer;
  buffer = gst_buffer_make_writable(buffer);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) return buffer;
  // The last packet may be shorter than the rest, hence the smaller of the packet size and what
  // remains.
  for (; at < end; at += packets.size)
    MendAsfPacket(std::span<std::uint8_t>(map.data + (at - offset), std::min<guint64>(packets.size, end - at)),
                  packets.end - packets.first);
  gst_buffer_unmap(buffer, &map);
  return buffer;
}

GstFlowReturn GetRange(GstPad*, GstObject* parent, guint64 offset, guint length, GstBuffer** buffer) {
  ByteLimit* self = Self(parent);
  const guint64 limit = LimitOf(self);
  if (offset == GST_BUFFER_OFFSET_NONE) return gst_pad_pull_range(self->sink, offset, length, buffer);
  if (limit != G_MAXUINT64) {
    if (offset >= limit) return GST_FLOW_EOS;
    // With a limit of 1000, a read of 4096 bytes at 900 is shortened to 100.
    length = static_cast<guint>(std::min<guint64>(length, limit - offset));
  }
  const std::optional<AsfPackets>& packets = *self->asf_packets;
  const auto [from, to] = PulledRange(packets, offset, offset + length);
  GstBuffer* pulled = nullptr;
  const GstFlowReturn flow =
      gst_pad_pull_range(self->sink, from, static_cast<guint>(std::min<guint64>(to - from, G_MAXUINT)), &pulled);
  if (flow != GST_FLOW_OK) return flow;
  // Patches go in first, so that the mending parses the bytes as they will be shown.
  pulled = Patched(self, from, pulled);
  if (packets) pulled = Mended(*packets, from, pulled);
  const gsize size = gst_buffer_get_size(pulled);
  // Nothing has to be cut off, so the pulled buffer is handed over without a copy. It may be
  // shorter than asked at the input's end.
  if (from == offset && size <= length) {
    *buffer = pulled;
    return GST_FLOW_OK;
  }
  // The asked range of what was pulled for whole packets.
  if (size <= offset - from) {
    // The input ended before the asked offset; only bytes pulled in for the widening came back.
    gst_buffer_unref(pulled);
    return GST_FLOW_EOS;
  }
  *buffer = gst_buffer_copy_region(pulled, GST_BUFFER_COPY_ALL, static_cast<gsize>(offset - from),
                                   std::min<gsize>(length, size - static_cast<gsize>(offset - from)));
  gst_buffer_unref(pulled);
  if (!*buffer) return GST_FLOW_ERROR;
  // The region can start and end elsewhere than the pulled buffer, so its offsets are set from the
  // request.
  GST_BUFFER_OFFSET(*buffer) = offset;
  GST_BUFFER_OFFSET_END(*buffer) = offset + gst_buffer_get_size(*buffer);
  return GST_FLOW_OK;
}

// Pulling from the source pad needs the input pulled too, so activation is carried on to the sink
// pad and from there upstream. Push mode needs nothing further here, and other modes are refused.
gboolean ActivateSrcMode(GstPad*, GstObject* parent, GstPadMode mode, gboolean active) {
  if (mode == GST_PAD_MODE_PULL) return gst_pad_activate_mode(Self(parent)->sink, GST_PAD_MODE_PULL, active);
  return mode == GST_PAD_MODE_PUSH;
}

// In bytes, the input ends at the limit.
gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
  ByteLimit* self = Self(parent);
  // Queries carry signed values: unclamped, the "whole input" limit would turn into -1 and win
  // every std::min below.
  const auto limit = static_cast<gint64>(std::min<guint64>(LimitOf(self), G_MAXINT64));
  GstFormat format;
  gint64 start, end;
  gboolean seekable;
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_SCHEDULING:
      // Whether ranges can be pulled depends on the input alone, so its answer is given unchanged.
      return gst_pad_peer_query(self->sink, query);
    case GST_QUERY_DURATION:
      if (!gst_pad_peer_query(self->sink, query)) return FALSE;
      gst_query_parse_duration(query, &format, &end);
      // A negative end means unknown and is left so, as are durations in other formats such as
      // time.
      if (format == GST_FORMAT_BYTES && end >= 0) gst_query_set_duration(query, format, std::min(end, limit));
      return TRUE;
    case GST_QUERY_SEEKING:
      if (!gst_pad_peer_query(self->sink, query)) return FALSE;
      gst_query_parse_seeking(query, &format, &seekable, &start, &end);
      if (format == GST_FORMAT_BYTES && end >= 0)
        gst_query_set_seeking(query, format, seekable, start, std::min(end, limit));
      return TRUE;
    default:
      return gst_pad_query_default(pad, parent, query);
  }
}

// Pushed, what lies beyond the limit is cut off and the input ends there.
GstFlowReturn Chain(GstPad*, GstObject* parent, GstBuffer* buffer) {
  ByteLimit* self = Self(parent);
  const guint64 limit = LimitOf(self);
  if (!GST_BUFFER_OFFSET_IS_VALID(buffer)) return gst_pad_push(self->src, buffer);
  const guint64 offset = GST_BUFFER_OFFSET(buffer);
  buffer = Patched(self, offset, buffer);
  if (limit == G_MAXUINT64) return gst_pad_push(self->src, buffer);
  // The buffer is owned here and must be released even when none of it is shown; the EOS result
  // tells upstream to stop sending.
  if (offset >= limit) {
    gst_buffer_unref(buffer);
    return GST_FLOW_EOS;
  }
  const gsize size = gst_buffer_get_size(buffer);
  // A 200-byte buffer at 900 under a limit of 1000 keeps its first 100 bytes. The next one begins
  // at or past the limit and gets EOS.
  if (offset + size > limit) {
    GstBuffer* kept = gst_buffer_copy_region(buffer, GST_BUFFER_COPY_ALL, 0, static_cast<gsize>(limit - offset));
    gst_buffer_unref(buffer);
    buffer = kept;
  }
  return gst_pad_push(self->src, buffer);
}

// The parent's finalize comes last, since it goes on to free the instance that holds these
// pointers.
void Finalize(GObject* object) {
  delete reinterpret_cast<ByteLimit*>(object)->patches;
  delete reinterpret_cast<ByteLimit*>(object)->asf_packets;
  G_OBJECT_CLASS(byte_limit_parent_class)->finalize(object);
}

void byte_limit_class_init(ByteLimitClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = Finalize;
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element_class, &kSinkTemplate);
  gst_element_class_add_static_pad_template(element_class, &kSrcTemplate);
  gst_element_class_set_static_metadata(element_class, "Byte limit", "Filter",
                                        "Presents the first bytes of its input only", "vodengine");
}

void byte_limit_init(ByteLimit* self) {
  // Until SetShownBytes is called the whole input is shown; the zero left by allocation would show
  // none of it.
  self->limit = G_MAXUINT64;
  self->patches = new std::vector<BytePatch>;
  self->asf_packets = new std::optional<AsfPackets>;
  self->sink = gst_pad_new_from_static_template(&kSinkTemplate, "sink");
  gst_pad_set_chain_function(self->sink, Chain);
  // The element takes ownership of the pad, so the plain pointer kept in the struct holds for the
  // element's life.
  gst_element_add_pad(GST_ELEMENT(self), self->sink);
  self->src = gst_pad_new_from_static_template(&kSrcTemplate, "src");
  gst_pad_set_getrange_function(self->src, GetRange);
  gst_pad_set_activatemode_function(self->src, ActivateSrcMode);
  gst_pad_set_query_function(self->src, SrcQuery);
  gst_element_add_pad(GST_ELEMENT(self), self->src);
}

// Registered without a plugin, once for the process: the element lives in this process only.
bool RegisterByteLimit() {
  // A static local is initialised once even with several threads calling, and a failed
  // registration is remembered as well.
  static const bool registered = gst_element_register(nullptr, kByteLimitFactory, GST_RANK_NONE, byte_limit_get_type());
  return registered;
}

}  // namespace

// The factory can only be found by name after registration. The result is null when either step
// fails.
GstElement* MakeByteLimit() {
  if (!RegisterByteLimit()) return nullptr;
  return gst_element_factory_make(kByteLimitFactory, nullptr);
}

// Call this before the element leaves READY: the lock covers the limit, but the streaming thread
// reads the patches and packets without it. A null element or one of another type is ignored.
void SetShownBytes(GstElement* element, const ShownBytes& shown) {
  if (!element || !G_TYPE_CHECK_INSTANCE_TYPE(element, byte_limit_get_type())) return;
  auto* self = reinterpret_cast<ByteLimit*>(element);
  GST_OBJECT_LOCK(self);
  self->limit = shown.count;
  *self->patches = shown.patches;
  // Packets of no size are none to mend.
  *self->asf_packets = shown.asf_packets && shown.asf_packets->size ? shown.asf_packets : std::nullopt;
  GST_OBJECT_UNLOCK(self);
}

}  // namespace platform::gst
