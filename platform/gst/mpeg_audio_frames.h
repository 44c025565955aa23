// MPEG audio frames (layers I to III, MPEG-1, 2 and 2.5) as their four-byte headers describe them: how
// many bytes and samples a frame holds. A program stream's length counts its audio frames by them, and
// an MPEG audio file's length comes from them when its parser has no estimate before it has read on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/types.h"

namespace platform::gst {

struct MpegAudioFrame {
  double bytes = 0;  // on average: a padded frame holds one slot more
  int samples = 0;
  int frequency = 0;  // samples a second
  int kbps = 0;
  std::size_t length = 0;  // of this frame, its padding included
};

// Nothing when the four bytes at `b` are not a frame header.
std::optional<MpegAudioFrame> ReadMpegAudioFrame(const std::uint8_t* b);

// Where in `head` (a file's first bytes) the first of `frames` frames that follow each other lies, behind
// any ID3v2 tag; frames that run to the end of `head` count as following. Chance bytes seldom look like a
// frame header where the next frame's would begin, and far more seldom twice.
std::optional<std::size_t> FirstMpegAudioFrame(const std::vector<std::uint8_t>& head, int frames);

// An MPEG audio file's duration from its first frame, found behind an ID3v2 tag: the frame count of its
// Xing or Info header, else its bytes (up to an ID3v1 tag) at that frame's bit rate. It reads the file's
// head and its last 128 bytes only. Nothing when no two frames follow each other near the start.
std::optional<REFERENCE_TIME> MpegAudioFileDuration(const std::string& path);

}  // namespace platform::gst
