// Which installation a process runs on: chosen when libvodengine.so is loaded, before the engine's own
// load hook, by the environment variable VODENGINE_INSTALLATION.
#pragma once

namespace platform {

// "sim" or unset: the simulated installation's default world. Any other value is reported in one line
// on stderr and the simulated installation starts instead. Returns the name of the one started.
const char* StartDefaultInstallation();

}  // namespace platform
