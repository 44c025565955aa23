// A filter that behaves as its FilterSpec says: the FilterSpec's pins, and the optional interfaces the FilterSpec
// switches on. The vendors' stand-ins are scripted filters; the system stand-ins build on them.
#pragma once

#include <memory>

#include "platform/graph/base_filter.h"
#include "platform/sim/scripted_interfaces.h"
#include "platform/sim/world.h"

namespace sim {

class ScriptedFilter : public platform::BaseFilter {
 public:
  enum class PinsAppear { AtCreation, Later };
  // With PinsAppear::Later the filter starts without pins until the subclass calls AddSpecPins.
  ScriptedFilter(const CLSID& clsid, FilterSpec filter_spec, PinsAppear pins = PinsAppear::AtCreation);
  ~ScriptedFilter() override;

 protected:
  void* ExtraInterface(REFIID riid) override;
  // Adds the FilterSpec's pins; later calls find them there and add nothing.
  void AddSpecPins();
  // Runs after a successful IFileSourceFilter::Load.
  virtual void Loaded();

 private:
  FilterSpec spec_;
  bool spec_pins_added_ = false;
  std::unique_ptr<FileSourceFacet> file_source_;
  std::unique_ptr<StreamSelectFacet> stream_select_;
  std::unique_ptr<CardAudioModeFacet> card_audio_mode_;
  std::unique_ptr<CardPictureFacet> card_picture_;
  std::unique_ptr<ChannelModeFacet> channel_mode_;
  std::unique_ptr<SourceSeekingFacet> seeking_;
};

HRESULT CreateScriptedFilter(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object);

}  // namespace sim
