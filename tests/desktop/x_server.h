// An X server of the test's own, started for the process and stopped with it: Xorg's dummy driver with
// two monitors side by side under Xinerama, or Xvfb with one (of 1280x720, or a small one); a window manager on it; and the other
// children a test starts, which end with the test's process however it ends.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "os/os.h"

namespace desktop_test {

class XServer {
 public:
  // Small: one monitor of 640x480, smaller than the picture of a TV.
  enum class Monitors { One, Two, Small };
  // Starts the server on a free display and sets DISPLAY; `error` says why when it cannot.
  bool Start(Monitors monitors, std::string& error);
  void Stop();
  ~XServer() { Stop(); }
  const std::string& Display() const { return display_; }
  pid_t Pid() const { return pid_; }

 private:
  // kEnded: the server ended at once, as it does on a display another process took meanwhile.
  enum class Outcome { kAnswers, kEnded, kSilent };
  Outcome StartOn(Monitors monitors, const std::string& display, std::string& error);

  pid_t pid_ = 0;
  std::string display_;
};

// A window manager on a display: openbox, the one the tests install.
class WindowManager {
 public:
  // Returns once it manages the screen; `error` says why when it does not.
  bool Start(const std::string& display, std::string& error);
  void Stop();
  ~WindowManager() { Stop(); }

 private:
  pid_t pid_ = 0;
};

// Runs args[0] (looked up on PATH) with `environment` ("NAME=value") added, its standard output and error
// to the file `output` ("" for none), ended by SIGTERM when this process ends. The child's pid, or -1.
pid_t SpawnTied(std::vector<std::string> args, const std::vector<std::string>& environment,
                const std::string& output = "");
// Ends a child started so, and waits for it; `pid` is 0 afterwards.
void StopChild(pid_t& pid);

// What a person sees in a rectangle of the screen: the basic colours met along a line across it, a
// quarter of the way down (where the test pattern has its colour bars), black and white left out.
std::set<int> ColoursAcross(const std::string& display, const RECT& where);
// Where a window is on the screen.
RECT ScreenRectOf(const std::string& display, std::uintptr_t window);
// How many top-level windows have this name.
int WindowsNamed(const std::string& display, const char* name);

}  // namespace desktop_test
