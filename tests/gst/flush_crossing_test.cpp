// A stream from a media process to the host, both ends in this process on a socket pair as the engine joins
// them: a buffer that the host's sink lets go as flushed once the flush is over (as one held through a seek
// does when the seek's stop came meanwhile) does not stop the stream, and a segment that the host's end
// refuses because the host's pipeline stopped fails nothing in the media process.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/gst/flush_crossing.h"

namespace gsttest {
namespace {

using Clock = std::chrono::steady_clock;

// Armed, the host's sink answers its next buffer as flushed.
GstPadProbeReturn RefuseOnceAsFlushed(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto& armed = *static_cast<std::atomic<bool>*>(data);
  if (!armed.exchange(false)) return GST_PAD_PROBE_OK;
  gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
  GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_FLUSHING;
  return GST_PAD_PROBE_HANDLED;
}

GstPadProbeReturn Count(GstPad*, GstPadProbeInfo*, gpointer buffers) {
  ++*static_cast<std::atomic<int>*>(buffers);
  return GST_PAD_PROBE_OK;
}

// Armed, the media process's stream holds its next segment back, so that the host's pipeline stops first.
struct Holdback {
  std::atomic<bool> armed{false};
  std::atomic<bool> sent{false};
};

GstPadProbeReturn HoldSegmentBack(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto& holdback = *static_cast<Holdback*>(data);
  if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_SEGMENT || !holdback.armed.exchange(false))
    return GST_PAD_PROBE_OK;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  holdback.sent = true;
  return GST_PAD_PROBE_OK;
}

class FlushCrossing : public testing::Test {
 protected:
  static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
    // The media process's side: a tone (10 ms buffers) and a queue on a thread of its own, as each stream's.
    media_ = gst_parse_launch(
        "audiotestsrc is-live=false samplesperbuffer=441 ! queue name=queue ! ipcpipelinesink name=out", nullptr);
    host_ = gst_parse_launch("ipcpipelinesrc name=in ! fakesink name=sink sync=true", nullptr);
    ASSERT_TRUE(media_ && host_);
    GstElement* out = gst_bin_get_by_name(GST_BIN(media_), "out");
    GstElement* in = gst_bin_get_by_name(GST_BIN(host_), "in");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(host_), "sink");
    GstElement* queue = gst_bin_get_by_name(GST_BIN(media_), "queue");
    g_object_set(out, "fdin", ends_[0], "fdout", ends_[0], nullptr);
    g_object_set(in, "fdin", ends_[1], "fdout", ends_[1], nullptr);
    GstPad* to_host = gst_element_get_static_pad(out, "sink");
    GstPad* from_media = gst_element_get_static_pad(in, "src");
    GstPad* taken = gst_element_get_static_pad(sink, "sink");
    GstPad* queued = gst_element_get_static_pad(queue, "src");
    platform::gst::CrossFromTheMediaProcess(to_host);
    platform::gst::CrossIntoTheHost(from_media);
    gst_pad_add_probe(taken, GST_PAD_PROBE_TYPE_BUFFER, Count, &buffers_, nullptr);
    gst_pad_add_probe(taken, GST_PAD_PROBE_TYPE_BUFFER, RefuseOnceAsFlushed, &refuse_, nullptr);
    gst_pad_add_probe(queued, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, HoldSegmentBack, &holdback_, nullptr);
    for (GstPad* pad : {to_host, from_media, taken, queued}) gst_object_unref(pad);
    for (GstElement* element : {out, in, sink, queue}) gst_object_unref(element);
  }

  void TearDown() override {
    // The media side first: it asks the host's side to take each of its states.
    for (GstElement* pipeline : {media_, host_}) {
      if (!pipeline) continue;
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(pipeline);
    }
    close(ends_[0]);
    close(ends_[1]);
  }

  void Play() {
    ASSERT_NE(gst_element_set_state(host_, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_NE(gst_element_set_state(media_, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(Until([&] { return buffers_ > 5; }));
  }

  static bool Until(const auto& done, std::chrono::milliseconds bound = std::chrono::milliseconds(3000)) {
    const auto until = Clock::now() + bound;
    while (!done()) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // The first error either side posted, or "".
  std::string Error() const {
    for (GstElement* pipeline : {media_, host_}) {
      GstBus* bus = gst_element_get_bus(pipeline);
      GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
      gst_object_unref(bus);
      if (!message) continue;
      GError* failure = nullptr;
      gst_message_parse_error(message, &failure, nullptr);
      std::string text = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " + failure->message;
      g_error_free(failure);
      gst_message_unref(message);
      return text;
    }
    return "";
  }

  int ends_[2] = {-1, -1};
  GstElement* media_ = nullptr;
  GstElement* host_ = nullptr;
  std::atomic<int> buffers_{0};
  std::atomic<bool> refuse_{false};
  Holdback holdback_;
};

TEST_F(FlushCrossing, ABufferTheHostLetsGoAsFlushedAfterTheFlushDoesNotStopTheStream) {
  Play();
  refuse_ = true;
  ASSERT_TRUE(Until([&] { return !refuse_; }));
  const int refused_at = buffers_;
  EXPECT_TRUE(Until([&] { return buffers_ > refused_at + 20; })) << "the host's stream stopped";
  EXPECT_EQ(Error(), "");
}

TEST_F(FlushCrossing, ASegmentRefusedByTheStoppedHostFailsNothingInTheMediaProcess) {
  Play();
  holdback_.armed = true;
  ASSERT_TRUE(gst_element_seek_simple(host_, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0));
  ASSERT_NE(gst_element_set_state(host_, GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
  ASSERT_TRUE(Until([&] { return holdback_.sent.load(); }));
  // A stream that failed says so on the bus at once.
  GstBus* bus = gst_element_get_bus(media_);
  GstMessage* failure = gst_bus_timed_pop_filtered(bus, 500 * GST_MSECOND, GST_MESSAGE_ERROR);
  gst_object_unref(bus);
  EXPECT_EQ(failure, nullptr) << GST_OBJECT_NAME(GST_MESSAGE_SRC(failure));
  if (failure) gst_message_unref(failure);
}

}  // namespace
}  // namespace gsttest
