// The OS services of a real Linux installation: the real file system; a registry of the current user
// kept for the process; and, without a window system of its own, headless windows: host windows and the
// second-screen form are rectangles with handles of ours, on one monitor.
#pragma once

#include "os/os.h"

namespace vod::os::linux_system {

Services& SystemServices();
// A host window of the headless window system with the given client size; its handle is unique.
HWND CreateHeadlessWindow(LONG client_width, LONG client_height);

}  // namespace vod::os::linux_system
