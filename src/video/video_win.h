// The second-screen form and the host-window rules.
#pragma once

#include "platform.h"

namespace vod {

// Shows the borderless form on monitor index 1 (creating it the first time); false with fewer than
// two monitors.
bool ShowSecondScreen();
// The form's window and client rectangle; null and empty while the form does not exist.
HWND SecondScreenWindow();
RECT SecondScreenClientRect();
// The paint handler's logic, run on each paint of the form.
void FormPaint();

}  // namespace vod
