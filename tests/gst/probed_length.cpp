/*
 * Runs ffprobe through a shell and folds its packet lines, one by one, into a single time span
 * shared by all streams.
 */
#include "probed_length.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace gsttest {

std::optional<double> ProbedLengthMs(const std::string& path) {
  const std::string command =
      "ffprobe -v error -show_entries packet=stream_index,pts_time,dts_time,duration_time -of csv=p=0 '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::map<int, double> delay;
  double first = 1e300, end = -1e300;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    int stream = 0;
    char pts_text[32] = {}, dts_text[32] = {};
    double duration = 0;
    // Three fields are enough: a duration of N/A fails to parse and stays 0, so that packet ends
    // where it starts.
    if (std::sscanf(line, "%d,%31[^,],%31[^,],%lf", &stream, pts_text, dts_text, &duration) < 3) continue;
    const bool stamped = std::strcmp(pts_text, "N/A") != 0, decoded = std::strcmp(dts_text, "N/A") != 0;
    if (!stamped && !decoded) continue;
    const double dts = decoded ? std::atof(dts_text) : 0;
    // A stream last seen with pts 0.12 and dts 0.04 has delay 0.08, so its next packet with only
    // dts 0.08 lands at 0.16.
    const double pts = stamped ? std::atof(pts_text) : dts + delay[stream];
    if (stamped && decoded) delay[stream] = pts - dts;
    first = std::min(first, pts);
    end = std::max(end, pts + duration);
  }
  ::pclose(pipe);
  // With no usable packet the starting extremes remain, which also covers a shell that could not
  // run ffprobe.
  if (end <= first) return std::nullopt;
  return (end - first) * 1000;
}

}  // namespace gsttest
