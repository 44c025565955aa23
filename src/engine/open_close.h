#pragma once

#include <cstdint>

namespace vod {

// Releases the graph and every filter in it except filters of the card decoder's class.
void TearDownGraph();
// Makes the system clock the graph's reference clock; sounds the speaker when it cannot.
void UseSystemClock();
// The open media's duration from the graph, in milliseconds; 0 while the graph cannot tell it.
std::int32_t ReadMediaLength();

}  // namespace vod
