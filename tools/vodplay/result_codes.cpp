/*
 * Puts the engine's result codes into words, one code at a time or as a whole Markdown page. The
 * lookups scan rows of code and meaning and fall back to a fixed phrase when nothing matches, so a
 * caller has text to print either way. The page is built from the same rows, which keeps it in
 * step with the lookups. No state is kept between calls.
 */
#include "result_codes.h"

#include <algorithm>

#include "vodengine.h"

namespace vodplay {

namespace {

constexpr vod::CodeRow kInitDriverRows[] = {
    {VOD_INIT_CARD, "card mode: the decoder card's filter was created"},
    {VOD_INIT_SOFT, "soft mode: software decoders and the system's renderers"},
    {VOD_INIT_COM_FAILED, "COM could not be initialised on this thread"},
};

const char* ModeName(vod::DriverMode mode) { return mode == vod::DriverMode::Card ? "card" : "soft"; }

template <typename T, typename Name>
std::string Joined(std::span<const T> values, Name name) {
  std::string text;
  // An empty `text` marks the first value, so 1 and 2 become "1, 2"; an empty span gives an empty
  // string.
  for (const T& value : values) text += (text.empty() ? "" : ", ") + std::string(name(value));
  return text;
}

std::string CodeTable(std::span<const vod::CodeRow> rows) {
  std::string table = "| code | meaning |\n|---|---|\n";
  // Meanings go in unescaped: a `|` or line break in one would split its row.
  for (const vod::CodeRow& row : rows)
    table += "| " + std::to_string(row.code) + " | " + std::string(row.meaning) + " |\n";
  return table;
}

std::string RecipeSection(const vod::RecipeDescriptor& recipe) {
  // The full stop is added here, so `builds` should end without one.
  std::string text = "### `" + std::string(recipe.name) + "`\n\n" + std::string(recipe.builds) + ".\n\n";
  text += "- media kinds: " + Joined(recipe.kinds, vod::KindName) + "\n";
  text += "- driver modes: " + Joined(recipe.modes, ModeName) + "\n";
  if (!recipe.mpeg_output_modes.empty())
    text +=
        "- MPEG output modes: " + Joined(recipe.mpeg_output_modes, [](std::int32_t m) { return std::to_string(m); }) +
        "\n";
  // The blank line ends the list; without it Markdown could take the table as part of the last
  // item.
  return text + "\n" + CodeTable(recipe.codes);
}

}  // namespace

std::string_view InitDriverMeaning(std::int32_t result) {
  for (const vod::CodeRow& row : kInitDriverRows)
    if (row.code == result) return row.meaning;
  return "not an answer InitDriverRm gives";
}

std::string_view OpenFileMeaning(std::string_view recipe, std::int32_t result) {
  // Tested before the lookup, so an empty or unknown recipe name still gets this meaning.
  if (result == VOD_NO_SUCH_FILE) return vod::kNoSuchFile.meaning;
  const vod::RecipeDescriptor* descriptor = vod::FindRecipeDescriptor(recipe);
  if (!descriptor) return "no recipe of that name";
  const vod::CodeRow* row = vod::FindCodeRow(*descriptor, result);
  return row ? row->meaning : "not a code this recipe gives";
}

std::span<const vod::CodeRow> SharedOpenCodes() { return vod::SharedCodeRows(); }

std::string CodesReference() {
  // Rewording this text changes the page as much as a new code does, so the docs copy must be
  // regenerated then too.
  std::string text =
      "# Result codes\n"
      "\n"
      "This page is what `vodplay --codes` prints, from the descriptors beside the recipes in\n"
      "`src/graph/recipes/`; a test compares the two, so after a change to a recipe's codes run\n"
      "`build/vodplay --codes > docs/result-codes.md`.\n"
      "\n"
      "Whenever vodplay prints a result code it prints its meaning beside it, as in\n"
      "`OpenFileRm = -403 (the file source cannot load the file)`.\n"
      "\n"
      "## InitDriverRm\n"
      "\n" +
      CodeTable(kInitDriverRows) +
      "\n"
      "## OpenFileRm\n"
      "\n"
      "`OpenFileRm` answers -100 before any recipe runs; every other code comes from the recipe that ran, and each\n"
      "recipe has codes of its own: the same number can name different steps in two recipes. `--info` prints the\n"
      "recipe beside the code.\n"
      "\n"
      "Codes that mean the same in every recipe that gives them:\n"
      "\n" +
      CodeTable(SharedOpenCodes());
  const auto recipes = vod::RecipeDescriptors();
  text += "\nThe " + std::to_string(recipes.size()) +
          " recipes, with the media kinds and driver modes each serves and its codes, success first:\n";
  // Each section ends in a table row, and the added newline sets the next heading apart from it.
  for (const vod::RecipeDescriptor* recipe : recipes) text += "\n" + RecipeSection(*recipe);
  return text;
}

}  // namespace vodplay
