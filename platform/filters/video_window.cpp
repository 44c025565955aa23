/*
 * Keeps a renderer's window settings as plain numbers and hands them back; no window is created or
 * moved here. The numeric setters store their argument as given, and the getters of single numbers
 * go through Read or ReadHandle, which check the output pointer. Changes of the owner or the
 * rectangle end in Moved, which runs the callback set through OnPlacementChange, so the new values
 * must be stored first. Style, owner, full-screen mode and SetWindowPosition are also journalled
 * through the filter.
 */
#include "platform/filters/video_window.h"

#include <cstdio>
#include <cstdint>

#include "platform/com/journal.h"

namespace platform::filters {

namespace {

// Shared body of the LONG getters: a null output pointer gives E_POINTER, and the stored value is
// not touched.
HRESULT Read(LONG value, LONG* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

HRESULT ReadHandle(OAHWND value, OAHWND* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace

// Writes the address as a decimal number, the form put_Owner uses for its argument too; a null
// handle reads 0.
std::string HandleText(const void* handle) { return std::to_string(reinterpret_cast<std::uintptr_t>(handle)); }

// The filter is kept by plain reference, not counted, so it must outlive this facet.
VideoWindowFacet::VideoWindowFacet(BaseFilter& filter) : DispatchFacet(filter), filter_(filter) {}

// Our platform has no system strings to hand a caption back in; the renderers' windows show none.
HRESULT VideoWindowFacet::put_Caption(BSTR) { return S_OK; }
HRESULT VideoWindowFacet::get_Caption(BSTR*) { return E_NOTIMPL; }

HRESULT VideoWindowFacet::put_WindowStyle(LONG style) {
  char text[16];
  // Eight hex digits and the terminator need 9 of the 16 characters. The cast to unsigned keeps a
  // style with the top bit set readable: 0x80000000 is written as 80000000.
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(style));
  filter_.Journal(std::string("put_WindowStyle(0x") + text + ")");
  style_ = style;
  return S_OK;
}
HRESULT VideoWindowFacet::get_WindowStyle(LONG* style) { return Read(style_, style); }
HRESULT VideoWindowFacet::put_WindowStyleEx(LONG style) {
  style_ex_ = style;
  return S_OK;
}
HRESULT VideoWindowFacet::get_WindowStyleEx(LONG* style) { return Read(style_ex_, style); }
HRESULT VideoWindowFacet::put_AutoShow(LONG auto_show) {
  auto_show_ = auto_show;
  return S_OK;
}
HRESULT VideoWindowFacet::get_AutoShow(LONG* auto_show) { return Read(auto_show_, auto_show); }
HRESULT VideoWindowFacet::put_WindowState(LONG state) {
  window_state_ = state;
  return S_OK;
}
HRESULT VideoWindowFacet::get_WindowState(LONG* state) { return Read(window_state_, state); }
HRESULT VideoWindowFacet::put_BackgroundPalette(LONG palette) {
  background_palette_ = palette;
  return S_OK;
}
HRESULT VideoWindowFacet::get_BackgroundPalette(LONG* palette) { return Read(background_palette_, palette); }
HRESULT VideoWindowFacet::put_Visible(LONG visible) {
  visible_ = visible;
  return S_OK;
}
HRESULT VideoWindowFacet::get_Visible(LONG* visible) { return Read(visible_, visible); }
// Each single-edge setter reports on its own, so moving a window through all four runs the
// callback four times, with half-changed rectangles in between. SetWindowPosition reports once.
HRESULT VideoWindowFacet::put_Left(LONG left) {
  left_ = left;
  Moved();
  return S_OK;
}
HRESULT VideoWindowFacet::get_Left(LONG* left) { return Read(left_, left); }
HRESULT VideoWindowFacet::put_Width(LONG width) {
  width_ = width;
  Moved();
  return S_OK;
}
HRESULT VideoWindowFacet::get_Width(LONG* width) { return Read(width_, width); }
HRESULT VideoWindowFacet::put_Top(LONG top) {
  top_ = top;
  Moved();
  return S_OK;
}
HRESULT VideoWindowFacet::get_Top(LONG* top) { return Read(top_, top); }
HRESULT VideoWindowFacet::put_Height(LONG height) {
  height_ = height;
  Moved();
  return S_OK;
}
HRESULT VideoWindowFacet::get_Height(LONG* height) { return Read(height_, height); }

HRESULT VideoWindowFacet::put_Owner(OAHWND owner) {
  // Journalled before Moved, so whatever the callback records comes after the call that caused it.
  filter_.Journal("put_Owner(" + std::to_string(owner) + ")");
  owner_ = owner;
  Moved();
  return S_OK;
}
HRESULT VideoWindowFacet::get_Owner(OAHWND* owner) { return ReadHandle(owner_, owner); }
HRESULT VideoWindowFacet::put_MessageDrain(OAHWND drain) {
  drain_ = drain;
  return S_OK;
}
HRESULT VideoWindowFacet::get_MessageDrain(OAHWND* drain) { return ReadHandle(drain_, drain); }
HRESULT VideoWindowFacet::get_BorderColor(LONG* color) { return Read(border_color_, color); }
HRESULT VideoWindowFacet::put_BorderColor(LONG color) {
  border_color_ = color;
  return S_OK;
}
HRESULT VideoWindowFacet::get_FullScreenMode(LONG* mode) { return Read(full_screen_, mode); }
HRESULT VideoWindowFacet::put_FullScreenMode(LONG mode) {
  filter_.Journal("put_FullScreenMode(" + std::to_string(mode) + ")");
  full_screen_ = mode;
  return S_OK;
}
HRESULT VideoWindowFacet::SetWindowForeground(LONG) { return S_OK; }
HRESULT VideoWindowFacet::NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR) { return S_OK; }

HRESULT VideoWindowFacet::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
  filter_.Journal("SetWindowPosition(" + std::to_string(left) + ", " + std::to_string(top) + ", " +
                  std::to_string(width) + ", " + std::to_string(height) + ")");
  // All four values are in place before the one Moved call, so the callback sees the complete new
  // rectangle through Where.
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Moved();
  return S_OK;
}

HRESULT VideoWindowFacet::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
  // Checked together before the first write, so a failing call leaves all four outputs as they
  // were.
  if (!left || !top || !width || !height) return E_POINTER;
  *left = left_;
  *top = top_;
  *width = width_;
  *height = height_;
  return S_OK;
}

HRESULT VideoWindowFacet::GetMinIdealImageSize(LONG* width, LONG* height) {
  if (!width || !height) return E_POINTER;
  *width = 1;
  *height = 1;
  return S_OK;
}

// A fixed upper bound, as GetMinIdealImageSize gives a fixed lower one: neither depends on the
// window's rectangle.
HRESULT VideoWindowFacet::GetMaxIdealImageSize(LONG* width, LONG* height) {
  if (!width || !height) return E_POINTER;
  *width = 4096;
  *height = 4096;
  return S_OK;
}

// No separate restore rectangle is kept: the current one is the answer whatever put_WindowState
// stored.
HRESULT VideoWindowFacet::GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height) {
  return GetWindowPosition(left, top, width, height);
}

HRESULT VideoWindowFacet::HideCursor(LONG hide) {
  cursor_hidden_ = hide;
  return S_OK;
}
HRESULT VideoWindowFacet::IsCursorHidden(LONG* hidden) { return Read(cursor_hidden_, hidden); }

}  // namespace platform::filters
