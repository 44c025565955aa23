#include "platform/sim/system/system_filters.h"

#include "platform/filters/system_clock.h"
#include "platform/sim/classes.h"
#include "platform/sim/scripted_filter.h"
#include "platform/sim/system/windowed_renderer.h"

namespace sim::system {

namespace {

FilterSpec Named(const wchar_t* class_name, std::vector<PinSpec> pins = {}) {
  FilterSpec filter_spec;
  filter_spec.class_name = class_name;
  filter_spec.pins = std::move(pins);
  return filter_spec;
}

// The clock has no pins or interfaces to script; its FilterSpec only names it and can fail its creation.
HRESULT CreateSystemClock(const CLSID& clsid, const FilterSpec&, REFIID riid, void** object) {
  return platform::filters::CreateSystemClock(clsid, riid, object);
}

}  // namespace

const std::vector<SystemClass>& SystemClasses() {
  namespace classes = sim::classes;
  static const std::vector<SystemClass> all = {
      {classes::DSoundRender, DirectSoundRendererSpec, CreateDirectSoundRenderer},
      {classes::VideoMixingRenderer9, VideoMixingRenderer9Spec, CreateVideoMixingRenderer9},
      // Windowed, one RGB32 input, its window through IVideoWindow.
      {classes::VideoMixingRenderer,
       [] { return Named(L"Video Mixing Renderer 7", {InputPin(L"VMR Input0", {types::kRgb32})}); },
       CreateWindowedRenderer},
      {classes::VideoRenderer, [] { return Named(L"Video Renderer", {InputPin(L"In", {types::kRgb32})}); },
       CreateWindowedRenderer},
      {classes::InfTee, InfiniteTeeSpec, CreateInfiniteTee},
      // As the MP3 graphs use it: a system stream in, its MPEG audio out.
      {classes::MPEG1Splitter,
       [] {
         return Named(L"MPEG-1 Stream Splitter",
                      {InputPin(L"Input", {types::kMpeg1System}), OutputPin(L"Audio", {types::kMpegAudio})});
       },
       CreateScriptedFilter},
      {classes::WAVEParser,
       [] {
         return Named(L"WAVE Parser",
                      {InputPin(L"input pin", {types::kWaveStream}), OutputPin(L"output", {types::kPcm})});
       },
       CreateScriptedFilter},
      {classes::WMAsfReader, AsfReaderSpec, CreateAsfReader},
      {classes::DMOWrapperFilter, DmoWrapperSpec, CreateDmoWrapper},
      // The neutral clock, over the virtual clock.
      {classes::SystemClock, [] { return Named(L"System Clock"); }, CreateSystemClock},
  };
  return all;
}

const SystemClass* FindSystemClass(const CLSID& clsid) {
  for (const SystemClass& c : SystemClasses())
    if (IsEqualGUID(c.clsid, clsid)) return &c;
  return nullptr;
}

}  // namespace sim::system
