// vodplay's command line: what each option sets, what is refused and how the refusal names the argument,
// and where options end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "options.h"
#include "vodengine.h"

namespace vodplay_test {
namespace {

using vodplay::CommandLine;
using vodplay::Options;
using vodplay::ParseCommandLine;
using Args = std::vector<std::string>;

// The arguments come without the program's name, so an empty list stands for a bare call and is
// refused with "no FILE given".
CommandLine Parse(const Args& args) { return ParseCommandLine(args); }

// --- What the accepted options set ------------------------------------------------------------------------

struct Accepted {
  Args args;
  // A predicate rather than a whole expected Options, so a row checks just the fields it reads; a
  // wrong value in another field goes unnoticed by that row.
  std::function<bool(const Options&)> holds;
  const char* what;
};

// Each row has to end in f.vob, because the loop compares the parsed file with that one name.
TEST(CommandLine, EachOptionSetsWhatItNames) {
  // Values sit on the edges that are still accepted: volume 0 and 100, window sides 1 and 32767,
  // track and seek 0. Both spellings occur, the value as the next argument and the value after =.
  // A leading dash does not stop -7 from being the value of --mode, whereas --quiet after --volume
  // counts as a missing value in the refusals below.
  const std::vector<Accepted> cases = {
      {{"f.vob"},
       [](const Options& o) { return o.MpegOutputMode() == VOD_MPEG_CARD_DIRECT && !o.mode && !o.volume && !o.track; },
       "defaults: mode 1 handed on, nothing else chosen"},
      {{"--info", "f.vob"}, [](const Options& o) { return o.info; }, "--info"},
      {{"--watch", "--quiet", "f.vob"}, [](const Options& o) { return o.watch && o.quiet; }, "flags"},
      {{"--mode", "3", "f.vob"}, [](const Options& o) { return o.mode == 3 && o.MpegOutputMode() == 3; }, "--mode"},
      {{"--mode", "-7", "f.vob"}, [](const Options& o) { return o.MpegOutputMode() == -7; },
       "any mode reaches the engine, which counts it as 1"},
      {{"--volume", "0", "f.vob"}, [](const Options& o) { return o.volume == 0; }, "lowest volume"},
      {{"--volume=100", "f.vob"}, [](const Options& o) { return o.volume == 100; }, "highest volume, after ="},
      {{"--track", "0", "f.vob"}, [](const Options& o) { return o.track == 0; }, "the first track is 0"},
      {{"--seek", "0", "--pause", "5000", "f.vob"}, [](const Options& o) { return o.seek_ms == 0 && o.pause_ms == 5000; },
       "--seek and --pause"},
      {{"--window", "640x480", "f.vob"}, [](const Options& o) { return o.window_width == 640 && o.window_height == 480; },
       "--window"},
      {{"--window=1X32767", "f.vob"}, [](const Options& o) { return o.window_width == 1 && o.window_height == 32767; },
       "window sides at their limits, capital X"},
      {{"--volume", "20", "--volume", "30", "f.vob"}, [](const Options& o) { return o.volume == 30; },
       "the last of a repeated option wins"},
  };
  for (const Accepted& c : cases) {
    const CommandLine line = Parse(c.args);
    // Stops the whole test at the first refused row, since the options of a refused line say
    // nothing about what was set; the parser's error goes into the failure message.
    ASSERT_EQ(line.outcome, CommandLine::Outcome::Run) << c.what << ": " << line.error;
    EXPECT_TRUE(c.holds(line.options)) << c.what;
    // Shows that option values were consumed: in --seek 0 --pause 5000 f.vob neither 0 nor 5000
    // may be left over as a FILE.
    EXPECT_EQ(line.options.file, "f.vob") << c.what;
  }
}

TEST(CommandLine, HostOptionsFillTheHostSettings) {
  const CommandLine line =
      Parse({"--card", "--headless", "--audio-out", "a.wav", "--picture-out=p.png", "f.vob"});
  ASSERT_EQ(line.outcome, CommandLine::Outcome::Run) << line.error;
  EXPECT_TRUE(line.options.host.with_card);
  EXPECT_TRUE(line.options.host.headless);
  EXPECT_EQ(line.options.host.audio_out, "a.wav");
  EXPECT_EQ(line.options.host.picture_out, "p.png");
}

TEST(CommandLine, ReportsWithoutAFile) {
  // These three reports run with no FILE, unlike --quiet alone, and are refused when one is given.
  const CommandLine codes = Parse({"--codes"});
  ASSERT_EQ(codes.outcome, CommandLine::Outcome::Run) << codes.error;
  EXPECT_TRUE(codes.options.codes);
  // Asking for one report must not switch on the other.
  EXPECT_FALSE(codes.options.check);
  const CommandLine check = Parse({"--check"});
  ASSERT_EQ(check.outcome, CommandLine::Outcome::Run) << check.error;
  EXPECT_TRUE(check.options.check);
  EXPECT_FALSE(check.options.codes);
  const CommandLine version = Parse({"--version"});
  ASSERT_EQ(version.outcome, CommandLine::Outcome::Run) << version.error;
  EXPECT_TRUE(version.options.version);
}

// The drawing takes the DOT file's name with the format's extension, whatever dots the folders have.
TEST(CommandLine, TheDrawingIsTheDotFileWithTheFormatsExtension) {
  // An extension in the last path component is replaced, and a name without one gets it appended.
  // The dot in v1.2/graph belongs to the folder, so cutting at the last dot of the whole path
  // would wrongly give v1.png. Without --png or --svg the drawing's name is empty.
  const struct {
    Args args;
    std::string drawing;
  } cases[] = {
      {{"--dot", "g.dot", "--png", "f.vob"}, "g.png"},
      {{"--dot", "out/graph", "--svg", "f.vob"}, "out/graph.svg"},
      {{"--dot", "v1.2/graph", "--png", "f.vob"}, "v1.2/graph.png"},
      {{"--dot", "g.dot", "f.vob"}, ""},
  };
  for (const auto& c : cases) {
    const CommandLine line = Parse(c.args);
    ASSERT_EQ(line.outcome, CommandLine::Outcome::Run) << line.error;
    // Element 1 is the DOT file's name, so each row has to begin with --dot and its value.
    EXPECT_EQ(line.options.DrawingFile(), c.drawing) << c.args[1];
  }
}

// --- Refusals name the argument --------------------------------------------------------------------------

struct Refused {
  Args args;
  // Compared as a whole, so a change to a message's wording has to be made here too.
  std::string error;
};

TEST(CommandLine, RefusalsNameTheArgumentAndTheFault) {
  // The number cases differ in which limit they hit. The 20-digit volume exceeds even 64 bits, yet
  // is reported as out of range with its digits intact, not as a malformed number. 2147483648 is
  // one above the largest 32-bit integer and -2147483649 one below the smallest; --mode accepts
  // negatives, so just the integer's size limits it. A window size splits at its first x:
  // 640x480x2 gives the height 480x2, and 640x an empty height.
  const std::vector<Refused> cases = {
      {{"--volume", "150", "f.vob"}, "--volume: 150 is outside 0 to 100"},
      {{"--volume", "-1", "f.vob"}, "--volume: -1 is outside 0 to 100"},
      {{"--volume=99999999999999999999", "f.vob"}, "--volume: 99999999999999999999 is outside 0 to 100"},
      {{"--volume", "5x", "f.vob"}, "--volume: \"5x\" is not a whole number"},
      {{"--volume", "", "f.vob"}, "--volume: \"\" is not a whole number"},
      {{"--track", "-1", "f.vob"}, "--track: -1 is below 0"},
      {{"--seek", "-5", "f.vob"}, "--seek: -5 is below 0"},
      {{"--pause", "2147483648", "f.vob"}, "--pause: 2147483648 does not fit in a 32-bit integer"},
      {{"--mode", "-2147483649", "f.vob"}, "--mode: -2147483649 does not fit in a 32-bit integer"},
      {{"--window", "640", "f.vob"}, "--window: \"640\" is not WIDTHxHEIGHT"},
      {{"--window", "0x480", "f.vob"}, "--window: width 0 is outside 1 to 32767"},
      {{"--window", "640x", "f.vob"}, "--window: height \"\" is not a whole number"},
      {{"--window", "640x480x2", "f.vob"}, "--window: height \"480x2\" is not a whole number"},
      {{"--audio-out=", "f.vob"}, "--audio-out: needs a file name"},
      {{"--volume"}, "--volume: needs a value"},
      {{"--volume", "--quiet", "f.vob"}, "--volume: needs a value"},
      {{"--quiet=yes", "f.vob"}, "--quiet: takes no value"},
      {{"--loop", "f.vob"}, "--loop: unknown option"},
      {{"-x", "f.vob"}, "-x: unknown option (a FILE whose name starts with - goes after --)"},
      {{}, "no FILE given"},
      {{"--quiet"}, "no FILE given"},
      {{"a.vob", "b.vob"}, "one FILE at a time: \"a.vob\" and \"b.vob\" given"},
      {{"--check", "f.vob"}, "--check takes no FILE: \"f.vob\" given"},
      {{"--codes", "f.vob"}, "--codes takes no FILE: \"f.vob\" given"},
      {{"--version", "f.vob"}, "--version takes no FILE: \"f.vob\" given"},
  };
  for (const Refused& c : cases) {
    const CommandLine line = Parse(c.args);
    // Neither check stops the loop, so one run shows each row whose outcome or message is off.
    EXPECT_EQ(line.outcome, CommandLine::Outcome::Refused) << c.error;
    EXPECT_EQ(line.error, c.error);
  }
}

// --- Help, and the end of the options --------------------------------------------------------------------

TEST(CommandLine, HelpIsAskedUnlessAnEarlierArgumentIsWrong) {
  EXPECT_EQ(Parse({"--help"}).outcome, CommandLine::Outcome::Help);
  EXPECT_EQ(Parse({"-h"}).outcome, CommandLine::Outcome::Help);
  // The unknown --loop comes after --help and no longer matters; in the next line it comes first
  // and decides the outcome.
  EXPECT_EQ(Parse({"f.vob", "--help", "--loop"}).outcome, CommandLine::Outcome::Help);
  EXPECT_EQ(Parse({"--loop", "--help"}).outcome, CommandLine::Outcome::Refused);
}

TEST(CommandLine, DoubleDashMakesTheRestFiles) {
  struct Case {
    Args args;
    std::string file;
  };
  // Just the first -- ends the options: a second one is a FILE named --, and --help after it is a
  // name too. A lone - needs no -- before it to be taken as a FILE.
  for (const Case& c : std::vector<Case>{{{"--", "-x"}, "-x"},
                                         {{"--quiet", "--", "--help"}, "--help"},
                                         {{"--", "--"}, "--"},
                                         {{"-"}, "-"}}) {
    const CommandLine line = Parse(c.args);
    ASSERT_EQ(line.outcome, CommandLine::Outcome::Run) << c.file << ": " << line.error;
    EXPECT_EQ(line.options.file, c.file);
  }
  // The limit of one FILE still holds after --.
  EXPECT_EQ(Parse({"--", "a.vob", "b.vob"}).outcome, CommandLine::Outcome::Refused);
}

}  // namespace
}  // namespace vodplay_test
