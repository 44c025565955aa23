// A result code with its meaning: one row of a recipe's table. A recipe returns the row (it converts to
// its code), so the number it gives and the words vodplay prints for it are written once.
#pragma once

#include <cstdint>
#include <string_view>

namespace vod {

struct CodeRow {
  std::int32_t code;
  std::string_view meaning;

  constexpr operator std::int32_t() const { return code; }
};

// What the building blocks give, whichever recipe calls them.
inline constexpr CodeRow kNoSound{-17, "the sound cannot be connected to the DirectSound renderer"};
inline constexpr CodeRow kNoHostRenderer{-413, "no video renderer can be created for the host window"};
inline constexpr CodeRow kNoHostConnection{-414, "the video cannot be connected to the host-window renderer"};

}  // namespace vod
