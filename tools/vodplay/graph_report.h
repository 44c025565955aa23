// A built graph as vodplay shows it: read once through the graph's own enumerators into a model, then
// written as text for people, as Graphviz DOT for a picture, or inside vodplay's JSON report.
#pragma once

#include <string>
#include <vector>

#include "platform.h"

namespace vodplay {

struct GraphModel {
  struct Filter {
    std::string name;        // graph name
    std::string class_name;  // the catalogue's name of its class, else the class identifier
    std::vector<std::string> inputs;  // its input pins, in the filter's order
  };
  struct Connection {
    std::string from_filter, from_pin, to_filter, to_pin;
    std::string major, subtype;  // the connection's media type
    std::string coding;          // the subtype as people name it, where the installation knows it
  };
  bool exists = false;
  std::vector<Filter> filters;  // in graph order
  std::vector<Connection> connections;
};

// The name of a coding by its subtype, "" where it is not known.
using CodingNamer = std::string (*)(const GUID& subtype);
GraphModel ReadGraph(IGraphBuilder* graph, CodingNamer coding_name = nullptr);

// Whether decoded sound or picture flows anywhere in the graph. A recipe that goes on past a failed step
// can answer 0 for a graph whose source leads nowhere: then no connection carries audio or video.
bool CarriesMedia(const GraphModel& graph);

// An engine track code and the file's stream behind it. With two or more tracks the recipes feed the
// track switcher in an order of their own (the MPEG and Matroska recipes reversed: code 0 is the file's
// last audio stream), so the stream is found by following the switcher's input back to the
// demultiplexer's output pin, which names the stream as the file numbers it ("Audio 3").
struct TrackSource {
  int code;
  std::string stream;  // the demultiplexer's output pin
  std::string coding;  // the coding, else the subtype's identifier
};
// In code order; empty for a graph without a track switcher, where the codes are channels.
std::vector<TrackSource> TrackSources(const GraphModel& graph);
// "code 0 = Audio 3 (MPEG-1 audio), code 1 = ..."
std::string TrackSourcesText(const std::vector<TrackSource>& tracks);

// Filters, then connections, one per line.
std::string GraphText(const GraphModel& graph);
// A directed graph: one node per filter (its graph name and class), one edge per connection, labelled
// with the two pins and the media type.
std::string GraphDot(const GraphModel& graph);

// A JSON string literal, quotes included.
std::string JsonString(const std::string& text);
// The "filters" and "connections" members of a JSON object, without the braces around them.
std::string GraphJsonMembers(const GraphModel& graph);
// The "track_codes" member: [{"code": 0, "stream": "Audio 3", "coding": "..."}, ...].
std::string TrackJsonMember(const std::vector<TrackSource>& tracks);

}  // namespace vodplay
