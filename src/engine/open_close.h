#pragma once

namespace vod {

// Releases the graph and every filter in it except filters of the card decoder's class.
void TearDownGraph();
// Makes the system clock the graph's reference clock; sounds the speaker when it cannot.
void UseSystemClock();

}  // namespace vod
