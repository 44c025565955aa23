// The element that shows a demultiplexer a file's first bytes only, with repairs laid over them: pulled,
// it gives no byte past its limit and says the input ends there; pushed, it cuts what lies beyond. Either
// way a repair shows wherever the bytes it covers are read, also across the buffers' boundaries.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "limit_puller.h"
#include "platform/gst/byte_limit.h"

namespace gsttest {
namespace {

constexpr guint64 kLimit = 5000;
// Across the end of the first 4096-byte buffer.
const platform::gst::BytePatch kPatch{4090, std::vector<std::uint8_t>(12, 0xAB)};
const platform::gst::ShownBytes kShown{kLimit, {kPatch}, {}};

std::string File() { return std::string(VOD_MEDIA_DIR) + "/real/two_tracks.vob"; }

// The file's first kLimit bytes as the element is to show them.
std::vector<std::uint8_t> Expected() {
  std::ifstream file(File(), std::ios::binary);
  std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
  bytes.resize(kLimit);
  std::copy(kPatch.bytes.begin(), kPatch.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(kPatch.offset));
  return bytes;
}

std::vector<std::uint8_t> BytesOf(GstBuffer* buffer) {
  std::vector<std::uint8_t> bytes(gst_buffer_get_size(buffer));
  gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
  return bytes;
}

class ByteLimit : public testing::Test {
 protected:
  static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

TEST_F(ByteLimit, PulledGivesNoBytePastTheLimitAndEndsThere) {
  LimitPuller puller(File(), kShown);
  ASSERT_TRUE(puller.Ready());
  struct Pull {
    guint64 offset;
    guint length;
    GstFlowReturn flow;
    gsize got;
  };
  const std::vector<std::uint8_t> expected = Expected();
  for (const Pull& pull : {Pull{0, 4096, GST_FLOW_OK, 4096}, Pull{4096, 100, GST_FLOW_OK, 100},
                           Pull{4000, 200, GST_FLOW_OK, 200}, Pull{kLimit - 10, 4096, GST_FLOW_OK, 10},
                           Pull{kLimit, 4096, GST_FLOW_EOS, 0}, Pull{kLimit + 100000, 16, GST_FLOW_EOS, 0}}) {
    SCOPED_TRACE(std::to_string(pull.offset) + "+" + std::to_string(pull.length));
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(puller.Pull(pull.offset, pull.length, bytes), pull.flow);
    ASSERT_EQ(bytes.size(), pull.got);
    const auto from = expected.begin() + static_cast<std::ptrdiff_t>(pull.offset);
    if (pull.got > 0) {
      EXPECT_EQ(bytes, std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(pull.got)));
    }
  }
  gint64 bytes = 0;
  EXPECT_TRUE(puller.DurationInBytes(bytes));
  EXPECT_EQ(bytes, static_cast<gint64>(kLimit));
}

TEST_F(ByteLimit, PushedCutsWhatLiesBeyondTheLimit) {
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* source = gst_element_factory_make("filesrc", nullptr);
  GstElement* queue = gst_element_factory_make("queue", nullptr);
  GstElement* limit = platform::gst::MakeByteLimit();
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  ASSERT_TRUE(source && queue && limit && sink);
  g_object_set(source, "location", File().c_str(), "blocksize", 4096, nullptr);
  g_object_set(sink, "sync", FALSE, nullptr);
  platform::gst::SetShownBytes(limit, kShown);
  gst_bin_add_many(GST_BIN(pipeline), source, queue, limit, sink, nullptr);
  ASSERT_TRUE(gst_element_link_many(source, queue, limit, sink, nullptr));
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  std::vector<std::uint8_t> received;
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND)) {
    const std::vector<std::uint8_t> bytes = BytesOf(gst_sample_get_buffer(sample));
    received.insert(received.end(), bytes.begin(), bytes.end());
    gst_sample_unref(sample);
  }
  EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(sink)));
  EXPECT_EQ(received, Expected());
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

}  // namespace
}  // namespace gsttest
