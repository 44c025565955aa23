// A media's length as ffprobe's packet list gives it: from the earliest packet's presentation time to
// the end of the last packet (its presentation time and its duration). A packet ffprobe gives no
// presentation time (a picture that shares its PES packet with the one before) is placed by its
// decoding time and its stream's delay between the two.
#pragma once

#include <optional>
#include <string>

namespace gsttest {

// In milliseconds; nothing when ffprobe is missing or shows no packet.
std::optional<double> ProbedLengthMs(const std::string& path);

}  // namespace gsttest
