#include "engine/engine_state.h"

namespace vod {

// All fields zero until InitDriverRm sets the defaults.
TZiDurorPlayer EngineState;

}  // namespace vod
