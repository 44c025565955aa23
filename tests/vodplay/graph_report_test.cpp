// vodplay's pictures and reports of a graph keep what a name holds: quotes, backslashes and control
// characters in a filter's or a pin's name are escaped, so the DOT and JSON stay well formed. The track
// codes are read back from the graph to the file's streams, whatever shape the graph has.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "graph_report.h"

namespace vodplay_test {
namespace {

TEST(GraphReport, NamesWithQuotesBackslashesAndControlsAreEscaped) {
  EXPECT_EQ(vodplay::JsonString("plain"), "\"plain\"");
  EXPECT_EQ(vodplay::JsonString("a\"b\\c\nd"), "\"a\\\"b\\\\c\\u000ad\"");
  vodplay::GraphModel graph;
  graph.exists = true;
  graph.filters = {{"Src \"0\"", "Class\\1", {}}, {"Sink", "Renderer", {"In"}}};
  graph.connections = {{"Src \"0\"", "Out", "Sink", "In", "Audio", "{X}", ""}};
  const std::string dot = vodplay::GraphDot(graph);
  EXPECT_NE(dot.find("f0 [label=\"Src \\\"0\\\"\\nClass\\\\1\"]"), std::string::npos) << dot;
  EXPECT_NE(dot.find("f0 -> f1 [label=\"Out -> In\\nAudio {X}\"]"), std::string::npos) << dot;
  EXPECT_EQ(vodplay::GraphJsonMembers(graph),
            "\"filters\": [{\"name\": \"Src \\\"0\\\"\", \"class\": \"Class\\\\1\"}, {\"name\": \"Sink\", \"class\": "
            "\"Renderer\"}], \"connections\": [{\"from_filter\": \"Src \\\"0\\\"\", \"from_pin\": \"Out\", "
            "\"to_filter\": \"Sink\", \"to_pin\": \"In\", \"major\": \"Audio\", \"subtype\": \"{X}\"}]");
}

using vodplay::GraphModel;

// A program stream's graph: the demultiplexer's audio pins, each through a decoder, into the switcher.
GraphModel TracksGraph(std::vector<std::pair<std::string, std::string>> pins_by_input) {
  GraphModel graph;
  graph.exists = true;
  graph.filters = {{"Demux", "MainConceptDemux", {"Input"}}, {"Track Switcher", "StreamSwitcher", {}}};
  graph.connections = {{"Source", "Output", "Demux", "Input", "Stream", "{S}", ""}};
  for (std::size_t i = 0; i < pins_by_input.size(); ++i) {
    const std::string decoder = "Decoder " + std::to_string(i);
    const std::string input = "Input " + std::to_string(i + 1);
    graph.filters[1].inputs.push_back(input);
    graph.filters.push_back({decoder, "AudioDecoderFilter", {"In"}});
    graph.connections.push_back({"Demux", pins_by_input[i].first, decoder, "In", "Audio", "{A}", pins_by_input[i].second});
    graph.connections.push_back({decoder, "Out", "Track Switcher", input, "Audio", "{PCM}", "PCM"});
  }
  return graph;
}

TEST(GraphReport, TrackCodesLeadBackToTheFilesStreams) {
  const GraphModel reversed = TracksGraph({{"Audio 3", "AC-3"}, {"Audio 2", ""}, {"Audio 1", "DTS"}});
  const auto tracks = vodplay::TrackSources(reversed);
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(vodplay::TrackSourcesText(tracks), "code 0 = Audio 3 (AC-3), code 1 = Audio 2 ({A}), code 2 = Audio 1 (DTS)")
      << "a coding the installation does not name shows as its identifier";
  EXPECT_EQ(vodplay::TrackJsonMember({tracks[0]}),
            "\"track_codes\": [{\"code\": 0, \"stream\": \"Audio 3\", \"coding\": \"AC-3\"}]");

  // An input left unconnected keeps its code: the codes after it stay where the engine has them.
  GraphModel gap = TracksGraph({{"Audio 2", "AC-3"}, {"Audio 1", "AC-3"}});
  gap.filters[1].inputs.insert(gap.filters[1].inputs.begin(), "Spare");
  const auto after_gap = vodplay::TrackSources(gap);
  ASSERT_EQ(after_gap.size(), 2u);
  EXPECT_EQ(after_gap[0].code, 1);
  EXPECT_EQ(after_gap[0].stream, "Audio 2");

  // A single track has no switcher: its codes are channels, and there is nothing to list.
  GraphModel single = TracksGraph({{"Audio 1", "AC-3"}});
  single.filters[1].class_name = "ChannelSelector";
  EXPECT_TRUE(vodplay::TrackSources(single).empty());

  // A decoder that feeds itself never reaches a stream of the file; reading the graph still ends.
  GraphModel looped = TracksGraph({{"Audio 1", "AC-3"}});
  looped.connections.erase(looped.connections.begin() + 1);
  looped.connections.push_back({"Decoder 0", "Out", "Decoder 0", "In", "Audio", "{PCM}", ""});
  EXPECT_TRUE(vodplay::TrackSources(looped).empty());
}

TEST(GraphReport, OnlyDecodedSoundOrPictureCountsAsPlaying) {
  GraphModel graph;
  graph.exists = true;
  EXPECT_FALSE(vodplay::CarriesMedia(graph)) << "no connection at all";
  graph.connections = {{"Source", "Output", "Splitter", "Input", "Stream", "{S}", ""}};
  EXPECT_FALSE(vodplay::CarriesMedia(graph)) << "the file's bytes reach the splitter, and nothing leaves it";
  graph.connections.push_back({"Splitter", "Audio", "Decoder", "In", "Audio", "{A}", ""});
  EXPECT_TRUE(vodplay::CarriesMedia(graph));
}

}  // namespace
}  // namespace vodplay_test
