// The result codes in words: a meaning belongs to a recipe and a code together, every recipe the engine
// can choose has its table, and VOD_NO_SUCH_FILE reads the same whatever recipe is named.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/recipe_dispatch.h"
#include "graph/recipe_descriptor.h"
#include "result_codes.h"
#include "vodengine.h"

namespace vodplay_test {
namespace {

using vodplay::OpenFileMeaning;

// The tests compare with this wording exactly, so it has to change together with the text
// OpenFileMeaning returns.
constexpr std::string_view kNotGiven = "not a code this recipe gives";

// Most codes here appear under several recipes with different meanings. For example, -4 is a
// missing decoder filter for BuildMp3Soft, a missing parser for BuildWavSoft and a missing
// splitter output for BuildMpegCardDirect. A lookup by code alone could not satisfy these rows.
TEST(ResultCodes, TheSameCodeNamesTheStepOfTheRecipeThatRan) {
  struct Case {
    const char* recipe;
    std::int32_t code;
    std::string_view meaning;
  };
  const std::vector<Case> cases = {
      {"BuildMpegSoft", -403, "the file source cannot load the file"},
      {"BuildMkvSoft", -403, "the source has no \"Video 1\" pin"},
      {"BuildMp3Soft", -4, "the AudioDecoderFilter cannot be created"},
      {"BuildWavSoft", -4, "the WAVE Parser cannot be created"},
      {"BuildMpegCardDirect", -4, "the splitter has no \"Audio\" output"},
      {"BuildMpegCardPreview", -4, "the splitter has neither an \"Audio\" nor an \"AC3\" output"},
      {"BuildMpegCardPcm", -17, "the sound cannot be connected to the swapper's \"Input\""},
      {"BuildMpegSoft", -17, "the sound cannot be connected to the DirectSound renderer"},
      {"BuildMpegCardPcm", -413, "the preview's Video Renderer cannot be created"},
      {"BuildAviSoft", -413, "no video renderer can be created for the host window"},
      {"BuildWmvSoft", -503, "the DMO wrapper filter cannot be created"},
      {"BuildRealSoft", -503, "the RealAudioDecoder cannot be created"},
      {"BuildMpegCardDirect", -2, "the CardSplitter cannot be created, or the card decoder filter is missing"},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenFileMeaning(c.recipe, c.code), c.meaning) << c.recipe << " " << c.code;
}

// Some of these codes do have a meaning elsewhere: -17 belongs to BuildMpegCardPcm and -413 to
// BuildAviSoft. The lookup must therefore not fall back on another recipe's table.
TEST(ResultCodes, CodesARecipeNeverGivesAreCalledSo) {
  // Mode 4 plays on without sound when DirectSound cannot be attached; card-splitter recipes have no
  // host-window renderer; the soft MPEG recipe has no -1.
  for (const auto& [recipe, code] : std::vector<std::pair<const char*, std::int32_t>>{
           {"BuildMpegCardDirectSound", -17}, {"BuildMpegCardDirect", -413}, {"BuildMpegSoft", -1},
           {"BuildMpegCardDirect", -9}, {"BuildMp3Soft", -5}})
    EXPECT_EQ(OpenFileMeaning(recipe, code), kNotGiven) << recipe << " " << code;
}

TEST(ResultCodes, MissingFileReadsTheSameWhateverRecipeIsNamed) {
  // The text found under the name "none" serves as the reference that each recipe's own answer is
  // compared with.
  const std::string_view missing = OpenFileMeaning("none", VOD_NO_SUCH_FILE);
  EXPECT_EQ(missing, "the file does not exist, or its kind has no recipe");
  for (const vod::RecipeDescriptor* recipe : vod::RecipeDescriptors())
    EXPECT_EQ(OpenFileMeaning(recipe->name, VOD_NO_SUCH_FILE), missing) << recipe->name;
}

TEST(ResultCodes, EveryRecipeTheEngineChoosesHasItsTable) {
  // This list is kept by hand: a media kind added to the engine is covered only once it is added
  // here too.
  const vod::MediaKind kinds[] = {vod::MediaKind::Other, vod::MediaKind::Vob, vod::MediaKind::Mpg, vod::MediaKind::Dat,
                                  vod::MediaKind::Wmv,   vod::MediaKind::Avi, vod::MediaKind::Wav, vod::MediaKind::Mp3,
                                  vod::MediaKind::Rm,    vod::MediaKind::Divx, vod::MediaKind::Mkv};
  // The loops try 11 kinds, 2 driver modes and 6 MPEG modes, 132 combinations in all, and the set
  // folds repeated names into one.
  std::set<std::string> chosen;
  for (vod::MediaKind kind : kinds)
    for (vod::DriverMode mode : {vod::DriverMode::Soft, vod::DriverMode::Card})
      for (std::int32_t mpeg_mode = 0; mpeg_mode <= 5; ++mpeg_mode) chosen.insert(vod::ChooseRecipe(kind, mode, mpeg_mode).name);

  std::set<std::string> tabulated;
  for (const vod::RecipeDescriptor* recipe : vod::RecipeDescriptors()) tabulated.insert(std::string(recipe->name));
  // Equality works both ways: a recipe chosen without a table fails, and so does a table whose
  // recipe is not chosen by any combination.
  EXPECT_EQ(chosen, tabulated);
  // "the graph is built" is 18 characters long, so a recipe may add its own words after it.
  for (const std::string& recipe : chosen) EXPECT_EQ(OpenFileMeaning(recipe, 0).substr(0, 18), "the graph is built") << recipe;
}

// Inserting a code already seen reports false. A repeated code would give one recipe two meanings
// for the same answer.
TEST(ResultCodes, NoRecipeListsACodeTwice) {
  for (const vod::RecipeDescriptor* recipe : vod::RecipeDescriptors()) {
    std::set<std::int32_t> seen;
    for (const vod::CodeRow& c : recipe->codes) EXPECT_TRUE(seen.insert(c.code).second) << recipe->name << " " << c.code;
  }
}

// Here 0 means card mode and 1 means soft mode, so 0 is not a plain "success". The first two
// checks compare only the 9 characters that name the mode.
TEST(ResultCodes, InitDriverAnswers) {
  EXPECT_EQ(vodplay::InitDriverMeaning(0).substr(0, 9), "card mode");
  EXPECT_EQ(vodplay::InitDriverMeaning(1).substr(0, 9), "soft mode");
  EXPECT_EQ(vodplay::InitDriverMeaning(-1), "COM could not be initialised on this thread");
  EXPECT_EQ(vodplay::InitDriverMeaning(2), "not an answer InitDriverRm gives");
}

}  // namespace
}  // namespace vodplay_test
