#include "platform/sim/system/system_filters.h"

#include "platform/sim/classes.h"

namespace sim::system {

const std::vector<SystemClass>& SystemClasses() {
  namespace classes = sim::classes;
  static const std::vector<SystemClass> all = {
      {classes::DSoundRender, DirectSoundRendererSpec, CreateDirectSoundRenderer},
      {classes::VideoMixingRenderer9, VideoMixingRenderer9Spec, CreateVideoMixingRenderer9},
      {classes::VideoMixingRenderer, VideoMixingRenderer7Spec, CreateVideoMixingRenderer7},
      {classes::VideoRenderer, VideoRendererSpec, CreateVideoRenderer},
      {classes::InfTee, InfiniteTeeSpec, CreateInfiniteTee},
      {classes::MPEG1Splitter, Mpeg1SplitterSpec, CreateMpeg1Splitter},
      {classes::WAVEParser, WaveParserSpec, CreateWaveParser},
      {classes::WMAsfReader, AsfReaderSpec, CreateAsfReader},
      {classes::DMOWrapperFilter, DmoWrapperSpec, CreateDmoWrapper},
      {classes::SystemClock, SystemClockSpec, CreateSystemClock},
  };
  return all;
}

const SystemClass* FindSystemClass(const CLSID& clsid) {
  for (const SystemClass& c : SystemClasses())
    if (IsEqualGUID(c.clsid, clsid)) return &c;
  return nullptr;
}

}  // namespace sim::system
