// The fields of an MPEG program stream (MPEG-1 system or MPEG-2) that its readers share: the 33-bit
// time stamps of the 90 kHz clock, as packets and MPEG-1 pack headers store them, and the pack header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::gst {

inline constexpr std::uint8_t kPackStartCode = 0xBA;

// The five bytes of a stamp, its prefix and marker bits around it.
std::int64_t ReadStamp(const std::uint8_t* p);
// The inverse of ReadStamp, keeping the prefix and the marker bits.
void PutStamp(std::uint8_t* p, std::int64_t ticks);

struct PackHeader {
  std::size_t length = 0;  // 0: no pack header
  std::int64_t clock = 0;  // the system clock reference's 33-bit base
  std::uint64_t mux_rate = 0;  // bytes per second
  bool mpeg2 = false;
};

// The pack header whose start code is at `b`, of which `available` bytes can be read: told from chance
// bytes by its marker bits, which noise seldom has all set.
PackHeader ReadPackHeader(const std::uint8_t* b, std::size_t available);
// Writes `ticks` as the clock of the pack header at `b`, keeping its other bits (an MPEG-2 clock's
// extension among them).
void PutPackClock(std::uint8_t* b, const PackHeader& pack, std::int64_t ticks);

}  // namespace platform::gst
