// Where a graph's positions count from: the media's first time stamp, as the first preroll shows it. The
// engine's thread reads the pipeline's bus only when the host asks something, which may be long after the
// pipeline went on to play; the origin must still be where the media starts, or every seek lands late by
// what played meanwhile.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/graph/filter_graph_members.h"
#include "platform/gst/pipeline_playback.h"
#include "playback_fixture.h"

namespace gsttest {
namespace {

struct StartCase {
  const char* file;
  const char* demultiplexer;
  gint64 first_stamp_ns;
};

// A program stream's stamps start where its clock did; an AVI's at zero.
const StartCase kStarts[] = {
    {"one_track.mpg", "mpegpsdemux", 540 * GST_MSECOND},
    {"halves.avi", "avidemux", 0},
};

class PipelineOrigin : public Playback, public testing::WithParamInterface<StartCase> {};

TEST_P(PipelineOrigin, IsTheMediasFirstStampHoweverLateTheBusIsRead) {
  constexpr gint64 kPlayedFirst = 200 * GST_MSECOND;
  const platform::GraphMembers no_filters;
  platform::gst::PipelinePlayback playback(no_filters);
  const std::string sound = "filesrc location=\"" + Media(GetParam().file) + "\" ! " + GetParam().demultiplexer +
                            " ! audio/mpeg ! fakesink sync=true";
  GstElement* bin = gst_parse_bin_from_description(sound.c_str(), FALSE, nullptr);
  ASSERT_NE(bin, nullptr);
  playback.Add(bin);
  playback.Enter(State_Running);

  // The pipeline plays on its own while nobody asks the playback anything.
  GstElement* pipeline = GST_ELEMENT(gst_element_get_parent(bin));
  ASSERT_NE(pipeline, nullptr);
  const auto give_up = Clock::now() + std::chrono::seconds(5);
  gint64 position = 0;
  while (Clock::now() < give_up && !(gst_element_query_position(pipeline, GST_FORMAT_TIME, &position) &&
                                     position > GetParam().first_stamp_ns + kPlayedFirst))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  gst_object_unref(pipeline);
  ASSERT_GT(position, GetParam().first_stamp_ns + kPlayedFirst) << "the pipeline never played";

  playback.Progress();  // the bus is read now
  EXPECT_EQ(playback.Origin(), GetParam().first_stamp_ns / 100);
  playback.Dismantle();
}

INSTANTIATE_TEST_SUITE_P(Starts, PipelineOrigin, testing::ValuesIn(kStarts),
                         [](const testing::TestParamInfo<StartCase>& info) { return TestNameOf(info.param.file); });

}  // namespace
}  // namespace gsttest
