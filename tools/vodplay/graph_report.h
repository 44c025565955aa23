// A built graph as vodplay shows it: read once through the graph's own enumerators into a model, then
// written as text for people, as Graphviz DOT for a picture, or inside vodplay's JSON report.
#pragma once

#include <string>
#include <vector>

struct IGraphBuilder;

namespace vodplay {

struct GraphModel {
  struct Filter {
    std::string name;        // graph name
    std::string class_name;  // the catalogue's name of its class, else the class identifier
  };
  struct Connection {
    std::string from_filter, from_pin, to_filter, to_pin;
    std::string major, subtype;  // the connection's media type
  };
  bool exists = false;
  std::vector<Filter> filters;  // in graph order
  std::vector<Connection> connections;
};

GraphModel ReadGraph(IGraphBuilder* graph);

// Filters, then connections, one per line.
std::string GraphText(const GraphModel& graph);
// A directed graph: one node per filter (its graph name and class), one edge per connection, labelled
// with the two pins and the media type.
std::string GraphDot(const GraphModel& graph);

// A JSON string literal, quotes included.
std::string JsonString(const std::string& text);
// The "filters" and "connections" members of a JSON object, without the braces around them.
std::string GraphJsonMembers(const GraphModel& graph);

}  // namespace vodplay
