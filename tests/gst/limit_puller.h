// A file read through the byte limit as a demultiplexer reads it: a sink pad of the test's own pulls from
// the element's source pad.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gst/byte_limit.h"

namespace gsttest {

// Stands in for a demultiplexer without being an element: the sink pad belongs to no bin, so this
// class activates, unlinks and releases it itself. Check Ready() before pulling, because a failed
// set-up leaves puller_ null or unlinked.
class LimitPuller {
 public:
  LimitPuller(const std::string& path, const platform::gst::ShownBytes& shown) {
    gst_init(nullptr, nullptr);
    pipeline_ = gst_pipeline_new(nullptr);
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* limit = platform::gst::MakeByteLimit();
    if (!source || !limit) return;
    g_object_set(source, "location", path.c_str(), nullptr);
    platform::gst::SetShownBytes(limit, shown);
    gst_bin_add_many(GST_BIN(pipeline_), source, limit, nullptr);
    puller_ = gst_pad_new("puller", GST_PAD_SINK);
    src_ = gst_element_get_static_pad(limit, "src");
    // The order matters: each step runs only if the one before succeeded, and the pads must be
    // linked before pull mode is activated, since that activation reaches through the link to the
    // peer.
    ready_ = gst_element_link(source, limit) && gst_pad_link(src_, puller_) == GST_PAD_LINK_OK &&
             gst_element_set_state(pipeline_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
             gst_pad_activate_mode(puller_, GST_PAD_MODE_PULL, TRUE);
  }
  ~LimitPuller() {
    // The pipeline's state change does not reach this pad, so it is deactivated by hand first.
    if (puller_) gst_pad_activate_mode(puller_, GST_PAD_MODE_PULL, FALSE);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    if (src_ && puller_) gst_pad_unlink(src_, puller_);
    if (src_) gst_object_unref(src_);
    if (puller_) gst_object_unref(puller_);
    gst_object_unref(pipeline_);
  }
  LimitPuller(const LimitPuller&) = delete;
  LimitPuller& operator=(const LimitPuller&) = delete;

  bool Ready() const { return ready_; }

  // What a pull of `length` bytes from `offset` gives, and its bytes.
  GstFlowReturn Pull(guint64 offset, guint length, std::vector<std::uint8_t>& bytes) {
    GstBuffer* buffer = nullptr;
    const GstFlowReturn flow = gst_pad_pull_range(puller_, offset, length, &buffer);
    // Sized by what arrived, not by what was asked: if 100 bytes are asked for and the buffer
    // holds 40, bytes has 40. Without a buffer it is emptied, so nothing stays from an earlier
    // pull.
    bytes.assign(buffer ? gst_buffer_get_size(buffer) : 0, 0);
    if (buffer) {
      gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
      gst_buffer_unref(buffer);
    }
    return flow;
  }

  // Asks the pad linked to the puller, so the length is the one a demultiplexer downstream would
  // be told.
  bool DurationInBytes(gint64& bytes) { return gst_pad_peer_query_duration(puller_, GST_FORMAT_BYTES, &bytes); }

 private:
  GstElement* pipeline_ = nullptr;
  GstPad* puller_ = nullptr;
  GstPad* src_ = nullptr;
  bool ready_ = false;
};

}  // namespace gsttest
