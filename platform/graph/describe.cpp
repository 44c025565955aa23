/*
 * Turns a live graph into plain strings and class ids, then answers questions from that copy
 * alone. DescribeGraph walks the manager's members twice, first for the filters and then for the
 * connections of their output pins. The lookups afterwards search the two lists from front to back
 * and never go back to the graph, so later changes to it do not show.
 */
#include "platform/graph/describe.h"

#include <algorithm>

#include "platform/graph/filter_graph_inspect.h"
#include "platform/graph/filter_graph_manager.h"

namespace platform {

namespace {

// The graph manager behind any of its interfaces; nullptr for anything else.
const FilterGraphManager* OurGraph(IUnknown* graph) {
  if (!graph) return nullptr;
  // The cast goes by the object's run-time type, so a foreign graph yields nullptr even if it
  // offers the same interfaces.
  return dynamic_cast<const FilterGraphManager*>(IdentityOf(graph));
}

// A filter outside the graph has no graph name and goes by its class text.
std::string NameInGraph(const FilterGraphManager& graph, IBaseFilter* filter) {
  const GraphMember* member = graph.MemberOf(filter);
  return member ? Narrow(member->name) : ClassTextOf(filter);
}

}  // namespace

GraphDescription DescribeGraph(IUnknown* graph) {
  GraphDescription description;
  const FilterGraphManager* manager = OurGraph(graph);
  if (!manager) return description;
  for (const GraphMember& member : manager->Members()) {
    const std::optional<CLSID> clsid = ClassIdOf(member.filter.Get());
    description.filters.push_back(
        {Narrow(member.name), clsid ? ClassText(*clsid) : "unknown", clsid.value_or(GUID_NULL)});
  }
  for (const GraphMember& member : manager->Members()) {
    for (const Ref<IPin>& pin : PinsOf(member.filter.Get())) {
      const PinFacts from = FactsOf(pin.Get());
      // Each connection is seen from both of its ends; taking it from the output side lists it
      // once.
      if (from.direction != PINDIR_OUTPUT) continue;
      const Ref<IPin> peer = PeerOf(pin.Get());
      if (!peer) continue;
      const PinFacts to = FactsOf(peer.Get());
      description.connections.push_back({Narrow(member.name), Narrow(from.name),
                                         to.filter ? NameInGraph(*manager, to.filter.Get()) : "", Narrow(to.name)});
    }
  }
  return description;
}

bool GraphDescription::HasFilter(const std::string& name) const { return FindFilter(name) != nullptr; }

bool GraphDescription::HasClass(const CLSID& clsid) const { return CountClass(clsid) > 0; }

// Filters that report no class id are stored with GUID_NULL, so asking for GUID_NULL counts those.
int GraphDescription::CountClass(const CLSID& clsid) const {
  return static_cast<int>(
      std::count_if(filters.begin(), filters.end(), [&](const FilterDescription& f) { return f.clsid == clsid; }));
}

// The result points into filters and is valid only as long as that vector is neither changed nor
// destroyed.
const FilterDescription* GraphDescription::FindFilter(const std::string& name) const {
  const auto found =
      std::find_if(filters.begin(), filters.end(), [&](const FilterDescription& f) { return f.name == name; });
  return found == filters.end() ? nullptr : &*found;
}

// Direction matters: a connection asked for from input to output is not found.
bool GraphDescription::HasConnection(const std::string& from_filter, const std::string& from_pin,
                                     const std::string& to_filter, const std::string& to_pin) const {
  return std::any_of(connections.begin(), connections.end(), [&](const ConnectionDescription& c) {
    return c.from_filter == from_filter && c.from_pin == from_pin && c.to_filter == to_filter && c.to_pin == to_pin;
  });
}

// Works from either end: with "A"."Out" joined to "B"."In", asking for A and Out gives "B.In", and
// asking for B and In gives "A.Out".
std::string GraphDescription::PeerOf(const std::string& filter, const std::string& pin) const {
  for (const ConnectionDescription& c : connections) {
    if (c.from_filter == filter && c.from_pin == pin) return c.to_filter + "." + c.to_pin;
    if (c.to_filter == filter && c.to_pin == pin) return c.from_filter + "." + c.from_pin;
  }
  return "";
}

std::string GraphDescription::Text() const {
  std::string text;
  for (const FilterDescription& f : filters) text += "\"" + f.name + "\" " + f.class_name + "\n";
  for (const ConnectionDescription& c : connections)
    text += "\"" + c.from_filter + "\".\"" + c.from_pin + "\" -> \"" + c.to_filter + "\".\"" + c.to_pin + "\"\n";
  return text;
}

}  // namespace platform
