// The second-screen form and the host-window rules.
#pragma once

#include "os/os.h"

namespace vod {

// Shows the borderless form on monitor index 1 (creating it the first time); false with fewer than
// two monitors.
bool ShowSecondScreen();
// The form's window and client rectangle; null and empty while the form does not exist.
HWND SecondScreenWindow();
RECT SecondScreenClientRect();
// The form's paint handler, run on each paint of its window.
void FormPaint(os::PaintSurface& surface);
// Destroys the form, which the engine itself never does; for a test that replaces the installation
// the form belongs to.
void DiscardSecondScreen();

}  // namespace vod
