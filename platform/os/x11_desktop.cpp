/*
 * Turns the engine's window requests into Xlib calls on one connection. TheDesktop opens that
 * connection and wraps it in an X11Desktop, which holds its mutex around each group of Xlib calls
 * it makes. A form keeps only its window id and rectangle and sends its requests back through the
 * desktop's Call, so it shares the same lock. Errors about windows that are gone are swallowed, so
 * a failure shows only in a call's own result, as in ClientRect.
 */
#include "platform/os/x11_desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "os/diagnostics.h"

namespace vod::os::x11 {

namespace {

// A window the host destroyed must not end the process: the call that met it simply fails.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Nor must a lost connection (the window manager may kill it, as it does a client that ignores its close
// request): once this returns, Xlib's calls on it do nothing.
void GoOnWithoutDesktop(Display*, void*) { vod::diag::Line("x11: the connection to the X server was lost"); }

// The id travels in the pointer's bits and is never dereferenced here. Id 0, which is X's None,
// becomes a null handle, and a null handle becomes 0 again.
Window Xid(HWND window) { return static_cast<Window>(reinterpret_cast<std::uintptr_t>(window)); }
HWND Handle(Window window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }

class X11Desktop;

class X11Form final : public Form {
 public:
  X11Form(X11Desktop& desktop, Window window) : desktop_(desktop), window_(window) {}
  ~X11Form() override;
  // Qualified because this method's own name hides the conversion function of the namespace.
  HWND Handle() override { return x11::Handle(window_); }
  void SetBlackBackground() override;
  // The four setters each replace one value and send the whole rectangle again: with rect_ at
  // {100, 50, 740, 530}, SetLeft(0) asks for position 0, 50 and keeps the size of 640 by 480.
  void SetLeft(int left) override { Move(left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top); }
  void SetTop(int top) override { Move(rect_.left, top, rect_.right - rect_.left, rect_.bottom - rect_.top); }
  void SetHeight(int height) override { Move(rect_.left, rect_.top, rect_.right - rect_.left, height); }
  void SetWidth(int width) override { Move(rect_.left, rect_.top, width, rect_.bottom - rect_.top); }
  void ShowAndBringToFront() override;
  RECT ClientRect() override { return {0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top}; }
  // The X server keeps the form black and the video sink its picture; nothing else is drawn on it.
  void SetPaintHandler(std::function<void(PaintSurface&)>) override {}

  // Only records the rectangle. CreateForm has already made the window with these values, so
  // nothing is sent to the server.
  void Describe(const FormDescription& description) {
    rect_ = {description.left, description.top, description.left + description.client_width,
             description.top + description.client_height};
  }

 private:
  void Move(int left, int top, int width, int height);

  // Must outlive the form, whose destructor still calls it. The desktop that TheDesktop creates is
  // never deleted.
  X11Desktop& desktop_;
  Window window_;
  // Screen position and size as last asked for, not read back from the server; ClientRect answers
  // from it.
  RECT rect_{};
};

class X11Desktop final : public Desktop {
 public:
  explicit X11Desktop(Display* display) : display_(display) {}
  ~X11Desktop() override = default;  // the connection lives as long as the process

  std::vector<RECT> Monitors() override {
    std::lock_guard lock(mutex_);
    std::vector<RECT> monitors;
    if (XineramaIsActive(display_)) {
      int count = 0;
      if (XineramaScreenInfo* screens = XineramaQueryScreens(display_, &count)) {
        for (int i = 0; i < count; ++i)
          monitors.push_back({screens[i].x_org, screens[i].y_org, screens[i].x_org + screens[i].width,
                              screens[i].y_org + screens[i].height});
        XFree(screens);
      }
      if (!monitors.empty()) return monitors;
    }
    int count = 0;
    if (XRRMonitorInfo* found = XRRGetMonitors(display_, DefaultRootWindow(display_), True, &count)) {
      // The first pass takes the primary monitor and the second the rest in their reported order:
      // A, B (primary), C comes out as B, A, C.
      for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < count; ++i)
          if ((found[i].primary != 0) == (pass == 0))
            monitors.push_back({found[i].x, found[i].y, found[i].x + found[i].width, found[i].y + found[i].height});
      XRRFreeMonitors(found);
    }
    // With neither extension giving a monitor, the whole default screen counts as one, so the list
    // is never empty.
    if (monitors.empty()) {
      const Screen* screen = DefaultScreenOfDisplay(display_);
      monitors.push_back({0, 0, WidthOfScreen(screen), HeightOfScreen(screen)});
    }
    return monitors;
  }

  std::optional<RECT> ClientRect(HWND window) override {
    std::lock_guard lock(mutex_);
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // XGetGeometry returns zero for a window that no longer exists, since the error handler lets
    // the call return. The position it reports is dropped: a client rectangle starts at 0, 0.
    if (!window || !XGetGeometry(display_, Xid(window), &root, &x, &y, &width, &height, &border, &depth))
      return std::nullopt;
    return RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  }

  // The window is created unmapped and stays invisible until ShowAndBringToFront.
  std::unique_ptr<Form> CreateForm(const FormDescription& description) override {
    const Window window = NewWindow(DefaultRootWindow(display_), description.left, description.top,
                                    description.client_width, description.client_height, true);
    SetTitle(window, description.caption.c_str());
    auto form = std::make_unique<X11Form>(*this, window);
    form->Describe(description);
    return form;
  }

  HWND CreateTopLevel(LONG client_width, LONG client_height, const char* title) override {
    const Window window = NewWindow(DefaultRootWindow(display_), 0, 0, client_width, client_height, false);
    SetTitle(window, title);
    // Locked only here because NewWindow and SetTitle take the same mutex, which is not recursive:
    // holding it across them would deadlock.
    std::lock_guard lock(mutex_);
    XMapRaised(display_, window);
    XSync(display_, False);
    return Handle(window);
  }

  HWND CreateBorderless(const RECT& rect, const char* title) override {
    const Window window =
        NewWindow(DefaultRootWindow(display_), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, true);
    SetTitle(window, title);
    std::lock_guard lock(mutex_);
    XMapRaised(display_, window);
    XSync(display_, False);
    return Handle(window);
  }

  HWND CreateChild(HWND parent, const RECT& rect) override {
    const Window window =
        NewWindow(Xid(parent), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, false);
    // NewWindow gives even an empty rectangle a 1 by 1 window. Place then maps it only if the
    // rectangle has a size, so an empty one stays hidden.
    Place(Handle(window), rect);
    return Handle(window);
  }

  void Place(HWND child, const RECT& rect) override {
    std::lock_guard lock(mutex_);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // A video window without a size is not shown, as the system shows none.
    if (width > 0 && height > 0) {
      XMoveResizeWindow(display_, Xid(child), rect.left, rect.top, width, height);
      XMapWindow(display_, Xid(child));
    } else {
      XUnmapWindow(display_, Xid(child));
    }
    XSync(display_, False);
  }

  void Destroy(HWND window) override {
    std::lock_guard lock(mutex_);
    XDestroyWindow(display_, Xid(window));
    XSync(display_, False);
  }

  void Bell() override {
    std::lock_guard lock(mutex_);
    // Volume 0 rings at the keyboard's base volume; it does not mean silence.
    XBell(display_, 0);
    XFlush(display_);
  }

  // For the form.
  void Call(const std::function<void(Display*)>& call) {
    // The callback runs with the mutex held, so it must use the Display directly and not call the
    // desktop's other methods, which would lock again.
    std::lock_guard lock(mutex_);
    call(display_);
    XSync(display_, False);
  }

 private:
  Window NewWindow(Window parent, int x, int y, int width, int height, bool borderless) {
    std::lock_guard lock(mutex_);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
    // The window manager leaves an override-redirect window alone: no frame, and no say in its
    // place or size.
    attributes.override_redirect = borderless ? True : False;
    // X refuses a width or height of zero with BadValue, so a smaller size becomes 1.
    const Window window = XCreateWindow(display_, parent, x, y, static_cast<unsigned>(width > 0 ? width : 1),
                                        static_cast<unsigned>(height > 0 ? height : 1), 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
    // Waits until the server has handled the request, so the id already exists there when it is
    // handed out, even to a user with another connection.
    XSync(display_, False);
    return window;
  }

  void SetTitle(Window window, const char* title) {
    std::lock_guard lock(mutex_);
    XStoreName(display_, window, title);
  }

  Display* display_;
  std::mutex mutex_;
};

X11Form::~X11Form() { desktop_.Destroy(Handle()); }

void X11Form::SetBlackBackground() {
  desktop_.Call([this](Display* display) {
    // A new background shows only where the window is next painted; XClearWindow repaints what is
    // visible now.
    XSetWindowBackground(display, window_, BlackPixel(display, DefaultScreen(display)));
    XClearWindow(display, window_);
  });
}

void X11Form::ShowAndBringToFront() {
  desktop_.Call([this](Display* display) { XMapRaised(display, window_); });
}

void X11Form::Move(int left, int top, int width, int height) {
  // Keeps the size as asked, even zero or negative, while the window itself gets at least 1 by 1.
  // A later setter thus starts from the requested values.
  rect_ = {left, top, left + width, top + height};
  desktop_.Call([&](Display* display) {
    XMoveResizeWindow(display, window_, left, top, static_cast<unsigned>(width > 0 ? width : 1),
                      static_cast<unsigned>(height > 0 ? height : 1));
  });
}

// Unset, empty and "0" mean no; any other text means yes, even "false".
bool WantsHeadless() {
  const char* headless = std::getenv("VODENGINE_HEADLESS");
  return headless && *headless && std::string(headless) != "0";
}

}  // namespace

Desktop* TheDesktop() {
  // The static keeps the first outcome, nullptr included: a display that could not be opened is
  // not tried again, and later changes to the environment have no effect.
  static Desktop* desktop = []() -> Desktop* {
    if (WantsHeadless() || !std::getenv("DISPLAY")) return nullptr;
    // Has to come before the other Xlib calls, since it sets up the locking they rely on.
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    // This handler serves the whole process, other Xlib connections included, while the I/O exit
    // handler below belongs to this display alone.
    XSetErrorHandler(IgnoreErrors);
    XSetIOErrorExitHandler(display, GoOnWithoutDesktop, nullptr);
    return new X11Desktop(display);
  }();
  return desktop;
}

void ShowInOthersWindows() {
  XInitThreads();
  XSetErrorHandler(IgnoreErrors);
}

}  // namespace vod::os::x11
