/*
 * Copies a live filter graph into a GraphModel of plain strings, then answers questions and writes
 * reports from that copy alone. ReadGraph does all the COM work through the small helpers above
 * it; the text, DOT and JSON writers and the track search never touch the graph. Connections refer
 * to filters and pins by name, not by pointer, so following a path means matching those names.
 * Failed queries mostly leave "?" in the model instead of ending the read.
 */
#include "graph_report.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "com_ptr.h"
#include "graph/catalogue.h"
#include "os/os.h"

namespace vodplay {

namespace {

std::string FilterName(IBaseFilter* filter) {
  FILTER_INFO info{};
  if (filter->QueryFilterInfo(&info) != S_OK) return "?";
  // QueryFilterInfo hands out a counted reference to the graph; without this release each call
  // would keep the graph alive.
  if (info.pGraph) info.pGraph->Release();
  return vod::os::WideToAnsi(info.achName);
}

std::string PinName(IPin* pin) {
  PIN_INFO info{};
  if (pin->QueryPinInfo(&info) != S_OK) return "?";
  // As with the graph above, QueryPinInfo adds a reference to the owning filter that the caller
  // has to give back.
  if (info.pFilter) info.pFilter->Release();
  return vod::os::WideToAnsi(info.achName);
}

// Declared ahead because ClassText falls back on it for classes the catalogue does not name.
std::string IdentifierText(const GUID& guid);

std::string ClassText(IBaseFilter* filter) {
  CLSID clsid{};
  if (filter->GetClassID(&clsid) != S_OK) return "?";
  if (const char* role = vod::ClassRoleName(clsid)) return role;
  return IdentifierText(clsid);
}

// A failed enumeration gives an empty list, which callers cannot tell from a graph without
// filters.
std::vector<vod::ComPtr<IBaseFilter>> Filters(IGraphBuilder* graph) {
  std::vector<vod::ComPtr<IBaseFilter>> filters;
  vod::ComPtr<IEnumFilters> each;
  if (graph->EnumFilters(each.Put()) != S_OK) return filters;
  vod::ComPtr<IBaseFilter> filter;
  while (each->Next(1, filter.Put(), nullptr) == S_OK) filters.push_back(filter);
  return filters;
}

std::vector<vod::ComPtr<IPin>> Pins(IBaseFilter* filter) {
  std::vector<vod::ComPtr<IPin>> pins;
  vod::ComPtr<IEnumPins> each;
  if (filter->EnumPins(each.Put()) != S_OK) return pins;
  vod::ComPtr<IPin> pin;
  while (each->Next(1, pin.Put(), nullptr) == S_OK) pins.push_back(pin);
  return pins;
}


// The published major types by name; anything else by its identifier.
std::string IdentifierText(const GUID& guid) {
  // The text takes 38 characters, 32 digits with four dashes and two braces, and the terminator
  // makes 39.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

// CarriesMedia compares against these exact words, so a change of spelling here has to be made
// there too.
std::string MajorText(const GUID& major) {
  if (IsEqualGUID(major, MEDIATYPE_Video)) return "Video";
  if (IsEqualGUID(major, MEDIATYPE_Audio)) return "Audio";
  if (IsEqualGUID(major, MEDIATYPE_Stream)) return "Stream";
  return IdentifierText(major);
}

// Quotes and backslashes escaped, for a quoted string of DOT or JSON.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += code;
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

GraphModel ReadGraph(IGraphBuilder* graph, CodingNamer coding_name) {
  GraphModel model;
  if (!graph) return model;
  model.exists = true;
  // The same list serves both passes below: the first records filters with their input pins, the
  // second the connections between them.
  const auto filters = Filters(graph);
  for (const auto& f : filters) {
    GraphModel::Filter filter{FilterName(f.Get()), ClassText(f.Get()), {}};
    for (const auto& pin : Pins(f.Get())) {
      PIN_DIRECTION direction{};
      // The order of the input pins is kept because TrackSources turns a pin's position into a
      // track code.
      if (pin->QueryDirection(&direction) == S_OK && direction == PINDIR_INPUT) filter.inputs.push_back(PinName(pin.Get()));
    }
    model.filters.push_back(std::move(filter));
  }
  for (const auto& f : filters) {
    for (const auto& pin : Pins(f.Get())) {
      PIN_DIRECTION direction{};
      vod::ComPtr<IPin> peer;
      // Each connection has one output end, so looking at output pins alone records it once.
      if (pin->QueryDirection(&direction) != S_OK || direction != PINDIR_OUTPUT) continue;
      // An output pin that leads nowhere fails here and is left out of the model.
      if (pin->ConnectedTo(peer.Put()) != S_OK) continue;
      // The receiving filter and the media type start as "?" and are filled in below if their
      // queries succeed.
      GraphModel::Connection connection{FilterName(f.Get()), PinName(pin.Get()), "?", PinName(peer.Get()), "?", "?", ""};
      PIN_INFO peer_info{};
      if (peer->QueryPinInfo(&peer_info) == S_OK && peer_info.pFilter) {
        connection.to_filter = FilterName(peer_info.pFilter);
        peer_info.pFilter->Release();
      }
      AM_MEDIA_TYPE type{};
      if (pin->ConnectionMediaType(&type) == S_OK) {
        connection.major = MajorText(type.majortype);
        connection.subtype = IdentifierText(type.subtype);
        if (coding_name) connection.coding = coding_name(type.subtype);
        // The caller owns the format block and the optional object inside a returned media type.
        // CoTaskMemFree accepts null, so a type without a format block needs no test.
        CoTaskMemFree(type.pbFormat);
        if (type.pUnk) type.pUnk->Release();
      }
      model.connections.push_back(std::move(connection));
    }
  }
  return model;
}

// A connection of major type Stream does not count, so a source that delivers only undivided bytes
// gives false.
bool CarriesMedia(const GraphModel& graph) {
  for (const auto& c : graph.connections)
    if (c.major == "Audio" || c.major == "Video") return true;
  return false;
}

std::vector<TrackSource> TrackSources(const GraphModel& graph) {
  std::vector<TrackSource> tracks;
  // Name and class must both match, so a switcher added to the graph under another name is not
  // found.
  const auto switcher = std::find_if(graph.filters.begin(), graph.filters.end(), [](const GraphModel::Filter& f) {
    return f.name == "Track Switcher" && f.class_name == "StreamSwitcher";
  });
  if (switcher == graph.filters.end()) return tracks;
  // Finds the first connection into a filter, at one given input pin or, with a null pin, at any
  // of them. The pointers stay valid because the model is not changed here.
  const auto feeding = [&](const std::string& filter, const std::string* pin) -> const GraphModel::Connection* {
    for (const auto& c : graph.connections)
      if (c.to_filter == filter && (!pin || c.to_pin == *pin)) return &c;
    return nullptr;
  };
  // Code i is the switcher's input i + 1, as SelectAudioChannelRm enables it.
  for (std::size_t code = 0; code < switcher->inputs.size(); ++code) {
    const GraphModel::Connection* link = feeding(switcher->name, &switcher->inputs[code]);
    // An unconnected input is skipped but keeps its number: if only inputs 1 and 3 are fed, the
    // codes listed are 0 and 2.
    if (!link) continue;
    // Up through the track's decoder to the first pin that is an audio stream of the file; a graph has
    // no cycles, and the bound keeps a malformed one from holding vodplay.
    for (std::size_t hops = 0; link && !link->from_pin.starts_with("Audio") && hops < graph.filters.size(); ++hops)
      link = feeding(link->from_filter, nullptr);
    if (!link || !link->from_pin.starts_with("Audio")) continue;
    // For a decoder fed from "Audio 3", the link into the switcher starts at the decoder's output,
    // and one hop up reaches the link that starts at "Audio 3". The coding is therefore the one
    // entering the decoder, not the decoded format.
    tracks.push_back({static_cast<int>(code), link->from_pin, link->coding.empty() ? link->subtype : link->coding});
  }
  return tracks;
}

std::string TrackSourcesText(const std::vector<TrackSource>& tracks) {
  std::string text;
  for (const TrackSource& t : tracks)
    text += (text.empty() ? "" : ", ") + ("code " + std::to_string(t.code) + " = " + t.stream + " (" + t.coding + ")");
  return text;
}

// A missing graph gets its own line, while an existing empty graph prints both headings with
// nothing below them.
std::string GraphText(const GraphModel& graph) {
  if (!graph.exists) return "  (no graph)\n";
  std::ostringstream out;
  out << "  filters:\n";
  for (const auto& f : graph.filters) out << "    \"" << f.name << "\"  " << f.class_name << "\n";
  out << "  connections:\n";
  for (const auto& c : graph.connections)
    out << "    \"" << c.from_filter << "\".\"" << c.from_pin << "\" -> \"" << c.to_filter << "\".\"" << c.to_pin
        << "\"\n";
  return out.str();
}

std::string GraphDot(const GraphModel& graph) {
  std::ostringstream out;
  out << "digraph graph_built {\n  rankdir=LR;\n  node [shape=box, fontname=\"sans\"];\n";
  for (std::size_t i = 0; i < graph.filters.size(); ++i)
    out << "  f" << i << " [label=\"" << Escaped(graph.filters[i].name) << "\\n" << Escaped(graph.filters[i].class_name)
        << "\"];\n";
  // Nodes are numbered by position, f0 for the first filter, and an edge finds its node by the
  // filter's name. A name not in the list, such as "?", is quoted instead, and DOT then creates a
  // node for it.
  const auto node = [&](const std::string& name) {
    for (std::size_t i = 0; i < graph.filters.size(); ++i)
      if (graph.filters[i].name == name) return "f" + std::to_string(i);
    return std::string("\"") + Escaped(name) + "\"";
  };
  for (const auto& c : graph.connections)
    out << "  " << node(c.from_filter) << " -> " << node(c.to_filter) << " [label=\"" << Escaped(c.from_pin)
        << " -> " << Escaped(c.to_pin) << "\\n" << Escaped(c.major) << " " << Escaped(c.subtype) << "\"];\n";
  out << "}\n";
  return out.str();
}

std::string JsonString(const std::string& text) { return "\"" + Escaped(text) + "\""; }

// A graph that does not exist gives two empty arrays, the same as an empty one. Input pins and
// codings are not written.
std::string GraphJsonMembers(const GraphModel& graph) {
  std::ostringstream out;
  out << "\"filters\": [";
  for (std::size_t i = 0; i < graph.filters.size(); ++i)
    out << (i ? ", " : "") << "{\"name\": " << JsonString(graph.filters[i].name)
        << ", \"class\": " << JsonString(graph.filters[i].class_name) << "}";
  out << "], \"connections\": [";
  for (std::size_t i = 0; i < graph.connections.size(); ++i) {
    const auto& c = graph.connections[i];
    out << (i ? ", " : "") << "{\"from_filter\": " << JsonString(c.from_filter) << ", \"from_pin\": "
        << JsonString(c.from_pin) << ", \"to_filter\": " << JsonString(c.to_filter)
        << ", \"to_pin\": " << JsonString(c.to_pin) << ", \"major\": " << JsonString(c.major)
        << ", \"subtype\": " << JsonString(c.subtype) << "}";
  }
  out << "]";
  return out.str();
}

// The code is written out because it can differ from the array position when a switcher input has
// no track.
std::string TrackJsonMember(const std::vector<TrackSource>& tracks) {
  std::ostringstream out;
  out << "\"track_codes\": [";
  for (std::size_t i = 0; i < tracks.size(); ++i)
    out << (i ? ", " : "") << "{\"code\": " << tracks[i].code << ", \"stream\": " << JsonString(tracks[i].stream)
        << ", \"coding\": " << JsonString(tracks[i].coding) << "}";
  out << "]";
  return out.str();
}

}  // namespace vodplay
