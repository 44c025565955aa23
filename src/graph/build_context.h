// What a recipe reads and writes of the engine's state, handed to it by the dispatch: the graph slots it
// fills, the card decoder filter it detaches and adds, the host's video handle and watch mode, the
// driver mode, and the audio track count it writes. The slots are the engine state's own, so a recipe
// that fails leaves its partial graph where the engine finds it.
#pragma once

#include <cstdint>

#include "com_ptr.h"
#include "platform.h"

namespace vod {

enum class DriverMode : std::uint8_t { Soft = 0, Card = 1 };

struct BuildContext {
  ComPtr<IGraphBuilder>& graph;
  ComPtr<IMediaControl>& media_control;
  ComPtr<IMediaSeeking>& media_seeking;
  ComPtr<IBaseFilter>& card_filter;
  std::int32_t& audio_track_count;
  DriverMode driver_mode;
  HWND video_handle;
  bool video_watch;
};

}  // namespace vod
