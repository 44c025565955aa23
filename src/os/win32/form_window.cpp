/*
 * Implements the second-screen form as a top-level Win32 window. CreateFormWindow registers the
 * window class, then Create passes the form's own pointer through CreateWindowExA to
 * FormWindowProc, which keeps it in the window's user data. From there WM_PAINT reaches Paint and
 * the handler set by SetPaintHandler. The destructor undoes this in reverse: it cuts the link,
 * destroys the window, then drops the class.
 */
#include "os/win32/form_window.h"

#include <functional>
#include <utility>

namespace vod::os::win32 {

namespace {

// Borrows the device context of one BeginPaint and EndPaint pair, so a handler must not keep the
// surface after it returns.
class Win32PaintSurface final : public PaintSurface {
 public:
  explicit Win32PaintSurface(HDC dc) : dc_(dc) {}

  HDC Dc() override { return dc_; }

  void FillRegionWithSysColor(const RECT& rect, int color_index) override {
    const HRGN region = CreateRectRgnIndirect(&rect);
    if (!region) return;
    // A system colour brush belongs to the system and is never deleted.
    FillRgn(dc_, region, GetSysColorBrush(color_index));
    DeleteObject(region);
  }

  void FillRectWithBrushValue(const RECT& rect, std::uintptr_t brush_value) override {
    FillRect(dc_, &rect, reinterpret_cast<HBRUSH>(brush_value));
  }

 private:
  HDC dc_;
};

// Declared ahead because Win32Form needs ThisModule, which in turn takes the address of
// FormWindowProc.
HINSTANCE ThisModule();
LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

class Win32Form final : public Form {
 public:
  Win32Form() = default;
  Win32Form(const Win32Form&) = delete;
  Win32Form& operator=(const Win32Form&) = delete;

  ~Win32Form() override {
    // Null when Create failed; there is no window to take down then.
    if (!window_) return;
    // The window procedure lives in this module: neither the window nor its class may outlive it.
    SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    // Windows lets only the thread that created a window destroy it, so the form has to be deleted
    // on that thread.
    DestroyWindow(window_);
    // Fails while another form of this class still exists, so the class goes with the last one.
    UnregisterClassA(kFormClassName, ThisModule());
  }

  bool Create(const FormDescription& description) {
    const DWORD style = description.borderless ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    RECT frame = {0, 0, description.client_width, description.client_height};
    // Grows the client size to the outer size that CreateWindowExA expects. A borderless 1280 by
    // 720 form keeps its size; a framed one gets a negative left and top, hence the subtractions
    // below.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    window_ = CreateWindowExA(0, kFormClassName, description.caption.c_str(), style, description.left,
                              description.top, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                              nullptr, ThisModule(), this);
    return window_ != nullptr;
  }

  HWND Handle() override { return window_; }

  void SetBlackBackground() override {
    // The brush belongs to the class, so every form of the class erases to black from now on.
    // Invalidating with erase makes this window show it.
    SetClassLongPtrA(window_, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(GetStockObject(BLACK_BRUSH)));
    InvalidateRect(window_, nullptr, TRUE);
  }

  void SetLeft(int left) override {
    // SetWindowPos takes both coordinates at once, so the current top is read and passed back
    // unchanged.
    const RECT bounds = Bounds();
    SetWindowPos(window_, nullptr, left, bounds.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void SetTop(int top) override {
    const RECT bounds = Bounds();
    SetWindowPos(window_, nullptr, bounds.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Sets the outer height, whereas Create takes a client height; for a borderless form the two are
  // equal.
  void SetHeight(int height) override {
    const RECT bounds = Bounds();
    SetWindowPos(window_, nullptr, 0, 0, bounds.right - bounds.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void SetWidth(int width) override {
    const RECT bounds = Bounds();
    SetWindowPos(window_, nullptr, 0, 0, width, bounds.bottom - bounds.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void ShowAndBringToFront() override {
    ShowWindow(window_, SW_SHOW);
    // Without SWP_NOACTIVATE, unlike in the setters above, so the form is activated as well as
    // raised.
    SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }

  RECT ClientRect() override {
    RECT client{};
    GetClientRect(window_, &client);
    return client;
  }

  void SetPaintHandler(std::function<void(PaintSurface&)> handler) override { paint_handler_ = std::move(handler); }

  void Paint() {
    PAINTSTRUCT paint{};
    // Runs even without a handler: BeginPaint marks the area as painted, and without it Windows
    // would keep sending WM_PAINT. It also has the background erased, so the handler draws over
    // the class brush.
    const HDC dc = BeginPaint(window_, &paint);
    if (dc && paint_handler_) {
      Win32PaintSurface surface(dc);
      // An exception must not unwind through the system's message dispatch.
      try {
        paint_handler_(surface);
      } catch (...) {
      }
    }
    EndPaint(window_, &paint);
  }

 private:
  RECT Bounds() const {
    RECT bounds{};
    GetWindowRect(window_, &bounds);
    return bounds;
  }

  HWND window_ = nullptr;
  std::function<void(PaintSurface&)> paint_handler_;
};

// Finds the module that contains this code, since GetModuleHandle with null would give the host's
// executable. The reference count is left alone, so the lookup does not keep the library loaded.
HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&FormWindowProc), &module);
  return module;
}

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The first chance to store the form's pointer. The message still goes on to DefWindowProcA,
  // whose nonzero result lets the creation continue.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Null for messages sent before WM_NCCREATE and for those sent while the destructor destroys the
  // window; they get the default handling.
  auto* form = reinterpret_cast<Win32Form*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT:
      if (!form) break;
      form->Paint();
      return 0;
    case WM_CLOSE:
      // Closing a secondary form hides it; only the engine's own teardown destroys the window.
      ShowWindow(window, SW_HIDE);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

bool RegisterFormClass() {
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = FormWindowProc;
  window_class.hInstance = ThisModule();
  window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  // The description's colour, button face, until the form turns its background black.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  window_class.lpszClassName = kFormClassName;
  // A class left by an earlier form is reused, so a second form can be created while the first
  // exists.
  return RegisterClassExA(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

std::unique_ptr<Form> CreateFormWindow(const FormDescription& description) {
  if (!RegisterFormClass()) return nullptr;
  auto form = std::make_unique<Win32Form>();
  if (!form->Create(description)) return nullptr;
  return form;
}

}  // namespace vod::os::win32
