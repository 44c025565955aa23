// vodplay's command line: what the person asked for, checked before the engine is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host.h"
#include "vodengine.h"

namespace vodplay {

// What vodplay's exit status tells the caller; --help lists them.
enum ExitCode : int {
  kPlayedToTheEnd = 0,    // also: --info opened the file
  kEngineRefused = 1,     // InitDriverRm failed, or OpenFileRm gave a negative result
  kBadCommandLine = 2,
  kStoppedEarly = 3,      // quit key, the host window closed, or stopped and left idle
  kInterruptedBase = 128  // plus the signal: 130 for SIGINT, 143 for SIGTERM
};

struct Options {
  std::string file;
  bool info = false;
  bool watch = false;
  bool quiet = false;
  bool check = false;        // --check: what this machine can build, no FILE
  bool codes = false;        // --codes: the result codes' reference, no FILE
  bool version = false;      // --version: the version and the installation, no FILE
  bool json = false;         // --json: the --info report as one JSON object
  std::string dot_file;      // --dot FILE: the built graph as Graphviz DOT
  std::string render_as;     // --png or --svg: the DOT file rendered beside it, with dot
  std::optional<std::int32_t> mode;  // the MPEG output mode; unset, OpenFileRm gets VOD_MPEG_CARD_DIRECT
  std::optional<std::int32_t> volume;
  std::optional<std::int32_t> track;
  std::optional<std::int32_t> seek_ms;
  std::optional<std::int32_t> pause_ms;
  int window_width = 0;  // 0: no host window
  int window_height = 0;
  HostSettings host;

  std::int32_t MpegOutputMode() const { return mode.value_or(VOD_MPEG_CARD_DIRECT); }
  // The drawing of the --dot file that --png or --svg asks for: the DOT file's name with that extension.
  std::string DrawingFile() const;
};

struct CommandLine {
  enum class Outcome { Run, Help, Refused };
  Outcome outcome = Outcome::Run;
  Options options;    // complete when the outcome is Run
  std::string error;  // when Refused: what is wrong, naming the argument
};

// Reads the arguments after the program's name. The first wrong argument refuses the whole line;
// --help or -h before it asks for the usage instead.
CommandLine ParseCommandLine(std::span<const std::string> args);

// The channel codes the engine defines: 0 both channels, 1 left, 2 right.
inline constexpr std::int32_t kLastChannelCode = 2;

// The text --help prints: options, keys, exit codes and the commonest result codes.
std::string UsageText();

}  // namespace vodplay
