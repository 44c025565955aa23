// The filter graph manager: IGraphBuilder, IMediaControl, IMediaSeeking, IMediaFilter, IBasicAudio,
// IVideoWindow and IAMGraphStreams on one object.
#pragma once

#include "platform/com/interfaces.h"

namespace platform {

// What an installation lets the graph manager offer; tests switch parts off to reach the engine's
// fallbacks.
struct GraphManagerOptions {
  bool offers_graph_streams = true;         // IAMGraphStreams
  bool offers_media_filter = true;          // IMediaFilter (SetSyncSource)
  HRESULT set_sync_source_result = S_OK;    // what SetSyncSource answers
  int intelligent_connect_depth = 3;        // intermediate filters Connect may chain
};

GraphManagerOptions& TheGraphManagerOptions();

// The class factory an installation registers under CLSID_FilterGraph.
HRESULT CreateFilterGraph(REFIID riid, void** object);

}  // namespace platform
