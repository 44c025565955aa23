#include "platform/gst/sink_positions.h"

#include <algorithm>

namespace platform::gst {

namespace {

// The sinks among `bin`'s children, and within the children that are bins holding sinks, added to `sinks`.
void CollectSinks(GstBin* bin, std::vector<GstElement*>& sinks) {
  std::vector<GstElement*> found;  // this bin's: a change to its children while they are walked starts again
  GstIterator* children = gst_bin_iterate_sinks(bin);
  GValue item = G_VALUE_INIT;
  GstIteratorResult result;
  while ((result = gst_iterator_next(children, &item)) != GST_ITERATOR_DONE && result != GST_ITERATOR_ERROR) {
    if (result == GST_ITERATOR_RESYNC) {
      for (GstElement* sink : found) gst_object_unref(sink);
      found.clear();
      gst_iterator_resync(children);
      continue;
    }
    auto* element = GST_ELEMENT(g_value_get_object(&item));
    if (GST_IS_BIN(element))
      CollectSinks(GST_BIN(element), found);
    else
      found.push_back(GST_ELEMENT(gst_object_ref(element)));
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(children);
  sinks.insert(sinks.end(), found.begin(), found.end());
}

}  // namespace

SinkPositions::SinkPositions(GstElement* pipeline)
    : pipeline_(GST_ELEMENT(gst_object_ref(pipeline))), query_(gst_query_new_position(GST_FORMAT_TIME)) {
  added_ = g_signal_connect(pipeline_, "deep-element-added", G_CALLBACK(OnMembersChanged), this);
  removed_ = g_signal_connect(pipeline_, "deep-element-removed", G_CALLBACK(OnMembersChanged), this);
}

SinkPositions::~SinkPositions() {
  g_signal_handler_disconnect(pipeline_, added_);
  g_signal_handler_disconnect(pipeline_, removed_);
  Release();
  gst_query_unref(query_);
  gst_object_unref(pipeline_);
}

// On whichever thread changed the pipeline.
void SinkPositions::OnMembersChanged(GstBin*, GstBin*, GstElement*, gpointer self) {
  static_cast<SinkPositions*>(self)->stale_.store(true);
}

void SinkPositions::Release() {
  for (GstElement* sink : sinks_) gst_object_unref(sink);
  sinks_.clear();
}

void SinkPositions::FindSinks() {
  Release();
  CollectSinks(GST_BIN(pipeline_), sinks_);
}

std::optional<gint64> SinkPositions::Position() {
  // Cleared before the search, so that a change during it is seen at the next call.
  if (stale_.exchange(false)) FindSinks();
  std::optional<gint64> furthest;
  for (GstElement* sink : sinks_) {
    gst_query_set_position(query_, GST_FORMAT_TIME, -1);
    gint64 ns = -1;
    if (!gst_element_query(sink, query_)) continue;
    gst_query_parse_position(query_, nullptr, &ns);
    if (ns >= 0) furthest = std::max(furthest.value_or(ns), ns);
  }
  if (furthest) return furthest;
  gint64 ns = 0;
  if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &ns)) return ns;
  return std::nullopt;
}

}  // namespace platform::gst
