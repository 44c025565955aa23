// The simulated world's media types. Published subtypes where one fits (FOURCC and wave-format types
// in their documented GUID form); our own identifiers for what no system names.
#include "platform/sim/world.h"

namespace sim {

namespace {

constexpr GUID kMajorStream = {0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID kMajorVideo = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kMajorAudio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// A subtype of the FOURCC or wave-format family: the code in the first field of the base GUID.
constexpr GUID CodeSubtype(std::uint32_t code) {
  return {code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
// Our own subtypes, one per stream the system has no name for.
constexpr GUID OwnSubtype(std::uint16_t n) {
  return {0x5EB1B000, n, 0x4F0E, {0x9A, 0x61, 0x73, 0x69, 0x6D, 0x74, 0x79, 0x70}};
}

// The simulated types have no format block.
MediaType Type(const GUID& major, const GUID& sub) { return {major, sub, GUID_NULL, {}}; }

}  // namespace

namespace types {
const MediaType kMpegProgramStream = Type(kMajorStream,
                                      {0xE06D8022, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}});
const MediaType kMpeg1System = Type(kMajorStream,
                                {0xE436EB84, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}});
const MediaType kAviStream = Type(kMajorStream,
                              {0xE436EB88, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}});
const MediaType kRealStream = Type(kMajorStream, OwnSubtype(1));
const MediaType kWaveStream = Type(kMajorStream,
                               {0xE436EB8B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}});
const MediaType kMatroskaStream = Type(kMajorStream, OwnSubtype(2));

const MediaType kMpeg2Video = Type(kMajorVideo,
                               {0xE06D8026, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}});
const MediaType kMpeg4Video = Type(kMajorVideo, CodeSubtype(0x58564944));  // DIVX
const MediaType kRealVideo = Type(kMajorVideo, CodeSubtype(0x30345652));   // RV40
const MediaType kWmVideo = Type(kMajorVideo, CodeSubtype(0x32564D57));     // WMV2

const MediaType kMpegAudio = Type(kMajorAudio,
                              {0xE06D802B, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}});
const MediaType kAc3Audio = Type(kMajorAudio,
                             {0xE06D802C, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}});
const MediaType kRealAudio = Type(kMajorAudio, CodeSubtype(0x6B6F6F63));  // cook
const MediaType kWmAudio = Type(kMajorAudio, CodeSubtype(0x00000161));    // Windows Media Audio 2

const MediaType kPcm = Type(kMajorAudio, CodeSubtype(0x00000001));
const MediaType kPcmSwapped = Type(kMajorAudio, OwnSubtype(3));
const MediaType kRgb32 = Type(kMajorVideo,
                          {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}});
}  // namespace types

}  // namespace sim
