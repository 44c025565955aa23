// IVideoWindow of the windowed video renderers: the window's settings as plain state, with the calls the
// engine relies on (owner, style, position, full-screen mode) journalled under the renderer's name.
#pragma once

#include <functional>
#include <string>

#include "platform/graph/base_filter.h"

namespace platform::filters {

class VideoWindowFacet final : public DispatchFacet<IVideoWindow> {
 public:
  explicit VideoWindowFacet(BaseFilter& filter);

  // Where the video window is: its owner and its rectangle in the owner's client area.
  struct Placement {
    OAHWND owner;
    LONG left, top, width, height;
  };
  Placement Where() const { return {owner_, left_, top_, width_, height_}; }
  // Runs after each change of the owner or the rectangle, on the caller's thread.
  void OnPlacementChange(std::function<void()> changed) { changed_ = std::move(changed); }

  STDMETHOD(put_Caption)(BSTR caption) override;
  STDMETHOD(get_Caption)(BSTR* caption) override;
  STDMETHOD(put_WindowStyle)(LONG style) override;
  STDMETHOD(get_WindowStyle)(LONG* style) override;
  STDMETHOD(put_WindowStyleEx)(LONG style) override;
  STDMETHOD(get_WindowStyleEx)(LONG* style) override;
  STDMETHOD(put_AutoShow)(LONG auto_show) override;
  STDMETHOD(get_AutoShow)(LONG* auto_show) override;
  STDMETHOD(put_WindowState)(LONG state) override;
  STDMETHOD(get_WindowState)(LONG* state) override;
  STDMETHOD(put_BackgroundPalette)(LONG palette) override;
  STDMETHOD(get_BackgroundPalette)(LONG* palette) override;
  STDMETHOD(put_Visible)(LONG visible) override;
  STDMETHOD(get_Visible)(LONG* visible) override;
  STDMETHOD(put_Left)(LONG left) override;
  STDMETHOD(get_Left)(LONG* left) override;
  STDMETHOD(put_Width)(LONG width) override;
  STDMETHOD(get_Width)(LONG* width) override;
  STDMETHOD(put_Top)(LONG top) override;
  STDMETHOD(get_Top)(LONG* top) override;
  STDMETHOD(put_Height)(LONG height) override;
  STDMETHOD(get_Height)(LONG* height) override;
  STDMETHOD(put_Owner)(OAHWND owner) override;
  STDMETHOD(get_Owner)(OAHWND* owner) override;
  STDMETHOD(put_MessageDrain)(OAHWND drain) override;
  STDMETHOD(get_MessageDrain)(OAHWND* drain) override;
  STDMETHOD(get_BorderColor)(LONG* color) override;
  STDMETHOD(put_BorderColor)(LONG color) override;
  STDMETHOD(get_FullScreenMode)(LONG* mode) override;
  STDMETHOD(put_FullScreenMode)(LONG mode) override;
  STDMETHOD(SetWindowForeground)(LONG focus) override;
  STDMETHOD(NotifyOwnerMessage)(OAHWND hwnd, LONG msg, LONG_PTR wparam, LONG_PTR lparam) override;
  STDMETHOD(SetWindowPosition)(LONG left, LONG top, LONG width, LONG height) override;
  STDMETHOD(GetWindowPosition)(LONG* left, LONG* top, LONG* width, LONG* height) override;
  STDMETHOD(GetMinIdealImageSize)(LONG* width, LONG* height) override;
  STDMETHOD(GetMaxIdealImageSize)(LONG* width, LONG* height) override;
  STDMETHOD(GetRestorePosition)(LONG* left, LONG* top, LONG* width, LONG* height) override;
  STDMETHOD(HideCursor)(LONG hide) override;
  STDMETHOD(IsCursorHidden)(LONG* hidden) override;

 private:
  void Moved() const {
    if (changed_) changed_();
  }

  BaseFilter& filter_;
  std::function<void()> changed_;
  LONG style_ = 0;
  LONG style_ex_ = 0;
  LONG auto_show_ = -1;  // OATRUE
  LONG window_state_ = 0;
  LONG background_palette_ = 0;
  LONG visible_ = 0;
  LONG left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  OAHWND owner_ = 0;
  OAHWND drain_ = 0;
  LONG border_color_ = 0;
  LONG full_screen_ = 0;
  LONG cursor_hidden_ = 0;
};

// How the journal shows a window handle.
std::string HandleText(const void* handle);

}  // namespace platform::filters
