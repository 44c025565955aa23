#pragma once

#include <string>

struct IGraphBuilder;

namespace vodplay {

// The filters of a graph with their graph names and classes, then its connections, one per line,
// read through the graph's own enumerators.
std::string GraphReport(IGraphBuilder* graph);

}  // namespace vodplay
