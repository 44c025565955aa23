// The GStreamer demultiplexers behind the installation's splitters and sources, by the files they take:
// named once here for the filters that make them and for what is loaded ahead of them (loading_ahead.h,
// the media helper's preparation).
#pragma once

namespace platform::gst::demultiplexers {

inline constexpr const char* kProgramStream = "mpegpsdemux";
inline constexpr const char* kMpegAudio = "mpegaudioparse";
inline constexpr const char* kWave = "wavparse";
inline constexpr const char* kAvi = "avidemux";
inline constexpr const char* kRealMedia = "rmdemux";
inline constexpr const char* kAsf = "asfdemux";
inline constexpr const char* kMatroska = "matroskademux";

inline constexpr const char* kAll[] = {kProgramStream, kMpegAudio, kWave, kAvi, kRealMedia, kAsf, kMatroska};

}  // namespace platform::gst::demultiplexers
