// The position asked of a pipeline's sinks themselves answers what the pipeline would, the furthest any
// sink has got, also after a sink comes into a bin that is in the pipeline already.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/gst/sink_positions.h"

namespace gsttest {
namespace {

constexpr gint64 kBufferNs = 10 * GST_MSECOND;  // 441 samples at 44.1 kHz

class SinkPositions : public testing::Test {
 protected:
  static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

  void SetUp() override { pipeline_ = gst_pipeline_new(nullptr); }
  void TearDown() override {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }

  // A bin with a tone of `buffers` buffers into a sink that takes them as fast as they come, so that the
  // sink ends at `buffers` times kBufferNs.
  static GstElement* Branch(int buffers) {
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* tone = gst_element_factory_make("audiotestsrc", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(tone, "num-buffers", buffers, "samplesperbuffer", 441, nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(bin), tone, sink, nullptr);
    gst_element_link(tone, sink);
    return bin;
  }

  gint64 PipelinesOwn() const {
    gint64 ns = -1;
    gst_element_query_position(pipeline_, GST_FORMAT_TIME, &ns);
    return ns;
  }

  // Asks until `positions` tells `ns`, within a bound.
  static bool Reaches(platform::gst::SinkPositions& positions, gint64 ns) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (positions.Position().value_or(-1) != ns) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  GstElement* pipeline_ = nullptr;
};

TEST_F(SinkPositions, TellsTheFurthestSinkAsThePipelineDoesAsSinksComeAndGo) {
  platform::gst::SinkPositions positions(pipeline_);
  GstElement* outer = gst_bin_new(nullptr);
  GstElement* short_branch = Branch(10);
  gst_bin_add(GST_BIN(outer), short_branch);
  gst_bin_add(GST_BIN(pipeline_), outer);
  ASSERT_NE(gst_element_set_state(pipeline_, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  ASSERT_TRUE(Reaches(positions, 10 * kBufferNs)) << positions.Position().value_or(-1);
  EXPECT_EQ(PipelinesOwn(), 10 * kBufferNs);

  // Into the bin already asked: the new sink is found.
  GstElement* long_branch = Branch(30);
  gst_bin_add(GST_BIN(outer), long_branch);
  gst_element_sync_state_with_parent(long_branch);
  ASSERT_TRUE(Reaches(positions, 30 * kBufferNs)) << positions.Position().value_or(-1);
  EXPECT_EQ(PipelinesOwn(), 30 * kBufferNs);

  // Gone again: the sink that stays tells the position.
  gst_object_ref(long_branch);
  gst_bin_remove(GST_BIN(outer), long_branch);
  gst_element_set_state(long_branch, GST_STATE_NULL);
  gst_object_unref(long_branch);
  EXPECT_EQ(positions.Position().value_or(-1), 10 * kBufferNs);
  EXPECT_EQ(PipelinesOwn(), 10 * kBufferNs);
}

}  // namespace
}  // namespace gsttest
