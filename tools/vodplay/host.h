// What vodplay needs of the machine it runs on: starting the engine's installation, a host window,
// the passing of time between polls, and keys.
#pragma once

#include <string>

namespace vodplay {

struct HostSettings {
  bool with_card = false;  // simulated installation only: install the decoder card
};

// Starts the installation and runs the library's load hook, as loading the library does.
void StartHost(const HostSettings& settings);
// Runs the unload hook.
void StopHost();
// A line that says what the installation is, for people reading the output.
std::string InstallationSummary();
// A window for the picture, client area width x height; nullptr when none can be made.
void* CreateHostWindow(int width, int height);
// Lets `ms` milliseconds pass: real time on a real installation, the virtual clock in the simulated one.
void PassTime(int ms);
// True when standard output is a terminal, where the progress line redraws itself in place.
bool OutputIsTerminal();
// The key pressed since the last call, or 0; keys are read only when standard input is a terminal.
int PollKey();

}  // namespace vodplay
