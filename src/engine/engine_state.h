// The single engine state: the open graph, the card decoder filter and the host's settings.
#pragma once

#include <cstdint>

#include "com_ptr.h"
#include "detect/media_kind.h"
#include "graph/build_context.h"
#include "vodengine.h"

namespace vod {

// GetMediaStateRm answers these as the header numbers them.
enum class MediaState : std::uint8_t {
  Ready = VOD_STATE_READY,
  Playing = VOD_STATE_PLAYING,
  Paused = VOD_STATE_PAUSED,
  Stopped = VOD_STATE_STOPPED,
  Finished = VOD_STATE_FINISHED,
  Closed = VOD_STATE_CLOSED,
};

// Fields in declaration order; all zero at load, defaults set by InitDriverRm.
struct TZiDurorPlayer {
  ComPtr<IGraphBuilder> Graph;
  ComPtr<IMediaControl> MediaControl;
  ComPtr<IMediaSeeking> MediaSeeking;
  ComPtr<IBaseFilter> CardFilter;
  bool VideoWatch = false;
  vod::DriverMode DriverMode = vod::DriverMode::Soft;
  std::int32_t AudioTrackCount = 0;
  HWND VideoHandle = nullptr;
  std::int32_t MediaLength = 0;
  // The open built its graph but the graph could not tell the length: GetMediaStateRm asks again.
  bool MediaLengthToLearn = false;
  std::int32_t AudioChannel = 0;
  std::int32_t Volume = 0;
  vod::MediaState MediaState = vod::MediaState::Ready;
  std::int32_t MpegOutputMode = 0;
  MediaKind CurrentKind = MediaKind::Other;
};

// The one instance. It is never destroyed: when the process ends, the platform beneath may be gone
// before static destruction would reach it, so only the library's unload releases its slots.
extern TZiDurorPlayer& EngineState;

// The part of `state` a recipe builds with: its graph slots, card filter and track count, and the
// host's settings as they stand now.
BuildContext EngineBuildContext(TZiDurorPlayer& state);

}  // namespace vod
