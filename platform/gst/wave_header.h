// What a wave file's own header says: its length, and whether its chunks can be walked at all. The
// parser measures a compressed file (ADPCM, mu-law, ...) by its average byte rate, which encoders fill in
// loosely; the "fact" chunk counts the samples.
#pragma once

#include <optional>
#include <string>

#include "platform/com/types.h"

namespace platform::gst {

// The duration from the "fact" chunk of a wave file whose samples are not plain PCM, or nothing when the
// file is PCM, has no such chunk or cannot be read.
std::optional<REFERENCE_TIME> WaveFactDuration(const std::string& path);

// What is wrong with the chunks before the data, in a few words; nothing when they can be walked. A list
// chunk too short to hold its own four-byte type leaves no way to tell where the next chunk starts, and
// GStreamer's parser, stepping over it anyway, loses its place for good.
std::optional<std::string> WaveFault(const std::string& path);

}  // namespace platform::gst
