/*
 * Reads and writes the 33-bit clock values of packet stamps and pack headers, whose bits lie split
 * around marker bits. ReadPackHeader tells the MPEG-1 form from the MPEG-2 one, and PutPackClock
 * needs its result to know which layout to write. Nothing here keeps state.
 */
#include "platform/gst/program_stream_pack.h"

namespace platform::gst {

std::int64_t ReadStamp(const std::uint8_t* p) {
  return (static_cast<std::int64_t>((p[0] >> 1) & 7) << 30) | (static_cast<std::int64_t>(p[1]) << 22) |
         (static_cast<std::int64_t>(p[2] >> 1) << 15) | (static_cast<std::int64_t>(p[3]) << 7) | (p[4] >> 1);
}

void PutStamp(std::uint8_t* p, std::int64_t ticks) {
  // Bits 32 to 30 go into bits 3 to 1; 0xF1 keeps the prefix and the marker. Higher bits of
  // `ticks` are dropped.
  p[0] = static_cast<std::uint8_t>((p[0] & 0xF1) | ((ticks >> 29) & 0x0E));
  p[1] = static_cast<std::uint8_t>(ticks >> 22);
  p[2] = static_cast<std::uint8_t>(((ticks >> 14) & 0xFE) | 1);
  p[3] = static_cast<std::uint8_t>(ticks >> 7);
  p[4] = static_cast<std::uint8_t>(((ticks << 1) & 0xFE) | 1);
}

PackHeader ReadPackHeader(const std::uint8_t* b, std::size_t available) {
  if (available < 12 || b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] != kPackStartCode) return {};
  if ((b[4] & 0xF1) == 0x21 && (b[6] & 1) && (b[8] & 1) && (b[9] & 0x80) && (b[11] & 1)) {
    // The 22-bit field counts units of 50 bytes per second: 3528 gives 176400.
    const std::uint64_t rate = (static_cast<std::uint64_t>(b[9] & 0x7F) << 15) | (b[10] << 7) | (b[11] >> 1);
    return {12, ReadStamp(b + 4), rate * 50, false};
  }
  if (available >= 14 && (b[4] & 0xC4) == 0x44 && (b[6] & 4) && (b[8] & 4) && (b[9] & 1) && (b[12] & 3) == 3) {
    const std::int64_t clock =
        (static_cast<std::int64_t>((b[4] >> 3) & 7) << 30) | (static_cast<std::int64_t>(b[4] & 3) << 28) |
        (static_cast<std::int64_t>(b[5]) << 20) | (static_cast<std::int64_t>(b[6] >> 3) << 15) |
        (static_cast<std::int64_t>(b[6] & 3) << 13) | (static_cast<std::int64_t>(b[7]) << 5) | (b[8] >> 3);
    const std::uint64_t rate = (static_cast<std::uint64_t>(b[10]) << 14) | (b[11] << 6) | (b[12] >> 2);
    // The low three bits of byte 13 count the stuffing bytes that follow, so the length is 14 to
    // 21.
    return {14 + static_cast<std::size_t>(b[13] & 7), clock, rate * 50, true};
  }
  return {};
}

void PutPackClock(std::uint8_t* b, const PackHeader& pack, std::int64_t ticks) {
  std::uint8_t* p = b + 4;
  if (!pack.mpeg2) return PutStamp(p, ticks);
  p[0] = static_cast<std::uint8_t>(0x44 | ((ticks >> 27) & 0x38) | ((ticks >> 28) & 0x03));
  p[1] = static_cast<std::uint8_t>(ticks >> 20);
  p[2] = static_cast<std::uint8_t>(((ticks >> 12) & 0xF8) | 0x04 | ((ticks >> 13) & 0x03));
  p[3] = static_cast<std::uint8_t>(ticks >> 5);
  // The two low bits start the clock's extension and are carried over; the byte after holds the
  // rest.
  p[4] = static_cast<std::uint8_t>(((ticks << 3) & 0xF8) | 0x04 | (p[4] & 0x03));
}

}  // namespace platform::gst
