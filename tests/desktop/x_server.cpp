#include "x_server.h"

#include <X11/Xatom.h>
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
#include <thread>
#include <vector>

namespace desktop_test {

namespace {

// A display number no other server holds, spread by process so that parallel tests do not meet.
int FreeDisplay() {
  for (int n = 40 + ::getpid() % 200;; ++n)
    if (!std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
        !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
      return n;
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
  const std::string display = ":" + std::to_string(FreeDisplay());
  const std::string log = (std::filesystem::temp_directory_path() / ("xserver" + display.substr(1) + ".log")).string();
  const std::string config = std::string(VOD_SOURCE_DIR) + "/tests/wine/two-monitors.conf";
  std::vector<std::string> args;
  if (monitors == Monitors::Two) {
    // The dummy driver takes a configuration file only from root.
    if (::geteuid() != 0) {
      error = "Xorg's dummy driver needs root here";
      return false;
    }
    args = {"Xorg", "-noreset", "-nolisten", "tcp", "-config", config, "-logfile", log, display};
  } else {
    args = {"Xvfb", display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"};
  }
  pid_ = SpawnTied(args, {});
  if (pid_ <= 0) {
    pid_ = 0;
    error = "cannot start " + args[0];
    return false;
  }
  for (int tries = 0; tries < 100; ++tries) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      error = args[0] + " ended before it answered on " + display + " (log: " + log + ")";
      return false;
    }
    if (::Display* connection = XOpenDisplay(display.c_str())) {
      XCloseDisplay(connection);
      display_ = display;
      ::setenv("DISPLAY", display.c_str(), 1);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  error = args[0] + " did not answer on " + display + " (log: " + log + ")";
  Stop();
  return false;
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

bool WindowManager::Start(const std::string& display_name, std::string& error) {
  pid_ = SpawnTied({"openbox"}, {"DISPLAY=" + display_name});
  if (pid_ <= 0) {
    pid_ = 0;
    error = "cannot start openbox";
    return false;
  }
  ::Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return error = "no display " + display_name, false;
  // A window manager announces itself on the root window once it manages the screen.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  bool managing = false;
  for (int tries = 0; tries < 100 && !managing; ++tries) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    managing = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                  &count, &after, &data) == Success &&
               count == 1;
    if (data) XFree(data);
    int status = 0;
    if (!managing && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      break;
    }
    if (!managing) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  XCloseDisplay(display);
  if (!managing) {
    error = "openbox did not take the screen of " + display_name + " (is it installed?)";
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
