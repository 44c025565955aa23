#include "platform/gst/demultiplexer_front.h"

#include "platform/gst/announcing_source.h"
#include "platform/gst/byte_limit.h"
#include "platform/gst/element_chain.h"

namespace platform::gst {

namespace {

// Puts `element` in front of `front` and makes it the front; false when it is missing or will not link.
bool Prepend(GstElement* bin, GstElement*& front, GstElement* element) {
  if (!element) return false;
  AdoptInto(bin, element);
  if (!gst_element_link(element, front)) return false;
  front = element;
  return true;
}

}  // namespace

std::optional<Front> AddFront(GstElement* bin, GstElement* demuxer, FrontNeeds needs) {
  Front made{demuxer, nullptr, nullptr};
  if (needs.announced && !Prepend(bin, made.entry, made.announcer = MakeAnnouncingSource())) return std::nullopt;
  if (needs.pushed && !Prepend(bin, made.entry, gst_element_factory_make("queue", nullptr))) return std::nullopt;
  if (needs.limited && !Prepend(bin, made.entry, made.limit = MakeByteLimit())) return std::nullopt;
  return made;
}

}  // namespace platform::gst
