// vodplay --check: what this machine's installation can create of the classes the engine's recipes use,
// and from that which recipe of which media kind and mode can be built here.
#pragma once

#include <string>

namespace vodplay {

// Prints the report to stdout; returns true when every media kind can be played in the mode this
// machine runs in (card mode where the card's filter can be created, else soft mode).
bool RunDeploymentCheck();

}  // namespace vodplay
