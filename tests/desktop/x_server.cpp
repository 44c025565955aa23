#include "x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace desktop_test {

namespace {

// A display number no other server holds, spread by process (and by attempt) so that parallel tests do
// not meet.
int FreeDisplay(int attempt) {
  for (int n = 40 + (::getpid() + attempt * 37) % 200;; ++n)
    if (!std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
        !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
      return n;
}

// The process whose server holds the display's lock, or 0.
pid_t LockHolder(const std::string& display) {
  std::ifstream lock("/tmp/.X" + display.substr(1) + "-lock");
  pid_t pid = 0;
  return lock >> pid ? pid : 0;
}

}  // namespace

pid_t SpawnTied(std::vector<std::string> args, const std::vector<std::string>& environment, const std::string& output) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The child ends with this process however the process ends: a sanitizer's report or a crash ends it
  // without Stop, and a server left behind would hold its display for as long as the machine runs.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
  for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
  const int out = ::open(output.empty() ? "/dev/null" : output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
  }
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

bool XServer::Start(Monitors monitors, std::string& error) {
  // The dummy driver takes a configuration file only from root.
  if (monitors == Monitors::Two && ::geteuid() != 0) {
    error = "Xorg's dummy driver needs root here";
    return false;
  }
  // Another process may take the display found free before this server locks it: that server then ends
  // at once, and the next free display is tried.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const Outcome outcome = StartOn(monitors, ":" + std::to_string(FreeDisplay(attempt)), error);
    if (outcome != Outcome::kEnded) return outcome == Outcome::kAnswers;
  }
  return false;
}

XServer::Outcome XServer::StartOn(Monitors monitors, const std::string& display, std::string& error) {
  const std::string log = (std::filesystem::temp_directory_path() / ("xserver" + display.substr(1) + ".log")).string();
  const std::string config = std::string(VOD_SOURCE_DIR) + "/tests/wine/two-monitors.conf";
  std::vector<std::string> args;
  if (monitors == Monitors::Two)
    args = {"Xorg", "-noreset", "-nolisten", "tcp", "-config", config, "-logfile", log, display};
  else  // without -noreset it resets, refusing connections a moment, each time its last client leaves
    args = {"Xvfb", display, "-noreset", "-screen", "0", monitors == Monitors::Small ? "640x480x24" : "1280x720x24",
            "-nolisten", "tcp"};
  pid_ = SpawnTied(args, {});
  if (pid_ <= 0) {
    pid_ = 0;
    error = "cannot start " + args[0];
    return Outcome::kSilent;
  }
  for (int tries = 0; tries < 100; ++tries) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      error = args[0] + " ended before it answered on " + display + " (log: " + log + ")";
      return Outcome::kEnded;
    }
    // The server that answers must be this one, not another process's on the same display.
    if (LockHolder(display) == pid_) {
      if (::Display* connection = XOpenDisplay(display.c_str())) {
        XCloseDisplay(connection);
        display_ = display;
        ::setenv("DISPLAY", display.c_str(), 1);
        return Outcome::kAnswers;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  error = args[0] + " did not answer on " + display + " (log: " + log + ")";
  Stop();
  return Outcome::kSilent;
}

std::set<int> ColoursAcross(const std::string& name, const RECT& where) {
  ::Display* display = XOpenDisplay(name.c_str());
  std::set<int> colours;
  if (!display) return colours;
  const int width = where.right - where.left, height = where.bottom - where.top;
  XImage* image = XGetImage(display, DefaultRootWindow(display), where.left, where.top + height / 4,
                            static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
  if (!image) {
    XCloseDisplay(display);
    return colours;
  }
  for (int i = 1; i < 32; ++i) {
    const unsigned long pixel = XGetPixel(image, width * i / 32, 0);
    const int channels[3] = {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                             static_cast<int>(pixel & 0xFF)};
    int colour = 0;
    bool pure = true;
    for (int c = 0; c < 3; ++c) {
      pure = pure && (channels[c] > 160 || channels[c] < 80);
      colour = colour * 2 + (channels[c] > 160 ? 1 : 0);
    }
    if (pure && colour != 0 && colour != 7) colours.insert(colour);
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return colours;
}

RECT ScreenRectOf(const std::string& name, std::uintptr_t handle) {
  ::Display* display = XOpenDisplay(name.c_str());
  if (!display) return {};
  const Window window = static_cast<Window>(handle);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  XCloseDisplay(display);
  return {x, y, x + attributes.width, y + attributes.height};
}

int WindowsNamed(const std::string& display_name, const char* name) {
  ::Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return -1;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  int found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    XCloseDisplay(display);
    return -1;
  }
  for (unsigned i = 0; i < count; ++i) {
    char* window_name = nullptr;
    if (XFetchName(display, children[i], &window_name) && window_name) {
      found += std::string(window_name) == name;
      XFree(window_name);
    }
  }
  if (children) XFree(children);
  XCloseDisplay(display);
  return found;
}

namespace {

// Whether the window manager manages what is mapped now: a window of the test's own, mapped, is framed
// and shown. Its name on the root window comes before it takes the first map requests.
bool ManagesNewWindows(::Display* display) {
  const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, 0, 0);
  XMapWindow(display, probe);
  XSync(display, False);
  bool managed = false;
  for (int tries = 0; tries < 100 && !managed; ++tries) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XWindowAttributes attributes{};
    managed = XQueryTree(display, probe, &root, &parent, &children, &count) && parent != root &&
              XGetWindowAttributes(display, probe, &attributes) && attributes.map_state == IsViewable;
    if (children) XFree(children);
    if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  XDestroyWindow(display, probe);
  XSync(display, False);
  return managed;
}

}  // namespace

bool WindowManager::Start(const std::string& display_name, std::string& error) {
  const std::string log =
      (std::filesystem::temp_directory_path() / ("openbox" + display_name.substr(1) + ".log")).string();
  pid_ = SpawnTied({"openbox"}, {"DISPLAY=" + display_name}, log);
  if (pid_ <= 0) {
    pid_ = 0;
    error = "cannot start openbox";
    return false;
  }
  ::Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return error = "no display " + display_name, false;
  const bool managing = ManagesNewWindows(display);
  XCloseDisplay(display);
  if (!managing) {
    error = "openbox does not manage the windows of " + display_name + " (is it installed? log: " + log + ")";
    Stop();
  }
  return managing;
}

void WindowManager::Stop() { StopChild(pid_); }

void XServer::Stop() { StopChild(pid_); }

void StopChild(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  pid = 0;
}

}  // namespace desktop_test
