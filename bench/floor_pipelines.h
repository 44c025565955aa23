// The bare-pipeline floor of a start-up: per generated file, the least GStreamer pipeline that starts its
// sound and its picture with the elements the engine's graph plays that file with.
#pragma once

#include <string>

namespace bench {

// The appsink that takes the floor's sound is named this in every pipeline.
inline constexpr const char* kFloorSoundSink = "sound";

// A gst_parse_launch description of the floor for `path`, chosen by the file's name (one of the files of
// scripts/gen-media.sh's real/ folder); empty when the file has none.
std::string FloorPipeline(const std::string& path);

}  // namespace bench
