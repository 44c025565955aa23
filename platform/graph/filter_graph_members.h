// The filters of a graph, in the order they were added.
#pragma once

#include <string>
#include <vector>

#include "platform/com/interfaces.h"
#include "platform/graph/com_object.h"

namespace platform {

// One filter of a graph: the graph's counted reference, its identity (the filter's IUnknown, not
// counted) and its graph name.
struct GraphMember {
  Ref<IBaseFilter> filter;
  IUnknown* identity;
  std::wstring name;
};
using GraphMembers = std::vector<GraphMember>;

}  // namespace platform
