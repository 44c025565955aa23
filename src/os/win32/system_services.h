// The Win32 implementation of the engine's OS services; the library installs it when it loads.
#pragma once

#include "os/os.h"

namespace vod::os::win32 {

Services& SystemServices();

}  // namespace vod::os::win32
