// The system filter stand-ins, each under its published class identifier. Every one is configured by a
// FilterSpec like the scripted filters (pins, creation result, optional interfaces), so a test can
// remove it, fail its creation or make its pins refuse connections; its own behaviour comes on top.
#pragma once

#include <vector>

#include "platform/com/journal.h"
#include "platform/graph/base_filter.h"
#include "platform/sim/world.h"

namespace sim::system {

// The runtime's building blocks, by their short names.
using platform::BaseFilter;
using platform::BasePin;
using platform::CreateComObject;
using platform::Facet;
using platform::GuidText;

using Factory = HRESULT (*)(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object);

struct SystemClass {
  CLSID clsid;
  FilterSpec (*default_spec)();
  Factory create;
};

// Every stand-in, the system clock included.
const std::vector<SystemClass>& SystemClasses();
const SystemClass* FindSystemClass(const CLSID& clsid);

// One pair per stand-in with behaviour of its own, each in its own file; those that only name their pins
// and behave as a scripted filter (or a windowed renderer) are rows of the table itself.
FilterSpec DirectSoundRendererSpec();
HRESULT CreateDirectSoundRenderer(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object);
FilterSpec VideoMixingRenderer9Spec();
HRESULT CreateVideoMixingRenderer9(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object);
FilterSpec InfiniteTeeSpec();
HRESULT CreateInfiniteTee(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object);
FilterSpec AsfReaderSpec();
HRESULT CreateAsfReader(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object);
FilterSpec DmoWrapperSpec();
HRESULT CreateDmoWrapper(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object);

}  // namespace sim::system
