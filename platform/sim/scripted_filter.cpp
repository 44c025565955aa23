/*
 * Turns a FilterSpec into a working filter. The constructor adds the pins and creates one facet
 * object for each optional interface the spec switches on; ExtraInterface then hands out whichever
 * facets exist. A facet left null means the interface is not offered, so the spec settles the set
 * of interfaces once, at construction.
 */
#include "platform/sim/scripted_filter.h"

namespace sim {

// The base class reads class_name before the spec is moved into spec_, because bases are
// initialised before members. The body must therefore use spec_.
ScriptedFilter::ScriptedFilter(const CLSID& clsid, FilterSpec filter_spec, PinsAppear pins)
    : BaseFilter(clsid, filter_spec.class_name), spec_(std::move(filter_spec)) {
  if (pins == PinsAppear::AtCreation) AddSpecPins();
  if (spec_.file_source_load)
    file_source_ = std::make_unique<FileSourceFacet>(*this, *spec_.file_source_load, [this] { Loaded(); });
  if (spec_.stream_select_count) stream_select_ = std::make_unique<StreamSelectFacet>(*this, *spec_.stream_select_count);
  if (spec_.card_audio_mode) card_audio_mode_ = std::make_unique<CardAudioModeFacet>(*this);
  if (spec_.card_picture) card_picture_ = std::make_unique<CardPictureFacet>(*this);
  if (spec_.channel_mode) channel_mode_ = std::make_unique<ChannelModeFacet>(*this);
  if (spec_.reports_duration)
    seeking_ = std::make_unique<SourceSeekingFacet>(*this, [] { return CurrentWorld().MediaDuration(); });
}

ScriptedFilter::~ScriptedFilter() = default;

void ScriptedFilter::AddSpecPins() {
  // A second call would otherwise add each pin again.
  if (spec_pins_added_) return;
  spec_pins_added_ = true;
  for (const PinSpec& pin : spec_.pins) AddPin(pin.name, pin.direction, pin.types, pin.refuses_connections);
}

void ScriptedFilter::Loaded() {}

void* ScriptedFilter::ExtraInterface(REFIID riid) {
  // The cast picks the exact interface pointer before it becomes void*, which loses the type.
  if (file_source_ && IsEqualGUID(riid, IID_IFileSourceFilter)) return static_cast<IFileSourceFilter*>(file_source_.get());
  if (stream_select_ && IsEqualGUID(riid, IID_IAMStreamSelect)) return static_cast<IAMStreamSelect*>(stream_select_.get());
  if (card_audio_mode_ && IsEqualGUID(riid, IID_ICardAudioMode)) return static_cast<ICardAudioMode*>(card_audio_mode_.get());
  if (card_picture_ && IsEqualGUID(riid, IID_ICardPicture)) return static_cast<ICardPicture*>(card_picture_.get());
  if (channel_mode_ && IsEqualGUID(riid, IID_IChannelMode)) return static_cast<IChannelMode*>(channel_mode_.get());
  if (seeking_ && IsEqualGUID(riid, IID_IMediaSeeking)) return static_cast<IMediaSeeking*>(seeking_.get());
  return nullptr;
}

HRESULT CreateScriptedFilter(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object) {
  return platform::CreateComObject<ScriptedFilter>(riid, object, clsid, filter_spec);
}

}  // namespace sim
