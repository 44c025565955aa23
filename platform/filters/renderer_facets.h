// The renderers' configuration interfaces, the same on every installation: the Video Mixing Renderer 9's
// rendering mode and windowless control, and the audio renderer's IBasicAudio. Each keeps its settings as
// plain state and journals the calls the engine relies on under the renderer's name; an installation that
// draws or plays for real reads the settings back, or is told of a change through a hook.
#pragma once

#include <functional>
#include <string>

#include "platform/filters/video_window.h"
#include "platform/graph/base_filter.h"

namespace platform::filters {

inline std::string RectText(const RECT* rect) {
  if (!rect) return "NULL";
  return "{" + std::to_string(rect->left) + ", " + std::to_string(rect->top) + ", " + std::to_string(rect->right) +
         ", " + std::to_string(rect->bottom) + "}";
}

inline bool AnyPinConnected(const BaseFilter& filter) {
  for (std::size_t i = 0; i < filter.PinCount(); ++i)
    if (filter.PinAt(i)->IsConnected()) return true;
  return false;
}

class FilterConfigFacet final : public Facet<IVMRFilterConfig9> {
 public:
  explicit FilterConfigFacet(BaseFilter& filter) : Facet(filter), filter_(filter) {}

  DWORD Mode() const { return mode_; }

  STDMETHOD(SetImageCompositor)(IVMRImageCompositor9*) override { return E_NOTIMPL; }
  STDMETHOD(SetNumberOfStreams)(DWORD max_streams) override {
    if (max_streams < 1 || max_streams > kMaxStreams) return E_INVALIDARG;
    streams_ = max_streams;
    return S_OK;
  }
  STDMETHOD(GetNumberOfStreams)(DWORD* max_streams) override {
    if (!max_streams) return E_POINTER;
    *max_streams = streams_;
    return S_OK;
  }
  STDMETHOD(SetRenderingPrefs)(DWORD prefs) override {
    prefs_ = prefs;
    return S_OK;
  }
  STDMETHOD(GetRenderingPrefs)(DWORD* prefs) override {
    if (!prefs) return E_POINTER;
    *prefs = prefs_;
    return S_OK;
  }
  // As documented, the mode can only change while the renderer is not connected.
  STDMETHOD(SetRenderingMode)(DWORD mode) override {
    filter_.Journal("SetRenderingMode(" + std::to_string(mode) + ")");
    if (mode != VMR9Mode_Windowed && mode != VMR9Mode_Windowless && mode != VMR9Mode_Renderless) return E_INVALIDARG;
    if (AnyPinConnected(filter_)) return VFW_E_WRONG_STATE;
    mode_ = mode;
    return S_OK;
  }
  STDMETHOD(GetRenderingMode)(DWORD* mode) override {
    if (!mode) return E_POINTER;
    *mode = mode_;
    return S_OK;
  }

 private:
  static constexpr DWORD kMaxStreams = 16;
  BaseFilter& filter_;
  DWORD mode_ = VMR9Mode_Windowed;
  DWORD streams_ = 1;
  DWORD prefs_ = 0;
};

class WindowlessControlFacet final : public Facet<IVMRWindowlessControl9> {
 public:
  explicit WindowlessControlFacet(BaseFilter& filter) : Facet(filter), filter_(filter) {}

  // Where the picture goes: the clipping window and the destination rectangle in it.
  HWND ClippingWindow() const { return clipping_window_; }
  RECT Destination() const { return destination_; }
  // Run after each change of the clipping window or the destination, and for each repaint asked.
  void OnPlacementChange(std::function<void()> changed) { changed_ = std::move(changed); }
  void OnRepaint(std::function<void()> repaint) { repaint_ = std::move(repaint); }

  // Any of the four may be null, not all; with nothing coming in, the size is all zeros, as documented.
  STDMETHOD(GetNativeVideoSize)(LONG* width, LONG* height, LONG* ar_width, LONG* ar_height) override {
    if (!width && !height && !ar_width && !ar_height) return E_POINTER;
    const bool fed = AnyPinConnected(filter_);
    if (width) *width = fed ? kNativeWidth : 0;
    if (height) *height = fed ? kNativeHeight : 0;
    if (ar_width) *ar_width = fed ? 4 : 0;
    if (ar_height) *ar_height = fed ? 3 : 0;
    return S_OK;
  }
  STDMETHOD(GetMinIdealVideoSize)(LONG* width, LONG* height) override {
    if (!width || !height) return E_POINTER;
    *width = 1;
    *height = 1;
    return S_OK;
  }
  STDMETHOD(GetMaxIdealVideoSize)(LONG* width, LONG* height) override {
    if (!width || !height) return E_POINTER;
    *width = kNativeWidth;
    *height = kNativeHeight;
    return S_OK;
  }
  STDMETHOD(SetVideoPosition)(const LPRECT source, const LPRECT destination) override {
    filter_.Journal("SetVideoPosition(" + RectText(source) + ", " + RectText(destination) + ")");
    if (!source && !destination) return E_POINTER;
    if (source) source_ = *source;
    if (destination) destination_ = *destination;
    if (changed_) changed_();
    return S_OK;
  }
  STDMETHOD(GetVideoPosition)(LPRECT source, LPRECT destination) override {
    if (!source && !destination) return E_POINTER;
    if (source) *source = source_;
    if (destination) *destination = destination_;
    return S_OK;
  }
  STDMETHOD(GetAspectRatioMode)(DWORD* mode) override {
    if (!mode) return E_POINTER;
    *mode = aspect_mode_;
    return S_OK;
  }
  STDMETHOD(SetAspectRatioMode)(DWORD mode) override {
    aspect_mode_ = mode;
    return S_OK;
  }
  STDMETHOD(SetVideoClippingWindow)(HWND hwnd) override {
    filter_.Journal("SetVideoClippingWindow(" + HandleText(hwnd) + ")");
    clipping_window_ = hwnd;
    if (changed_) changed_();
    return S_OK;
  }
  STDMETHOD(RepaintVideo)(HWND hwnd, HDC hdc) override {
    filter_.Journal("RepaintVideo(" + HandleText(hwnd) + ", " + HandleText(hdc) + ")");
    if (repaint_) repaint_();
    return S_OK;
  }
  STDMETHOD(DisplayModeChanged)() override { return S_OK; }
  STDMETHOD(GetCurrentImage)(BYTE**) override { return E_NOTIMPL; }
  STDMETHOD(SetBorderColor)(COLORREF color) override {
    border_color_ = color;
    return S_OK;
  }
  STDMETHOD(GetBorderColor)(COLORREF* color) override {
    if (!color) return E_POINTER;
    *color = border_color_;
    return S_OK;
  }

 private:
  static constexpr LONG kNativeWidth = 720;
  static constexpr LONG kNativeHeight = 576;
  BaseFilter& filter_;
  RECT source_{0, 0, kNativeWidth, kNativeHeight};
  RECT destination_{0, 0, 0, 0};
  HWND clipping_window_ = nullptr;
  std::function<void()> changed_;
  std::function<void()> repaint_;
  DWORD aspect_mode_ = 0;
  COLORREF border_color_ = 0;
};

// IBasicAudio of an audio renderer: volume and balance keep their documented ranges; `changed` hears of
// each accepted volume.
class BasicAudioFacet final : public DispatchFacet<IBasicAudio> {
 public:
  static constexpr LONG kSilence = -10000;  // volume in hundredths of a decibel, 0 being full volume
  static constexpr LONG kBalanceLimit = 10000;

  explicit BasicAudioFacet(BaseFilter& filter, std::function<void(LONG)> changed = {})
      : DispatchFacet(filter), filter_(filter), changed_(std::move(changed)) {}

  LONG Volume() const { return volume_; }

  STDMETHOD(put_Volume)(LONG volume) override {
    filter_.Journal("put_Volume(" + std::to_string(volume) + ")");
    if (volume < kSilence || volume > 0) return E_INVALIDARG;
    volume_ = volume;
    if (changed_) changed_(volume);
    return S_OK;
  }
  STDMETHOD(get_Volume)(LONG* volume) override {
    if (!volume) return E_POINTER;
    *volume = volume_;
    return S_OK;
  }
  STDMETHOD(put_Balance)(LONG balance) override {
    if (balance < -kBalanceLimit || balance > kBalanceLimit) return E_INVALIDARG;
    balance_ = balance;
    return S_OK;
  }
  STDMETHOD(get_Balance)(LONG* balance) override {
    if (!balance) return E_POINTER;
    *balance = balance_;
    return S_OK;
  }

 private:
  BaseFilter& filter_;
  std::function<void(LONG)> changed_;
  LONG volume_ = 0;
  LONG balance_ = 0;
};

}  // namespace platform::filters
