// The OS services of a real Linux installation: the real file system; the current user's registry as a
// file under the XDG configuration folder; the X11 desktop where there is one (x11_desktop.h) and,
// headless, windows of our own: host windows and the second-screen form are rectangles with handles of
// ours, on one monitor; the tone on the sound output.
#pragma once

#include "os/os.h"

namespace vod::os::linux_system {

Services& SystemServices();
// A host window with the given client size: a top-level X11 window on a desktop, else a headless one.
HWND CreateHostWindow(LONG client_width, LONG client_height);

}  // namespace vod::os::linux_system
