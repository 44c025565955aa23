/*
 * Puts a run of bytes in front of a byte stream and shifts offsets so that both look like one
 * stream. Pulled, GetRange serves a request from the announcement, from upstream or from both, and
 * remembers where the next one begins. Pushed, SinkEvent rewrites the byte segment and arms the
 * announcement, which Chain then sends ahead of the next buffer. Queries and seeks in bytes are
 * translated by the announcement's length; other formats pass unchanged. That length is read anew
 * at each call, so it has to stay the same while data flows.
 */
#include "platform/gst/announcing_source.h"

#include <algorithm>

namespace platform::gst {

namespace {

// GObject hands out an instance as a pointer to its first member, so `element` has to stay first
// for the casts to hold.
struct AnnouncingSource {
  GstElement element;
  GstPad* sink;
  GstPad* src;
  GBytes* announcement;    // never null; under the object lock
  guint64 next_offset;     // pulled: where a pull of "the next bytes" begins
  gboolean announce_next;  // pushed: the announcement goes before the next buffer
};

struct AnnouncingSourceClass {
  GstElementClass parent_class;
};

// The macro defines announcing_source_get_type and announcing_source_parent_class and calls
// announcing_source_init and announcing_source_class_init by these names, so the prefix ties them
// together.
G_DEFINE_TYPE(AnnouncingSource, announcing_source, GST_TYPE_ELEMENT)

GstStaticPadTemplate kSinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate kSrcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

AnnouncingSource* Self(GstObject* parent) { return reinterpret_cast<AnnouncingSource*>(parent); }

// A reference the caller releases.
GBytes* AnnouncementOf(AnnouncingSource* self) {
  // The lock covers only taking the reference: SetAnnouncement may swap in other bytes right
  // after, and these live on until released.
  GST_OBJECT_LOCK(self);
  GBytes* bytes = g_bytes_ref(self->announcement);
  GST_OBJECT_UNLOCK(self);
  return bytes;
}

gsize AnnouncedLength(AnnouncingSource* self) {
  GBytes* bytes = AnnouncementOf(self);
  const gsize length = g_bytes_get_size(bytes);
  g_bytes_unref(bytes);
  return length;
}

// The end offset follows from the buffer's current size, so this is called once the size is final.
void SetOffsets(GstBuffer* buffer, guint64 offset) {
  GST_BUFFER_OFFSET(buffer) = offset;
  GST_BUFFER_OFFSET_END(buffer) = offset + gst_buffer_get_size(buffer);
}

// A caller may give the buffer to fill; it then keeps its own buffer, shortened to what was filled.
GstFlowReturn Deliver(GstBuffer* result, GstBuffer** buffer) {
  if (!*buffer) {
    *buffer = result;
    return GST_FLOW_OK;
  }
  GstMapInfo map;
  const bool mapped = gst_buffer_map(*buffer, &map, GST_MAP_WRITE);
  if (mapped) {
    // Extraction stops at the end of the shorter buffer, so a 100-byte buffer given for a 40-byte
    // result is cut to 40 below.
    const gsize filled = map.size > 0 ? gst_buffer_extract(result, 0, map.data, map.size) : 0;
    gst_buffer_unmap(*buffer, &map);
    gst_buffer_set_size(*buffer, static_cast<gssize>(filled));
  }
  gst_buffer_unref(result);
  return mapped ? GST_FLOW_OK : GST_FLOW_ERROR;
}

// Bytes that begin inside the announcement: the rest of it, then upstream's from its start.
GstFlowReturn PullAcross(AnnouncingSource* self, GBytes* announcement, guint64 offset, guint length,
                         GstBuffer** buffer) {
  gsize announced = 0;
  const auto* data = static_cast<const guint8*>(g_bytes_get_data(announcement, &announced));
  // GetRange comes here only for an offset below the announced length, so the subtraction cannot
  // wrap. With 100 bytes announced, a pull of 100 at 60 takes 40 here and 60 from upstream's
  // start.
  const gsize head = static_cast<gsize>(std::min<guint64>(announced - offset, length));
  GstBuffer* result = head > 0 ? gst_buffer_new_memdup(data + offset, head) : gst_buffer_new();
  if (length > head) {
    // A length of -1 asks upstream for what it finds best.
    const guint rest = length == G_MAXUINT ? G_MAXUINT : static_cast<guint>(length - head);
    GstBuffer* upstream = nullptr;
    const GstFlowReturn flow = gst_pad_pull_range(self->sink, 0, rest, &upstream);
    if (flow == GST_FLOW_OK) {
      result = gst_buffer_append(result, upstream);
    } else if (flow != GST_FLOW_EOS) {  // at EOS upstream is empty: the announcement is all there is
      gst_buffer_unref(result);
      return flow;
    }
  }
  SetOffsets(result, offset);
  return Deliver(result, buffer);
}

// Bytes wholly behind the announcement are upstream's, `announced` bytes earlier.
GstFlowReturn PullBehind(AnnouncingSource* self, gsize announced, guint64 offset, guint length, GstBuffer** buffer) {
  const GstFlowReturn flow = gst_pad_pull_range(self->sink, offset - announced, length, buffer);
  // A buffer shared with others must not be changed, so it keeps upstream's offsets. Otherwise,
  // with 100 bytes announced, presented offset 250 is read at 150 and stamped 250 again.
  if (flow == GST_FLOW_OK && gst_buffer_is_writable(*buffer)) SetOffsets(*buffer, offset);
  return flow;
}

GstFlowReturn GetRange(GstPad*, GstObject* parent, guint64 offset, guint length, GstBuffer** buffer) {
  AnnouncingSource* self = Self(parent);
  GBytes* announcement = AnnouncementOf(self);
  const gsize announced = g_bytes_get_size(announcement);
  GstFlowReturn flow;
  if (announced == 0) {
    flow = gst_pad_pull_range(self->sink, offset, length, buffer);
  } else {
    if (offset == GST_BUFFER_OFFSET_NONE) offset = self->next_offset;
    flow = offset < announced ? PullAcross(self, announcement, offset, length, buffer)
                              : PullBehind(self, announced, offset, length, buffer);
    if (flow == GST_FLOW_OK) self->next_offset = offset + gst_buffer_get_size(*buffer);
  }
  g_bytes_unref(announcement);
  return flow;
}

// Pulled, the element pulls from upstream in turn; pushed, its sink pad activates with the element.
gboolean ActivateSrcMode(GstPad*, GstObject* parent, GstPadMode mode, gboolean active) {
  AnnouncingSource* self = Self(parent);
  // Runs on activation and deactivation alike, so nothing of an earlier run carries over.
  self->next_offset = 0;
  self->announce_next = FALSE;
  if (mode == GST_PAD_MODE_PULL) return gst_pad_activate_mode(self->sink, GST_PAD_MODE_PULL, active);
  return mode == GST_PAD_MODE_PUSH;
}

// In bytes, the presented stream is the announcement longer than upstream's.
gboolean QueryDuration(AnnouncingSource* self, GstQuery* query) {
  if (!gst_pad_peer_query(self->sink, query)) return FALSE;
  GstFormat format;
  gint64 duration;
  gst_query_parse_duration(query, &format, &duration);
  // A duration of -1 means unknown and stays so; 1000 bytes upstream behind 100 announced become
  // 1100.
  if (format == GST_FORMAT_BYTES && duration >= 0)
    gst_query_set_duration(query, format, duration + static_cast<gint64>(AnnouncedLength(self)));
  return TRUE;
}

gboolean QuerySeeking(AnnouncingSource* self, GstQuery* query) {
  if (!gst_pad_peer_query(self->sink, query)) return FALSE;
  GstFormat format;
  gboolean seekable;
  gint64 start, end;
  gst_query_parse_seeking(query, &format, &seekable, &start, &end);
  // Only the end moves: the presented range still begins where upstream's does, since the
  // announcement fills the front.
  if (format == GST_FORMAT_BYTES && end >= 0)
    gst_query_set_seeking(query, format, seekable, start, end + static_cast<gint64>(AnnouncedLength(self)));
  return TRUE;
}

gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
  AnnouncingSource* self = Self(parent);
  switch (GST_QUERY_TYPE(query)) {
    // Pull mode and seeking are offered as far as upstream offers them.
    case GST_QUERY_SCHEDULING:
      return gst_pad_peer_query(self->sink, query);
    case GST_QUERY_DURATION:
      return QueryDuration(self, query);
    case GST_QUERY_SEEKING:
      return QuerySeeking(self, query);
    default:
      return gst_pad_query_default(pad, parent, query);
  }
}

// Pushed, a seek in bytes asks for a presented position: upstream's lies the announcement earlier.
gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  AnnouncingSource* self = Self(parent);
  const auto announced = static_cast<gint64>(AnnouncedLength(self));
  if (GST_EVENT_TYPE(event) != GST_EVENT_SEEK || announced == 0) return gst_pad_event_default(pad, parent, event);
  gdouble rate;
  GstFormat format;
  GstSeekFlags flags;
  GstSeekType start_type, stop_type;
  gint64 start, stop;
  gst_event_parse_seek(event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  if (format != GST_FORMAT_BYTES) return gst_pad_event_default(pad, parent, event);
  // Only absolute positions move. With 100 bytes announced, 250 becomes 150, and 60, inside the
  // announcement, becomes 0, from where SinkEvent arms the whole announcement again. An offset
  // from the end means the same in both streams, and an unset -1 is left alone.
  const auto upstream_of = [announced](GstSeekType type, gint64 at) {
    return type == GST_SEEK_TYPE_SET && at > 0 ? std::max<gint64>(0, at - announced) : at;
  };
  GstEvent* upstream = gst_event_new_seek(rate, format, flags, start_type, upstream_of(start_type, start), stop_type,
                                          upstream_of(stop_type, stop));
  // The new event keeps the sequence number, by which what follows from a seek is matched to it.
  // It is read before the old event, which this function owns, is released.
  gst_event_set_seqnum(upstream, gst_event_get_seqnum(event));
  gst_event_unref(event);
  return gst_pad_push_event(self->sink, upstream);
}

// Upstream's bytes from 0 are presented from 0 behind the announcement; from anywhere else, the
// announcement further on.
GstSegment Presented(const GstSegment& upstream, guint64 announced, bool from_start) {
  GstSegment presented = upstream;
  // With 100 bytes announced, an upstream segment from 0 to 1000 becomes 0 to 1100, and one from
  // 500 to 1000 becomes 600 to 1100. Stop and duration shift in both cases, unless unset.
  const guint64 shift = from_start ? 0 : announced;
  presented.start += shift;
  presented.time += shift;
  presented.position += shift;
  if (presented.stop != GST_CLOCK_TIME_NONE) presented.stop += announced;
  if (presented.duration != GST_CLOCK_TIME_NONE) presented.duration += announced;
  return presented;
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  AnnouncingSource* self = Self(parent);
  if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return gst_pad_event_default(pad, parent, event);
  const GstSegment* segment;
  gst_event_parse_segment(event, &segment);
  const gsize announced = AnnouncedLength(self);
  if (segment->format != GST_FORMAT_BYTES || announced == 0) return gst_pad_event_default(pad, parent, event);
  const bool from_start = segment->start == 0;
  // A byte segment that begins elsewhere also disarms an announcement not yet sent.
  self->announce_next = from_start;
  const GstSegment presented = Presented(*segment, announced, from_start);
  GstEvent* shifted = gst_event_new_segment(&presented);
  gst_event_set_seqnum(shifted, gst_event_get_seqnum(event));
  gst_event_unref(event);
  return gst_pad_push_event(self->src, shifted);
}

GstFlowReturn Chain(GstPad*, GstObject* parent, GstBuffer* buffer) {
  AnnouncingSource* self = Self(parent);
  // One reference serves the whole call, so the bytes sent and the shift below agree on the length
  // even if the announcement is replaced meanwhile.
  GBytes* announcement = AnnouncementOf(self);
  const gsize announced = g_bytes_get_size(announcement);
  GstFlowReturn flow = GST_FLOW_OK;
  if (self->announce_next) {
    // Cleared before the push, so the announcement goes out once per segment from 0.
    self->announce_next = FALSE;
    GstBuffer* head = gst_buffer_new_wrapped_bytes(announcement);
    SetOffsets(head, 0);
    flow = gst_pad_push(self->src, head);
  }
  g_bytes_unref(announcement);
  if (flow != GST_FLOW_OK) {
    gst_buffer_unref(buffer);
    return flow;
  }
  if (announced > 0 && GST_BUFFER_OFFSET_IS_VALID(buffer)) {
    // This may return a copy when others hold the buffer. Upstream offset 0 becomes 100 behind 100
    // announced bytes; buffers without an offset pass as they are.
    buffer = gst_buffer_make_writable(buffer);
    SetOffsets(buffer, GST_BUFFER_OFFSET(buffer) + announced);
  }
  return gst_pad_push(self->src, buffer);
}

void Finalize(GObject* object) {
  g_bytes_unref(reinterpret_cast<AnnouncingSource*>(object)->announcement);
  G_OBJECT_CLASS(announcing_source_parent_class)->finalize(object);
}

void announcing_source_class_init(AnnouncingSourceClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = Finalize;
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element_class, &kSinkTemplate);
  gst_element_class_add_static_pad_template(element_class, &kSrcTemplate);
  gst_element_class_set_static_metadata(element_class, "Program stream announcer", "Filter",
                                        "Presents bytes of its own before the bytes of its input", "vodengine");
}

void announcing_source_init(AnnouncingSource* self) {
  // Empty bytes rather than null, so AnnouncementOf can take a reference without a check.
  self->announcement = g_bytes_new(nullptr, 0);
  self->next_offset = 0;
  self->announce_next = FALSE;
  self->sink = gst_pad_new_from_static_template(&kSinkTemplate, "sink");
  gst_pad_set_chain_function(self->sink, Chain);
  gst_pad_set_event_function(self->sink, SinkEvent);
  gst_element_add_pad(GST_ELEMENT(self), self->sink);
  self->src = gst_pad_new_from_static_template(&kSrcTemplate, "src");
  gst_pad_set_getrange_function(self->src, GetRange);
  gst_pad_set_activatemode_function(self->src, ActivateSrcMode);
  gst_pad_set_query_function(self->src, SrcQuery);
  gst_pad_set_event_function(self->src, SrcEvent);
  gst_element_add_pad(GST_ELEMENT(self), self->src);
}

}  // namespace

// A function-local static runs its initializer once even when threads race, and a refusal is
// remembered too: later calls return false without another try.
bool RegisterAnnouncingSource() {
  // Registered without a plugin: the element lives in this process only, and no registry file keeps it.
  static const bool registered =
      gst_element_register(nullptr, kAnnouncingSourceFactory, GST_RANK_NONE, announcing_source_get_type());
  return registered;
}

GstElement* MakeAnnouncingSource(std::vector<std::uint8_t> announcement) {
  if (!RegisterAnnouncingSource()) return nullptr;
  GstElement* element = gst_element_factory_make(kAnnouncingSourceFactory, nullptr);
  // A failed make passes nullptr here, which SetAnnouncement ignores, and the caller gets that
  // nullptr.
  SetAnnouncement(element, std::move(announcement));
  return element;
}

void SetAnnouncement(GstElement* element, std::vector<std::uint8_t> announcement) {
  if (!element || !G_TYPE_CHECK_INSTANCE_TYPE(element, announcing_source_get_type())) return;
  auto* self = reinterpret_cast<AnnouncingSource*>(element);
  // g_bytes_new copies, so the vector may go when this returns.
  GBytes* bytes = g_bytes_new(announcement.data(), announcement.size());
  GST_OBJECT_LOCK(self);
  std::swap(self->announcement, bytes);
  GST_OBJECT_UNLOCK(self);
  // After the swap `bytes` is the old announcement; a pull or push still using it holds its own
  // reference.
  g_bytes_unref(bytes);
}

}  // namespace platform::gst
