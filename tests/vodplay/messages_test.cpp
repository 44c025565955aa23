// What vodplay tells its user: its version, nothing but errors when asked to be quiet, which stream of
// the file stands behind each track code, which codes it refuses, and, of a file that does not play,
// why: the graph that plays nothing, or the coding the decoders refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "vodplay/vodplay_process.h"
#include "wav_analysis.h"

namespace vodplay_test {
namespace {

namespace fs = std::filesystem;

// --- Version and quiet ---------------------------------------------------------------------------------

TEST(Messages, VersionNamesTheBuildsVersionAndTheInstallationInUse) {
  // The summary must follow the version line directly, so each case ties an installation to the
  // text printed for it.
  const struct {
    const char* installation;
    const char* summary;
  } cases[] = {{"sim", "installation: simulated"}, {"gst", "installation: GStreamer"}};
  for (const auto& c : cases) {
    // The variable is set in the child process only, so one case cannot influence the next or any
    // other test.
    const Finished run = RunVodplay({"--version"}, {{std::string("VODENGINE_INSTALLATION=") + c.installation}});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // Searching backwards from position 0 can match only at the start of the output, so this is a
    // test for a prefix; whatever follows the summary is left open.
    EXPECT_EQ(run.out.rfind("vodplay " VOD_VERSION " (vodengine " VOD_VERSION ")\n" + std::string(c.summary), 0), 0u)
        << run.out;
  }
  EXPECT_EQ(RunVodplay({"--version", "f.vob"}).exit_status, 2) << "--version takes no FILE";
}

// Silence alone would also fit a program that did nothing, so the first run must leave its sound
// file behind. The second run shows that an error still gets through, on the error stream and not
// on the output.
TEST(Messages, QuietPrintsErrorsOnly) {
  ScratchDir dir;
  const Finished played = RunVodplay({"--quiet", "--headless", "--audio-out", dir.Path("a.wav"), MediaFile("real/tone.wav")});
  EXPECT_EQ(played.exit_status, 0) << played.err;
  EXPECT_EQ(played.out, "");
  EXPECT_EQ(played.err, "");
  EXPECT_TRUE(fs::exists(dir.Path("a.wav"))) << "quiet, not idle";
  // Nothing creates this file in the fresh directory, so opening it is certain to fail.
  const Finished refused = RunVodplay({"--quiet", "--headless", dir.Path("missing.vob")});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err.rfind("vodplay: " + dir.Path("missing.vob") + ": No such file or directory", 0), 0u)
      << refused.err;
}

// --- Track codes ---------------------------------------------------------------------------------------

TEST(TrackCodes, EachCodeIsListedWithTheFilesStreamBehindIt) {
  // With three streams, code c stands for stream 3 - c: code 0 is Audio 3, code 1 is Audio 2 and
  // code 2 is Audio 1.
  const std::string media = MediaFile("real/three_tracks.vob");
  // The program stream recipe feeds the switcher from the last audio stream down.
  const std::string listed = "code 0 = Audio 3 (MPEG audio layer I/II), code 1 = Audio 2 (MPEG audio layer I/II), "
                             "code 2 = Audio 1 (MPEG audio layer I/II)";
  const Finished info = RunVodplay({"--info", "--headless", media});
  ASSERT_EQ(info.exit_status, 0) << info.err;
  // The newline closes the match, so a fourth code after the three would fail here.
  EXPECT_NE(info.out.find("track codes:  " + listed + "\n"), std::string::npos) << info.out;
  const Finished json = RunVodplay({"--json", "--headless", media});
  ASSERT_EQ(json.exit_status, 0) << json.err;
  // The match ends inside the second entry, which is enough to fix the order and the names of the
  // fields.
  EXPECT_NE(json.out.find("\"track_codes\": [{\"code\": 0, \"stream\": \"Audio 3\", \"coding\": \"MPEG audio layer "
                          "I/II\"}, {\"code\": 1, \"stream\": \"Audio 2\""),
            std::string::npos)
      << json.out;
}

// The listing is held against the sound itself: each run writes what it plays to a WAV file, and
// its strongest frequency tells which stream was decoded. Code 0 must give 1320 Hz, the third
// tone, and code 2 must give 440 Hz, the first.
TEST(TrackCodes, TheTrackCodeChosenPlaysTheStreamTheListingNames) {
  // The file's audio streams are tones of 440, 880 and 1320 Hz, in that order.
  const struct {
    int code;
    const char* stream;
    double hz;
  } cases[] = {{0, "Audio 3", 1320.0}, {2, "Audio 1", 440.0}};
  for (const auto& c : cases) {
    ScratchDir dir;
    const Finished run = RunVodplay({"--headless", "--track", std::to_string(c.code), "--audio-out", dir.Path("t.wav"),
                                     MediaFile("real/three_tracks.vob")});
    // A failed run may leave no sound file to analyse, so the test stops here instead of going on
    // to a misleading frequency.
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.out.find("track " + std::to_string(c.code) + " = " + c.stream + " (MPEG audio layer I/II) of codes 0-2"),
              std::string::npos)
        << run.out;
    const wav::Audio audio = wav::Read(dir.Path("t.wav"));
    // The tones lie 440 Hz apart, so a tolerance of 3 Hz absorbs the error of the measurement but
    // cannot let a wrong stream pass.
    EXPECT_NEAR(wav::DominantFrequency(wav::Mix(audio), audio.sample_rate, 0.3, 1.5), c.hz, 3.0) << c.code;
  }
}

// The same number is refused for different reasons. With one audio track the code selects a
// channel, with several it selects a stream, so 3 is out of range in both files but the
// explanations differ. A negative code is refused in words that do not depend on the file.
TEST(TrackCodes, CodesTheFileOrTheEngineDoesNotHaveAreRefusedAsBadArguments) {
  const struct {
    const char* file;
    const char* track;
    const char* refusal;
  } cases[] = {
      {"real/one_track.mpg", "3", "--track 3: the file has one audio track, so this is a channel code, and the engine "
                                  "defines 0 (both channels), 1 (left) and 2 (right) only"},
      {"real/one_track.mpg", "9", "--track 9: the file has one audio track"},
      {"real/three_tracks.vob", "3", "--track 3: the file's track codes are 0 to 2"},
      {"real/one_track.mpg", "-1", "--track: -1 is below 0"},
  };
  for (const auto& c : cases) {
    const Finished run = RunVodplay({"--headless", "--track", c.track, MediaFile(c.file)});
    // Status 2 marks bad arguments, as opposed to the 1 given for a file that does not play.
    EXPECT_EQ(run.exit_status, 2) << c.file << " " << c.track;
    EXPECT_NE(run.err.find(std::string("vodplay: ") + c.refusal), std::string::npos) << run.err;
  }
}

// --- Why a file does not play --------------------------------------------------------------------------

TEST(Verdicts, AZeroThatPlaysNothingIsToldApartFromASuccess) {
  ScratchDir dir;
  // Named as WAVE but not one: the WAV recipe answers 0 when its parser cannot take the source.
  const std::string noise = dir.Path("noise.wav");
  // The fixed seed makes the noise the same on every run, so the outcome cannot change by chance.
  std::mt19937 random(7);
  std::ofstream file(noise, std::ios::binary);
  for (int i = 0; i < 4096; ++i) file.put(static_cast<char>(random()));
  // The file is closed before vodplay starts, since bytes still in the stream's buffer would be
  // missing from what the other process reads.
  file.close();
  const struct {
    std::string file;
    int exit_status;
    const char* plays;
  } cases[] = {{MediaFile("real/tone.wav"), 0, "yes"}, {noise, 1, "no"}};
  // Both files report result 0, so only the "plays" line and the exit status tell them apart.
  for (const auto& c : cases) {
    const Finished run = RunVodplay({"--info", "--headless", c.file});
    EXPECT_EQ(run.exit_status, c.exit_status) << c.file << ": " << run.err;
    EXPECT_NE(run.out.find("result:       0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string("plays:        ") + c.plays + "\n"), std::string::npos) << run.out;
  }
  // Without --info the same verdict has to arrive as an error message that names the recipe, the
  // file and the misleading 0.
  const Finished nothing = RunVodplay({"--headless", noise});
  EXPECT_EQ(nothing.exit_status, 1);
  EXPECT_NE(nothing.err.find("BuildWavSoft built a graph for " + noise + " that plays nothing: OpenFileRm = 0"),
            std::string::npos)
      << nothing.err;
}

TEST(Verdicts, ARefusedFileNamesTheCodingTheDecodersRefused) {
  // Raw pictures in Matroska: a coding none of the decoders takes.
  const Finished run = RunVodplay({"--headless", MediaFile("real/raw_picture.mkv")});
  EXPECT_EQ(run.exit_status, 1);
  // The directory, the exact negative code, its meaning and the refusing decoders are left open.
  // The recipe, the file's name and the coding video/x-raw are fixed.
  EXPECT_TRUE(std::regex_search(run.err, std::regex("BuildMkvSoft could not build a graph for .*raw_picture\\.mkv: "
                                                    "OpenFileRm = -[0-9]+ \\([^)]*\\); video: video/x-raw, which no "
                                                    "decoder of this installation takes \\(refused by [^)]+\\)")))
      << run.err;
}

}  // namespace
}  // namespace vodplay_test
