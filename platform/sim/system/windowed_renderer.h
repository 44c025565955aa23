// The windowed video renderers (Video Mixing Renderer 7, the Video Renderer): a scripted filter whose
// window the graph reaches through IVideoWindow. Only their pins differ.
#pragma once

#include "platform/sim/world.h"

namespace sim::system {

HRESULT CreateWindowedRenderer(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object);

}  // namespace sim::system
