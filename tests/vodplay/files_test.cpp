// What vodplay does with the files it is given: a media path that cannot be played is named with the
// reason before the engine's code; an output that is an input, under any name, is refused and the input
// keeps every byte; an output that cannot be written ends the run with status 1 and the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vodplay/vodplay_process.h"

namespace vodplay_test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// --- Paths that cannot be played ---------------------------------------------------------------------

struct PathCase {
  const char* what;
  std::string path;
  std::string reason;
  uid_t as_user = 0;
};

TEST(MediaPath, EachUnplayablePathIsNamedWithItsReasonAndTheEnginesCode) {
  ScratchDir dir;
  const std::string empty = dir.Path("empty.vob");
  std::ofstream(empty).close();
  const std::string locked = dir.Path("locked.wav");
  fs::copy_file(MediaFile("real/tone.wav"), locked);
  fs::permissions(locked, fs::perms::none);
  fs::create_directory(dir.Path("folder.vob"));
  // Root reads any file; a user without rights meets the refusal a person would.
  const uid_t reader = geteuid() == 0 ? kNobody : 0;
  const std::vector<PathCase> cases = {
      {"missing", dir.Path("missing.vob"), "No such file or directory"},
      {"below a file", locked + "/inner.vob", "Not a directory"},
      {"directory", dir.Path("folder.vob"), "Is a directory"},
      {"empty", empty, "empty file"},
      {"unreadable", locked, "Permission denied", reader},
  };
  for (const PathCase& c : cases) {
    // vodplay itself is run as the other user too, so it must be where that user may run it.
    const Finished run = RunVodplay({"--headless", c.path}, {{"VODENGINE_INSTALLATION=sim"}, c.as_user});
    EXPECT_EQ(run.exit_status, 1) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find("vodplay: " + c.path + ": " + c.reason + "; OpenFileRm = "), std::string::npos)
        << c.what << ": " << run.err;
  }
}

// --- Outputs that are inputs ---------------------------------------------------------------------------

struct OutputCase {
  const char* what;
  std::vector<std::string> args;  // FILE last
  std::string refusal;            // the start of the reason, after "vodplay: "
  std::vector<std::string> environment = {};
};

TEST(Outputs, AnOutputThatIsAnInputIsRefusedAndTheInputKeepsEveryByte) {
  ScratchDir dir;
  // Media kinds come from the file's bytes, so the names can be anything a mistake gives them.
  const std::string media = dir.Path("v.mpg");
  fs::copy_file(MediaFile("real/one_track.mpg"), media);
  const std::string original = ReadWhole(media);
  const std::string hard_link = dir.Path("same.wav");
  fs::create_hard_link(media, hard_link);
  fs::create_directory(dir.Path("sub"));
  const std::string other_name = dir.Path("sub/../v.mpg");
  // A media file that the drawing of the graph would replace.
  const std::string drawn = dir.Path("graph.png");
  fs::copy_file(media, drawn);
  fs::copy_file(media, dir.Path("v.card.png"));
  const std::vector<OutputCase> cases = {
      {"sound over the media", {"--audio-out", media, media}, "--audio-out " + media + ": is " + media},
      {"picture over a hard link of it", {"--picture-out", hard_link, media},
       "--picture-out " + hard_link + ": is " + media},
      {"graph over another name of it", {"--dot", other_name, media}, "--dot " + other_name + ": is " + media},
      {"drawing over the media", {"--dot", dir.Path("graph.dot"), "--png", drawn},
       "--png " + drawn + ": is " + drawn},
      {"drawing over the DOT file it is drawn from", {"--dot", dir.Path("g.png"), "--png", media},
       "--png " + dir.Path("g.png") + ": is " + dir.Path("g.png")},
      {"the card's picture over the media", {"--card", "--picture-out", dir.Path("v.png"), dir.Path("v.card.png")},
       "--picture-out (the card's) " + dir.Path("v.card.png") + ": is " + dir.Path("v.card.png")},
      {"the diagnostic channel's file over the media", {media}, "VODENGINE_LOG " + media + ": is " + media,
       {"VODENGINE_LOG=" + media}},
  };
  for (const OutputCase& c : cases) {
    const Finished run = RunVodplay(c.args, {c.environment});
    EXPECT_EQ(run.exit_status, 1) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find("vodplay: " + c.refusal), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(ReadWhole(c.args.back()), original) << c.what;
  }
  EXPECT_FALSE(fs::exists(dir.Path("g.png"))) << "nothing is written when an output is refused";
}

// --- Outputs that cannot be written ---------------------------------------------------------------------

TEST(Outputs, AnOutputThatCannotBeWrittenEndsWithStatusOneAndTheReason) {
  ScratchDir dir;
  const std::string nowhere = dir.Path("no-such-folder");
  const std::vector<OutputCase> cases = {
      {"--dot into a missing folder", {"--dot", nowhere + "/g.dot"},
       "--dot " + nowhere + "/g.dot: cannot be written: No such file or directory"},
      {"--dot onto a folder", {"--dot", dir.Path("")}, "--dot " + dir.Path("") + ": cannot be written: Is a directory"},
      {"--audio-out into a missing folder", {"--audio-out", nowhere + "/a.wav"},
       "--audio-out " + nowhere + "/a.wav: cannot be written: No such file or directory"},
      {"--picture-out onto a folder", {"--picture-out", dir.Path("")},
       "--picture-out " + dir.Path("") + ": cannot be written: Is a directory"},
  };
  for (const OutputCase& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--headless", MediaFile("real/one_track.mpg")});
    const Finished run = RunVodplay(args);
    EXPECT_EQ(run.exit_status, 1) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find("vodplay: " + c.refusal), std::string::npos) << c.what << ": " << run.err;
  }
  EXPECT_FALSE(fs::exists(nowhere)) << "the check creates no folder";
}

}  // namespace
}  // namespace vodplay_test
