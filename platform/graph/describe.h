// A snapshot of a graph built by our graph manager: filters in graph order with their names and
// classes, and the connections between their pins. Tests and vodplay --info read graphs through it.
#pragma once

#include <string>
#include <vector>

#include "platform/com/interfaces.h"

namespace platform {

struct FilterDescription {
  std::string name;        // graph name (generated when the filter was added without one)
  std::string class_name;  // the registered class's name, or its GUID in registry form
  CLSID clsid;
};

struct ConnectionDescription {
  std::string from_filter, from_pin;  // output side
  std::string to_filter, to_pin;      // input side
};

struct GraphDescription {
  std::vector<FilterDescription> filters;
  std::vector<ConnectionDescription> connections;

  bool HasFilter(const std::string& name) const;
  bool HasClass(const CLSID& clsid) const;
  int CountClass(const CLSID& clsid) const;
  const FilterDescription* FindFilter(const std::string& name) const;
  bool HasConnection(const std::string& from_filter, const std::string& from_pin, const std::string& to_filter,
                     const std::string& to_pin) const;
  // The filter and pin connected to the named pin, as "filter.pin", or "" when it is not connected.
  std::string PeerOf(const std::string& filter, const std::string& pin) const;
  // Every filter, then every connection, one per line, for people.
  std::string Text() const;
};

// Describes a graph made by our filter graph manager; empty for a null pointer or a foreign graph.
GraphDescription DescribeGraph(IUnknown* graph);

}  // namespace platform
