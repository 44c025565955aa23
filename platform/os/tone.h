// A tone of a frequency and a length on the sound output, played to its end before the call returns,
// as the PC speaker's is.
#pragma once

#include <cstdint>

namespace vod::os {

// False when no sound output can play it: headless, or no sound server or device opens (the
// installation's audio output stage decides).
bool PlayTone(std::uint32_t frequency_hz, std::uint32_t duration_ms);

}  // namespace vod::os
