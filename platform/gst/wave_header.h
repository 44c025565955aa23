// What a wave file's own header says of its length. The parser measures a compressed file (ADPCM,
// mu-law, ...) by its average byte rate, which encoders fill in loosely; the "fact" chunk counts the samples.
#pragma once

#include <optional>
#include <string>

#include "platform/com/types.h"

namespace platform::gst {

// The duration from the "fact" chunk of a wave file whose samples are not plain PCM, or nothing when the
// file is PCM, has no such chunk or cannot be read.
std::optional<REFERENCE_TIME> WaveFactDuration(const std::string& path);

}  // namespace platform::gst
