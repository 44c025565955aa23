// The engine's result codes in words: what InitDriverRm answered, and which step stopped the recipe
// that OpenFileRm ran. A recipe's codes are its own: the same number can name one step in one recipe
// and another step in the next, so a meaning is looked up by recipe and code together. The words come
// from the recipes' descriptors (graph/recipe_descriptor.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "graph/recipe_descriptor.h"

namespace vodplay {


// InitDriverRm's answer in words.
std::string_view InitDriverMeaning(std::int32_t result);

// OpenFileRm's answer in words, `recipe` being the one that ran. VOD_NO_SUCH_FILE comes before any
// recipe runs, when the media kind is not even detected, so it means the same whatever recipe is named;
// a code the recipe never gives is called so rather than guessed at.
std::string_view OpenFileMeaning(std::string_view recipe, std::int32_t result);

// The codes of OpenFileRm that mean the same in every recipe that gives them.
std::span<const vod::CodeRow> SharedOpenCodes();

// The reference of every result code in Markdown, per recipe with its media kinds and modes: what
// vodplay --codes prints and docs/result-codes.md holds.
std::string CodesReference();

}  // namespace vodplay
