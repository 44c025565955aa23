/*
 * Registers an element type once and makes instances whose one pad throws away what reaches it. On
 * activation the pad asks its peer about scheduling and picks a mode, which GStreamer then
 * confirms through ActivateMode. In push mode buffers and events arrive at Chain and Event; in
 * pull mode nothing requests bytes.
 */
#include "platform/gst/played_elsewhere.h"

namespace platform::gst {

namespace {

struct PlayedElsewhere {
  GstElement element;
};

struct PlayedElsewhereClass {
  GstElementClass parent_class;
};

G_DEFINE_TYPE(PlayedElsewhere, played_elsewhere, GST_TYPE_ELEMENT)

GstStaticPadTemplate kSinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

gboolean Activate(GstPad* pad, GstObject*) {
  GstQuery* query = gst_query_new_scheduling();
  // An unlinked pad has no peer to answer, so the query fails and push mode is taken.
  const bool pull = gst_pad_peer_query(pad, query) && gst_query_has_scheduling_mode(query, GST_PAD_MODE_PULL);
  gst_query_unref(query);
  return gst_pad_activate_mode(pad, pull ? GST_PAD_MODE_PULL : GST_PAD_MODE_PUSH, TRUE);
}

// Nothing to start or stop in either mode: no task, no pulls.
gboolean ActivateMode(GstPad*, GstObject*, GstPadMode, gboolean) { return TRUE; }

GstFlowReturn Chain(GstPad*, GstObject*, GstBuffer* buffer) {
  // The chain function owns the buffer and must release it whatever flow it returns.
  gst_buffer_unref(buffer);
  return GST_FLOW_EOS;
}

gboolean Event(GstPad*, GstObject*, GstEvent* event) {
  // Events are owned here too; TRUE tells upstream they were handled.
  gst_event_unref(event);
  return TRUE;
}

void played_elsewhere_class_init(PlayedElsewhereClass* klass) {
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &kSinkTemplate);
  gst_element_class_set_static_metadata(element, "Played elsewhere", "Generic",
                                        "Takes a file's bytes that a media process reads instead", "vodengine");
}

void played_elsewhere_init(PlayedElsewhere* self) {
  GstPad* sink = gst_pad_new_from_static_template(&kSinkTemplate, "sink");
  gst_pad_set_activate_function(sink, Activate);
  gst_pad_set_activatemode_function(sink, ActivateMode);
  gst_pad_set_chain_function(sink, Chain);
  gst_pad_set_event_function(sink, Event);
  gst_element_add_pad(GST_ELEMENT(self), sink);
}

}  // namespace

GstElement* MakePlayedElsewhere() {
  // Registered without a plugin: the element lives in this process only, and no registry file keeps it.
  static const bool registered =
      gst_element_register(nullptr, kPlayedElsewhereFactory, GST_RANK_NONE, played_elsewhere_get_type());
  // The static is set once, so after a failed registration each later call returns nullptr without
  // trying again.
  return registered ? gst_element_factory_make(kPlayedElsewhereFactory, nullptr) : nullptr;
}

}  // namespace platform::gst
