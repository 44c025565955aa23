// vodplay's pictures and reports of a graph keep what a name holds: quotes, backslashes and control
// characters in a filter's or a pin's name are escaped, so the DOT and JSON stay well formed.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vodplay_test
