// The system filter stand-ins, each under its published class identifier. Every one is configured by a
// FilterSpec like the scripted filters (pins, creation result, optional interfaces), so a test can
// remove it, fail its creation or make its pins refuse connections; its own behaviour comes on top.
#pragma once

#include <vector>

#include "platform/sim/world.h"

namespace platform::filters {

using Factory = HRESULT (*)(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object);

struct SystemClass {
  CLSID clsid;
  sim::FilterSpec (*default_spec)();
  Factory create;
};

// Every stand-in, the system clock included.
const std::vector<SystemClass>& SystemClasses();
const SystemClass* FindSystemClass(const CLSID& clsid);

// One pair per stand-in, each in its own file.
sim::FilterSpec DirectSoundRendererSpec();
HRESULT CreateDirectSoundRenderer(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object);
sim::FilterSpec VideoMixingRenderer9Spec();
HRESULT CreateVideoMixingRenderer9(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object);
sim::FilterSpec VideoMixingRenderer7Spec();
HRESULT CreateVideoMixingRenderer7(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object);
sim::FilterSpec VideoRendererSpec();
HRESULT CreateVideoRenderer(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object);
sim::FilterSpec InfiniteTeeSpec();
HRESULT CreateInfiniteTee(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object);
sim::FilterSpec Mpeg1SplitterSpec();
HRESULT CreateMpeg1Splitter(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object);
sim::FilterSpec WaveParserSpec();
HRESULT CreateWaveParser(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object);
sim::FilterSpec AsfReaderSpec();
HRESULT CreateAsfReader(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object);
sim::FilterSpec DmoWrapperSpec();
HRESULT CreateDmoWrapper(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object);
sim::FilterSpec SystemClockSpec();
HRESULT CreateSystemClock(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object);

}  // namespace platform::filters
