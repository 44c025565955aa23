// The host's choice of audio track or channel, and the card's picture settings.
#include <cstdint>
#include <optional>

#include "engine/device_interfaces.h"
#include "engine/engine_state.h"
#include "graph/catalogue.h"
#include "vodengine.h"

namespace vod {

namespace {

// The host's channels both, left and right reach the devices as audio modes 1, 2, 0.
std::optional<LONG> AudioModeFor(std::int32_t channel) {
  switch (channel) {
    case VOD_CHANNEL_BOTH:
      return 1;
    case VOD_CHANNEL_LEFT:
      return 2;
    case VOD_CHANNEL_RIGHT:
      return 0;
    default:
      return std::nullopt;
  }
}

ComPtr<IBaseFilter> TrackSwitcher() {
  ComPtr<IBaseFilter> filter;
  if (EngineState.Graph) EngineState.Graph->FindFilterByName(graph_name::TrackSwitcher, filter.Put());
  return filter;
}

void SelectTrack(std::int32_t track) {
  const ComPtr<IBaseFilter> switcher = TrackSwitcher();
  if (!switcher) return;
  ComPtr<IAMStreamSelect> streams;
  if (switcher.As(IID_IAMStreamSelect, streams) != S_OK || !streams) return;
  if (track < 0 || track >= EngineState.AudioTrackCount) return;
  streams->Enable(track, AMSTREAMSELECTENABLE_ENABLE);
  EngineState.AudioChannel = track;
}

void SelectChannel(std::int32_t channel) {
  const std::optional<LONG> mode = AudioModeFor(channel);
  if (EngineState.CardFilter) {
    // The card takes the channel whichever recipe built the graph.
    ComPtr<ICardAudioMode> card;
    if (mode && EngineState.CardFilter.As(iid::CardAudioMode, card) == S_OK && card) SetAudioMode(*card.Get(), *mode);
  } else if (const ComPtr<IBaseFilter> selector = TrackSwitcher()) {
    ComPtr<IChannelMode> channel_mode;
    if (selector.As(iid::ChannelMode, channel_mode) == S_OK && channel_mode) {
      // An unknown code reaches the selector as mode 0, as it always has; the card gets no call for it.
      LONG selected = mode.value_or(0);
      SetChannelMode(*channel_mode.Get(), &selected);
    }
  }
  EngineState.AudioChannel = channel;
}

}  // namespace

}  // namespace vod

using vod::EngineState;

extern "C" int32_t VODAPI SelectAudioChannelRm(int32_t channel) {
  if (EngineState.AudioTrackCount >= 2)
    vod::SelectTrack(channel);
  else
    vod::SelectChannel(channel);
  return 0;
}

extern "C" int32_t VODAPI SetB_S_CRm(int32_t brightness, int32_t saturation, int32_t contrast) {
  if (!EngineState.CardFilter) return -1;
  vod::ComPtr<vod::ICardPicture> picture;
  if (EngineState.CardFilter.As(vod::iid::CardPicture, picture) != S_OK || !picture) return -1;
  vod::SetPicture(*picture.Get(), brightness, saturation, contrast);
  return 0;
}
