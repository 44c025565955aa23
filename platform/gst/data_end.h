// Where a file's data ends: at the end of the file, or before a tail that holds none (the zero bytes of a
// preallocated file, or damaged bytes), found in a bounded number of small reads whatever the file's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::gst {

// `holds_data(offset)` says whether the `block` bytes from `offset` hold any of the data. Blocks farther and
// farther back from the end are asked until one holds data, then the stretch between it and the last that
// held none is halved down to a block. 0 when no block holds data.
std::uint64_t DataEnd(std::uint64_t size, std::size_t block, const std::function<bool(std::uint64_t)>& holds_data);

}  // namespace platform::gst
