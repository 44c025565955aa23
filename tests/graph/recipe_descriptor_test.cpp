// The recipes' descriptors as the dispatch and the tools read them: every kind in every mode is served
// by exactly one recipe, the one the engine always chose for it; every descriptor is chosen somewhere;
// and each table and list of needs is one that its readers can use.
#include "graph/recipe_descriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/recipe_dispatch.h"
#include "graph/catalogue.h"

namespace recipe_test {
namespace {

using vod::DriverMode;
using vod::MediaKind;

// A new MediaKind has to be added here by hand; until then the loops below pass without covering
// it.
constexpr MediaKind kKinds[] = {MediaKind::Other, MediaKind::Vob,  MediaKind::Mpg, MediaKind::Dat,
                                MediaKind::Wmv,   MediaKind::Avi,  MediaKind::Wav, MediaKind::Mp3,
                                MediaKind::Rm,    MediaKind::Divx, MediaKind::Mkv};
constexpr DriverMode kModes[] = {DriverMode::Soft, DriverMode::Card};

// An empty list holds nothing, so a caller for whom empty means no restriction has to test for
// that itself.
template <typename T>
bool Holds(std::span<const T> values, T value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Matches the descriptors' own lists without asking ChooseRecipe. It returns every match, so that
// a gap shows as size 0 and an overlap as size 2 or more.
std::vector<const vod::RecipeDescriptor*> Serving(MediaKind kind, DriverMode mode, std::int32_t output) {
  std::vector<const vod::RecipeDescriptor*> serving;
  for (const vod::RecipeDescriptor* recipe : vod::RecipeDescriptors()) {
    if (Holds(recipe->kinds, kind) && Holds(recipe->modes, mode) &&
        (recipe->mpeg_output_modes.empty() || Holds(recipe->mpeg_output_modes, output))) {
      serving.push_back(recipe);
    }
  }
  return serving;
}

// Covers 11 kinds, 2 modes and 4 output modes, 88 combinations. Output modes outside 1 to 4 are
// left to the next test, because counting them as 1 is the dispatch's work and Serving compares
// literally.
TEST(RecipeDescriptors, EachKindModeAndOutputModeHasExactlyOneRecipe) {
  for (MediaKind kind : kKinds)
    for (DriverMode mode : kModes)
      for (std::int32_t output = 1; output <= 4; ++output)
        EXPECT_EQ(Serving(kind, mode, output).size(), 1u)
            << "kind " << static_cast<int>(kind) << ", mode " << static_cast<int>(mode) << ", output " << output;
}

// What the engine chooses, kind by kind: the program streams' card recipe by the MPEG output mode
// (outside 1 to 4 it counts as 1), the others by the driver mode or in either mode.
TEST(RecipeDescriptors, TheDispatchChoosesTheRecipeEachKindAlwaysHad) {
  struct Case {
    MediaKind kind;
    DriverMode mode;
    std::int32_t output;
    const char* recipe;
  };
  std::vector<Case> cases;
  for (MediaKind kind : {MediaKind::Other, MediaKind::Vob, MediaKind::Mpg, MediaKind::Dat}) {
    // In Soft mode the output mode must make no difference, even out of range.
    for (std::int32_t output : {-1, 0, 1, 2, 3, 4, 5})
      cases.push_back({kind, DriverMode::Soft, output, "BuildMpegSoft"});
    for (std::int32_t output : {-1, 0, 1, 5, 99})
      cases.push_back({kind, DriverMode::Card, output, "BuildMpegCardDirect"});
    cases.push_back({kind, DriverMode::Card, 2, "BuildMpegCardPreview"});
    cases.push_back({kind, DriverMode::Card, 3, "BuildMpegCardPcm"});
    cases.push_back({kind, DriverMode::Card, 4, "BuildMpegCardDirectSound"});
  }
  // Output mode 3 would pick BuildMpegCardPcm for a program stream on the card. Trying it beside 1
  // shows that these kinds ignore the output mode.
  for (std::int32_t output : {1, 3}) {
    for (MediaKind kind : {MediaKind::Avi, MediaKind::Divx}) {
      cases.push_back({kind, DriverMode::Soft, output, "BuildAviSoft"});
      cases.push_back({kind, DriverMode::Card, output, "BuildAviCard"});
    }
    cases.push_back({MediaKind::Wav, DriverMode::Soft, output, "BuildWavSoft"});
    cases.push_back({MediaKind::Wav, DriverMode::Card, output, "BuildWavCard"});
    cases.push_back({MediaKind::Mp3, DriverMode::Soft, output, "BuildMp3Soft"});
    cases.push_back({MediaKind::Mp3, DriverMode::Card, output, "BuildMp3Card"});
    for (DriverMode mode : kModes) {
      cases.push_back({MediaKind::Wmv, mode, output, "BuildWmvSoft"});
      cases.push_back({MediaKind::Rm, mode, output, "BuildRealSoft"});
      cases.push_back({MediaKind::Mkv, mode, output, "BuildMkvSoft"});
    }
  }
  for (const Case& c : cases) {
    const vod::Recipe chosen = vod::ChooseRecipe(c.kind, c.mode, c.output);
    EXPECT_STREQ(chosen.name, c.recipe) << "kind " << static_cast<int>(c.kind) << ", mode " << static_cast<int>(c.mode)
                                        << ", output " << c.output;
    const vod::RecipeDescriptor* descriptor = vod::FindRecipeDescriptor(c.recipe);
    ASSERT_NE(descriptor, nullptr) << c.recipe;
    // Name and build function are compared separately, because a right name could be paired with
    // another recipe's function.
    EXPECT_EQ(chosen.build, descriptor->build) << c.recipe;
  }
  // An unknown kind still gets a printable name, but its build is null, so a caller must check
  // build before calling it.
  EXPECT_STREQ(vod::ChooseRecipe(static_cast<MediaKind>(11), DriverMode::Soft, 1).name, "none");
  EXPECT_EQ(vod::ChooseRecipe(static_cast<MediaKind>(11), DriverMode::Soft, 1).build, nullptr);
}

// The comparison works both ways: a descriptor that is never chosen and a chosen name without a
// descriptor each make the sets differ. Output modes 1 to 4 suffice, since others count as 1.
TEST(RecipeDescriptors, EveryRecipeIsChosenForSomeKindAndMode) {
  std::set<std::string> chosen;
  for (MediaKind kind : kKinds)
    for (DriverMode mode : kModes)
      for (std::int32_t output = 1; output <= 4; ++output) chosen.insert(vod::ChooseRecipe(kind, mode, output).name);
  std::set<std::string> described;
  for (const vod::RecipeDescriptor* recipe : vod::RecipeDescriptors()) described.insert(std::string(recipe->name));
  EXPECT_EQ(chosen, described);
  // A set keeps one copy of a repeated name, so a shared name leaves it shorter than the list of
  // descriptors.
  EXPECT_EQ(described.size(), vod::RecipeDescriptors().size()) << "two descriptors share a name";
}

TEST(RecipeDescriptors, EachTableStartsWithSuccessAndWordsEveryCode) {
  for (const vod::RecipeDescriptor* recipe : vod::RecipeDescriptors()) {
    // Calling front() on an empty table is undefined, so the test has to stop here.
    ASSERT_FALSE(recipe->codes.empty()) << recipe->name;
    EXPECT_EQ(recipe->codes.front().code, 0) << recipe->name;
    EXPECT_FALSE(recipe->builds.empty()) << recipe->name;
    for (std::size_t i = 0; i < recipe->codes.size(); ++i) {
      const vod::CodeRow& row = recipe->codes[i];
      EXPECT_FALSE(row.meaning.empty()) << recipe->name << " " << row.code;
      // Row 0 is the success row. Later rows must be negative, which also rules out a second 0.
      if (i > 0) {
        EXPECT_LT(row.code, 0) << recipe->name << ": only success is 0 or more";
      }
      // -100 is OpenFileRm's own, before any recipe runs.
      EXPECT_NE(row.code, vod::kNoSuchFile.code) << recipe->name;
    }
  }
}

// The deployment check names each need by the catalogue, so each class must be one the catalogue knows.
TEST(RecipeDescriptors, EveryNeededClassIsInTheCatalogue) {
  for (const vod::RecipeDescriptor* recipe : vod::RecipeDescriptors()) {
    // An empty list would pass the loop below without a single check.
    EXPECT_FALSE(recipe->needs.empty()) << recipe->name;
    for (const vod::ClassNeed& need : recipe->needs) {
      ASSERT_NE(need.any_of.front(), nullptr) << recipe->name << ": a need without a first choice";
      // Choices fill the slots from the front and null marks an unused one. A first choice
      // followed only by nulls passes; a first choice, a null and then another choice fails at
      // that last one, since ended is already true.
      bool ended = false;
      for (const CLSID* choice : need.any_of) {
        if (!choice) {
          ended = true;
          continue;
        }
        EXPECT_FALSE(ended) << recipe->name << ": a choice after an empty slot";
        EXPECT_NE(vod::ClassRoleName(*choice), nullptr) << recipe->name << ": a class the catalogue does not name";
      }
    }
  }
}

}  // namespace
}  // namespace recipe_test
