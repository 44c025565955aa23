/*
 * Doubling the steps back and then bisecting keeps the calls to holds_data logarithmic in the
 * size.
 */
#include "platform/gst/data_end.h"

#include <algorithm>

namespace platform::gst {

std::uint64_t DataEnd(std::uint64_t size, std::size_t block, const std::function<bool(std::uint64_t)>& holds_data) {
  std::uint64_t empty = size;  // a block here holds no data
  std::uint64_t distance = block;
  std::uint64_t full = 0;  // a block here holds some
  while (true) {
    // Clamped because the unsigned subtraction would wrap: size 1000 with distance 1600 gives 0.
    const std::uint64_t offset = size > distance ? size - distance : 0;
    if (holds_data(offset)) {
      full = offset;
      break;
    }
    if (offset == 0) return 0;
    empty = offset;
    distance *= 2;
  }
  if (empty == size) return size;
  // Each probe keeps data at full and none at empty: from 600 and 800 with block 100, one at 700
  // ends it.
  while (empty - full > block) {
    const std::uint64_t middle = full + (empty - full) / 2;
    (holds_data(middle) ? full : empty) = middle;
  }
  return std::min(size, empty + block);
}

}  // namespace platform::gst
