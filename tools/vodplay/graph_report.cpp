#include "graph_report.h"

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
  if (info.pGraph) info.pGraph->Release();
  return vod::os::WideToAnsi(info.achName);
}

std::string PinName(IPin* pin) {
  PIN_INFO info{};
  if (pin->QueryPinInfo(&info) != S_OK) return "?";
  if (info.pFilter) info.pFilter->Release();
  return vod::os::WideToAnsi(info.achName);
}

std::string ClassText(IBaseFilter* filter) {
  CLSID clsid{};
  if (filter->GetClassID(&clsid) != S_OK) return "?";
  if (const char* role = vod::ClassRoleName(clsid)) return role;
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(clsid.Data1), clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1],
                clsid.Data4[2], clsid.Data4[3], clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
  return text;
}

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

}  // namespace

std::string GraphReport(IGraphBuilder* graph) {
  if (!graph) return "  (no graph)\n";
  std::ostringstream out;
  const auto filters = Filters(graph);
  out << "  filters:\n";
  for (const auto& f : filters) out << "    \"" << FilterName(f.Get()) << "\"  " << ClassText(f.Get()) << "\n";
  out << "  connections:\n";
  for (const auto& f : filters) {
    for (const auto& pin : Pins(f.Get())) {
      PIN_DIRECTION direction{};
      vod::ComPtr<IPin> peer;
      if (pin->QueryDirection(&direction) != S_OK || direction != PINDIR_OUTPUT) continue;
      if (pin->ConnectedTo(peer.Put()) != S_OK) continue;
      PIN_INFO peer_info{};
      std::string peer_filter = "?";
      if (peer->QueryPinInfo(&peer_info) == S_OK && peer_info.pFilter) {
        peer_filter = FilterName(peer_info.pFilter);
        peer_info.pFilter->Release();
      }
      out << "    \"" << FilterName(f.Get()) << "\".\"" << PinName(pin.Get()) << "\" -> \"" << peer_filter
          << "\".\"" << PinName(peer.Get()) << "\"\n";
    }
  }
  return out.str();
}

}  // namespace vodplay
