/*
 * Holds the installed services without owning them; Current needs Install first.
 */
#include "os/os.h"

namespace vod::os {

namespace {
Services* installed = nullptr;
}

Services& Current() { return *installed; }
void Install(Services* services) { installed = services; }

}  // namespace vod::os
