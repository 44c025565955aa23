// The X11 desktop of a real Linux installation: window handles are X11 window ids, the monitors come
// from Xinerama when it is active (else RandR, the primary first), client rectangles from the X server,
// and the second-screen form is a borderless black window of ours. The X server paints the black
// background on every expose by itself, and a video sink drawing into a child window repaints its own
// picture, so nothing here needs the host's thread to paint.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "os/os.h"

namespace vod::os::x11 {

// The desktop when DISPLAY names an X server we can open (and VODENGINE_HEADLESS does not ask for none);
// nullptr otherwise. Opened once, on first use. Should the connection break, its calls do nothing from
// then on and the host goes on without pictures.
class Desktop;
Desktop* TheDesktop();
// For a process that shows pictures in another's windows (a media process): Xlib made safe for threads,
// and the errors of a window that went away with its owner no end of the process, as in the owner.
void ShowInOthersWindows();

class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual std::vector<RECT> Monitors() = 0;
  virtual std::optional<RECT> ClientRect(HWND window) = 0;
  virtual std::unique_ptr<Form> CreateForm(const FormDescription& description) = 0;
  // A top-level window with that client size, shown, for a host that has no window system of its own.
  virtual HWND CreateTopLevel(LONG client_width, LONG client_height, const char* title) = 0;
  // A borderless window at `rect` of the screen, shown above the others, for a picture that takes a
  // monitor of its own.
  virtual HWND CreateBorderless(const RECT& rect, const char* title) = 0;
  // A child window of `parent` at `rect` (in the parent's client area), for a video window; shown only
  // while it has a size.
  virtual HWND CreateChild(HWND parent, const RECT& rect) = 0;
  virtual void Place(HWND child, const RECT& rect) = 0;
  virtual void Destroy(HWND window) = 0;
  // The display's bell, for a tone where there is no sound output.
  virtual void Bell() = 0;
};

}  // namespace vod::os::x11
