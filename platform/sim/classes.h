// The simulated installation's class identifiers: the ones both installations register, and the
// intermediate decoders that intelligent Connect may insert here (identifiers of our own).
#pragma once

#include "platform/filters/classes.h"

namespace sim::classes {

using namespace platform::classes;

// Decoders of the simulated system that intelligent Connect inserts: compressed audio to PCM,
// compressed video to RGB32.
inline constexpr CLSID IntermediateAudioDecoder = {0x5EB1A0D1, 0x2C4B, 0x4F0E, {0x9A, 0x61, 0x73, 0x69, 0x6D, 0x61, 0x75, 0x64}};
inline constexpr CLSID IntermediateVideoDecoder = {0x5EB1A0D2, 0x2C4B, 0x4F0E, {0x9A, 0x61, 0x73, 0x69, 0x6D, 0x76, 0x69, 0x64}};

}  // namespace sim::classes
