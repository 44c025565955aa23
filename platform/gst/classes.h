// The GStreamer installation's class identifiers: the ones both installations register, and the
// decoders that intelligent Connect may insert here (identifiers of our own).
#pragma once

#include "platform/filters/classes.h"

namespace platform::gst::classes {

using namespace platform::classes;

inline constexpr CLSID IntermediateAudioDecoder = {
    0x5EB1A0D3, 0x2C4B, 0x4F0E, {0x9A, 0x61, 0x67, 0x73, 0x74, 0x61, 0x75, 0x64}};
inline constexpr CLSID IntermediateVideoDecoder = {
    0x5EB1A0D4, 0x2C4B, 0x4F0E, {0x9A, 0x61, 0x67, 0x73, 0x74, 0x76, 0x69, 0x64}};

}  // namespace platform::gst::classes
