/*
 * Opens a window on a separate X connection and turns what arrives there into the queue of inputs
 * that the play loop takes. The host waits on the connection's descriptor and then drains the
 * events; keys, size changes and close requests come out in the order they were received. Xlib's
 * callbacks record a lost connection in the shared state, which every later call on the window
 * consults before it sends requests. Closing is reported once, whichever of its three causes comes
 * first.
 */
#include "x11_host_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "keys.h"

namespace vodplay::x11 {

// Held by pointer, because Xlib keeps its address for the exit handler: moving the owning pointer
// into the HostWindow leaves the object where it is.
struct HostWindow::State {
  Display* display = nullptr;
  Window window = 0;
  Atom protocols = 0;
  Atom delete_window = 0;
  bool connection_lost = false;
  bool close_reported = false;
  bool window_gone = false;
  int width = 0;
  int height = 0;
};

namespace {

// The message Xlib would print before ending the process is no news to a person closing a window.
int QuietIoError(Display*) { return 0; }
// Xlib leaves a lost connection unusable, its calls doing nothing, once this returns.
void KeepRunning(Display*, void* state) { static_cast<HostWindow::State*>(state)->connection_lost = true; }
// A window destroyed under a request is met by the next event; the request simply fails.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

Atom Intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

// Arrow keys and Escape are matched by symbol, with the keypad's arrows counted as the same keys;
// other keys go by the text they produce.
int KeyOf(XKeyEvent& event) {
  char text[8] = {};
  KeySym symbol = NoSymbol;
  const int length = XLookupString(&event, text, sizeof text, &symbol, nullptr);
  switch (symbol) {
    case XK_Left: case XK_KP_Left: return kLeft;
    case XK_Right: case XK_KP_Right: return kRight;
    case XK_Up: case XK_KP_Up: return kUp;
    case XK_Down: case XK_KP_Down: return kDown;
    case XK_Escape: return kEscape;
    default: break;
  }
  // Space gives one byte and returns 32; Shift alone gives no text and returns kNoKey. The
  // unsigned cast keeps bytes above 127 from turning negative.
  return length == 1 ? static_cast<int>(static_cast<unsigned char>(text[0])) : static_cast<int>(kNoKey);
}

void Describe(Display* display, Window window, const std::string& title) {
  XTextProperty name{};
  char* text = const_cast<char*>(title.c_str());
  // A positive result counts characters that could not be converted, and the property is still
  // made, so only negative results skip this block.
  if (Xutf8TextListToTextProperty(display, &text, 1, XStdICCTextStyle, &name) >= Success) {
    XClassHint class_hint{const_cast<char*>("vodplay"), const_cast<char*>("vodplay")};
    XWMHints wm_hints{};
    wm_hints.flags = InputHint | StateHint;
    wm_hints.input = True;
    wm_hints.initial_state = NormalState;
    // Also WM_CLIENT_MACHINE, which gives the process number below its meaning.
    XSetWMProperties(display, window, &name, &name, nullptr, 0, nullptr, &wm_hints, &class_hint);
    XFree(name.value);
  }
  // The name as it is, for window managers that read UTF-8.
  XChangeProperty(display, window, Intern(display, "_NET_WM_NAME"), Intern(display, "UTF8_STRING"), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title.c_str()),
                  static_cast<int>(title.size()));
  // Xlib reads format 32 data as an array of long, even where long has 64 bits, so an int here
  // would be read past its end.
  const long pid = ::getpid();
  XChangeProperty(display, window, Intern(display, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
}

}  // namespace

HostWindow::HostWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<HostWindow> HostWindow::Open(int width, int height, const std::string& title) {
  XInitThreads();  // the engine's connection is used from more than one thread of this process
  auto state = std::make_unique<State>();
  state->display = XOpenDisplay(nullptr);
  if (!state->display) return nullptr;
  XSetIOErrorHandler(QuietIoError);
  XSetIOErrorExitHandler(state->display, KeepRunning, state.get());
  XSetErrorHandler(IgnoreErrors);
  Display* display = state->display;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
  attributes.event_mask = KeyPressMask | StructureNotifyMask;
  state->window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWBackPixel | CWEventMask, &attributes);
  // The starting size, so that a first ConfigureNotify repeating it is not taken for a resize.
  state->width = width;
  state->height = height;
  Describe(display, state->window, title);
  state->protocols = Intern(display, "WM_PROTOCOLS");
  state->delete_window = Intern(display, "WM_DELETE_WINDOW");
  XSetWMProtocols(display, state->window, &state->delete_window, 1);
  XMapRaised(display, state->window);
  // The engine's connection makes its video window inside this one at once: it must exist by then.
  XSync(display, False);
  return std::unique_ptr<HostWindow>(new HostWindow(std::move(state)));
}

HostWindow::~HostWindow() {
  // A window already gone, or a connection already lost, leaves nothing to destroy; the display is
  // closed in either case to release Xlib's own data.
  if (!state_->connection_lost && !state_->window_gone) XDestroyWindow(state_->display, state_->window);
  XCloseDisplay(state_->display);
}

void* HostWindow::Handle() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(state_->window)); }

// poll skips a negative descriptor, so a broken connection cannot keep ending the host's wait
// early.
int HostWindow::ConnectionFd() const { return state_->connection_lost ? -1 : ConnectionNumber(state_->display); }

void HostWindow::TakeInputs(std::deque<Input>& inputs) {
  State& s = *state_;
  const auto close = [&] {
    // A lost connection comes through here on every call, and destruction may follow a close
    // request; the flag lets only the first add an input.
    if (std::exchange(s.close_reported, true)) return;
    // The window goes at once; the media takes a moment to close.
    if (!s.window_gone && !s.connection_lost) {
      XUnmapWindow(s.display, s.window);
      XFlush(s.display);
    }
    inputs.push_back({Input::Kind::CloseRequest});
  };
  // XPending does not block, and XNextEvent is called only when an event is waiting, so this
  // returns once the queue is empty.
  while (!s.connection_lost && XPending(s.display) > 0) {
    XEvent event;
    XNextEvent(s.display, &event);
    switch (event.type) {
      case KeyPress:
        if (const int key = KeyOf(event.xkey)) inputs.push_back({Input::Kind::Key, key});
        break;
      case ClientMessage:
        if (event.xclient.message_type == s.protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == s.delete_window)
          close();
        break;
      case ConfigureNotify:
        // Moving the window also sends this event: 640x480 at a new place adds nothing, while a
        // change to 800x600 adds one Resized.
        if (event.xconfigure.window == s.window &&
            (event.xconfigure.width != s.width || event.xconfigure.height != s.height)) {
          s.width = event.xconfigure.width;
          s.height = event.xconfigure.height;
          inputs.push_back({Input::Kind::Resized});
        }
        break;
      case DestroyNotify:
        if (event.xdestroywindow.window == s.window) {
          s.window_gone = true;
          close();
        }
        break;
      default:
        break;
    }
  }
  // The loss comes through a callback and not as an event, so it is checked after the loop, behind
  // any inputs already queued.
  if (s.connection_lost) close();
}

// Whether the window is full screen is not kept here: the window manager toggles it, and the new
// size returns as a ConfigureNotify.
void HostWindow::ToggleFullScreen() {
  State& s = *state_;
  if (s.connection_lost || s.window_gone) return;
  constexpr long kToggle = 2, kFromAnApplication = 1;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = s.window;
  event.xclient.message_type = Intern(s.display, "_NET_WM_STATE");
  event.xclient.format = 32;
  event.xclient.data.l[0] = kToggle;
  event.xclient.data.l[1] = static_cast<long>(Intern(s.display, "_NET_WM_STATE_FULLSCREEN"));
  event.xclient.data.l[3] = kFromAnApplication;
  // Sent to the root window with these masks, the message reaches the window manager, which
  // listens there; event.xclient.window tells it which window is meant.
  XSendEvent(s.display, DefaultRootWindow(s.display), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(s.display);
}

}  // namespace vodplay::x11
