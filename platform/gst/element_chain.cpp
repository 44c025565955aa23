/*
 * Builds runs of GStreamer elements inside a bin and takes them out again when a link or an
 * element fails. The bin owns the elements and the vectors merely borrow them, so a pointer is
 * good only while its element stays in the bin.
 */
#include "platform/gst/element_chain.h"

namespace platform::gst {

GstElement* AddTo(GstElement* bin, const char* factory, const char* name) {
  GstElement* element = gst_element_factory_make(factory, name);
  return element ? AdoptInto(bin, element) : nullptr;
}

GstElement* AdoptInto(GstElement* bin, GstElement* element) {
  gst_bin_add(GST_BIN(bin), element);
  // An element added to a bin that is already running would otherwise stay in its initial NULL
  // state.
  gst_element_sync_state_with_parent(element);
  return element;
}

void AppendFactories(std::vector<const char*>& factories, const std::vector<const char*>& more) {
  factories.insert(factories.end(), more.begin(), more.end());
}

bool Installed(const char* factory) {
  GstElementFactory* found = gst_element_factory_find(factory);
  if (found) gst_object_unref(found);
  return found != nullptr;
}

void MakeOnce(const std::vector<const char*>& factories) {
  for (const char* factory : factories)
    if (GstElement* made = gst_element_factory_make(factory, nullptr)) gst_object_unref(gst_object_ref_sink(made));
}

void RemoveFrom(GstElement* bin, GstElement* element) {
  // Removal drops the bin's reference; this one keeps the element alive until it reaches NULL, as
  // it must before it is freed.
  gst_object_ref(element);
  gst_bin_remove(GST_BIN(bin), element);
  gst_element_set_state(element, GST_STATE_NULL);
  gst_object_unref(element);
}

std::vector<GstElement*> AddChainTo(GstElement* bin, const std::vector<const char*>& factories) {
  std::vector<GstElement*> chain;
  for (const char* factory : factories) {
    GstElement* element = AddTo(bin, factory);
    if (!element || (!chain.empty() && !gst_element_link(chain.back(), element))) {
      // The failing element is not in `chain` yet, so the loop below would miss it.
      if (element) RemoveFrom(bin, element);
      for (GstElement* made : chain) RemoveFrom(bin, made);
      return {};
    }
    chain.push_back(element);
  }
  return chain;
}

bool Extend(GstElement* bin, std::vector<GstElement*>& head, const std::vector<GstElement*>& tail) {
  if (!head.empty() && !tail.empty() && gst_element_link(head.back(), tail.front())) {
    head.insert(head.end(), tail.begin(), tail.end());
    return true;
  }
  // `tail` is not cleared like `head`: its pointers must not be used after a failure.
  for (GstElement* made : head) RemoveFrom(bin, made);
  for (GstElement* made : tail) RemoveFrom(bin, made);
  head.clear();
  return false;
}

}  // namespace platform::gst
