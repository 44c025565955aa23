// The engine's result codes in words: what InitDriverRm answered, and which step stopped the recipe
// that OpenFileRm ran. A recipe's codes are its own: -4 names one step in BuildMp3Soft and another in
// BuildMpegCardDirect, so a meaning is looked up by recipe and code together.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vodplay {

struct CodeMeaning {
  std::int32_t code;
  std::string_view meaning;
};

struct RecipeCodes {
  std::string_view recipe;  // as vod::ChooseRecipe names it
  std::string_view builds;  // what the recipe builds a graph for, for people reading the table
  std::span<const CodeMeaning> codes;
};

// InitDriverRm's answer in words.
std::string_view InitDriverMeaning(std::int32_t result);

// OpenFileRm's answer in words, `recipe` being the one that ran. VOD_NO_SUCH_FILE comes before any
// recipe runs, when the media kind is not even detected, so it means the same whatever recipe is named;
// a code the recipe never gives is called so rather than guessed at.
std::string_view OpenFileMeaning(std::string_view recipe, std::int32_t result);

// The codes of OpenFileRm that mean the same in every recipe that gives them.
std::span<const CodeMeaning> SharedOpenCodes();

// Every recipe with all its codes, success first, in the order a reader meets the media families.
std::span<const RecipeCodes> RecipeCodeTables();

}  // namespace vodplay
