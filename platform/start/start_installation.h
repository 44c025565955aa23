// Which installation a process runs on: chosen when libvodengine.so is loaded (or a host that links the
// engine starts it), before the engine's own load hook, by the environment variable
// VODENGINE_INSTALLATION: "gst" (the default where GStreamer is built in) or "sim".
#pragma once

#include "platform/com/types.h"

namespace platform {

// Starts the chosen installation and returns its name. A value that names no installation is reported
// on stderr with the valid names, and then no installation serves: every class is missing and every
// file too, so the engine answers with its documented codes. Returns nullptr in that case.
const char* StartDefaultInstallation();

// The valid values, for messages: "gst, sim" or "sim".
const char* InstallationNames();

// A window for a host that has no window system of its own to make one in: the simulated world's host
// window, or the GStreamer installation's headless window. nullptr where none can be made.
HWND CreateHostWindow(LONG client_width, LONG client_height);

}  // namespace platform
