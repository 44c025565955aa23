#include "engine/engine_state.h"

namespace vod {

namespace {

// Storage that is never destroyed, so that no slot is released behind the unload's back.
union StateStorage {
  constexpr StateStorage() : state() {}
  ~StateStorage() {}
  TZiDurorPlayer state;
};

constinit StateStorage storage;

}  // namespace

// All fields zero until InitDriverRm sets the defaults.
TZiDurorPlayer& EngineState = storage.state;

BuildContext EngineBuildContext(TZiDurorPlayer& state) {
  return BuildContext{state.Graph,           state.MediaControl, state.MediaSeeking, state.CardFilter,
                      state.AudioTrackCount, state.DriverMode,   state.VideoHandle,  state.VideoWatch};
}

}  // namespace vod
