// vodplay's window on an X11 desktop, on a connection of vodplay's own: the window manager's requests
// and the keys go to the client that made the window, and the engine's connection reads no events.
// It takes the window manager's close request, names itself (title, class, process), and goes full
// screen through the window manager. A connection that breaks, or a window someone destroyed, is a close
// request, never the end of the process.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "host.h"

namespace vodplay::x11 {

class HostWindow {
 public:
  // The window shown on the display DISPLAY names; nullptr when that display cannot be opened.
  static std::unique_ptr<HostWindow> Open(int width, int height, const std::string& title);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  void* Handle() const;
  // What to wait on for the window's events; -1 once the connection is lost.
  int ConnectionFd() const;
  // Appends what the window received since the last call.
  void TakeInputs(std::deque<Input>& inputs);
  void ToggleFullScreen();

  struct State;

 private:
  explicit HostWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vodplay::x11
