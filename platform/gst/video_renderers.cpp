// The video renderers: Video Mixing Renderer 9 ("VMR Input0"; windowed with IVideoWindow, or windowless
// after IVMRFilterConfig9::SetRenderingMode(2) before its input connects) and the windowed Video
// Renderer ("In"). Their sink is made when the input connects, as the rendering mode is known then: a
// window of the display; headless, nothing but the pace of the pictures; with VODENGINE_PICTURE_OUT, a
// windowed renderer keeps the picture of its host window at the chosen moment. On a display the picture
// shows in an X11 window of its own.

#include <gst/video/videooverlay.h>

#include <string>

#include "platform/os/x11_desktop.h"
#include "os/os.h"
#include "platform/filters/renderer_facets.h"
#include "platform/gst/element_chain.h"
#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"
#include "platform/gst/outputs.h"
#include "platform/gst/pipeline_playback.h"
#include "platform/gst/video_output.h"

namespace platform::gst {

namespace {

class VideoRenderer final : public GstFilter {
 public:
  VideoRenderer(const CLSID& clsid, std::wstring class_name, const wchar_t* pin_name, bool mixing)
      : GstFilter(clsid, std::move(class_name)), mixing_(mixing), config_(*this), windowless_(*this), window_(*this) {
    window_.OnPlacementChange([this] { Place(); });
    windowless_.OnPlacementChange([this] { Place(); });
    windowless_.OnRepaint([this] {
      if (output_.overlay) gst_video_overlay_expose(output_.overlay);
    });
    AddGhostedPin(pin_name, PINDIR_INPUT, {VideoKind(subtypes::kI420)}, nullptr);
  }
  ~VideoRenderer() override {
    if (child_) vod::os::x11::TheDesktop()->Destroy(child_);
  }

 protected:
  void* ExtraInterface(REFIID riid) override {
    const bool windowless = mixing_ && config_.Mode() == VMR9Mode_Windowless;
    if (mixing_ && IsEqualGUID(riid, IID_IVMRFilterConfig9)) return static_cast<IVMRFilterConfig9*>(&config_);
    if (windowless && IsEqualGUID(riid, IID_IVMRWindowlessControl9))
      return static_cast<IVMRWindowlessControl9*>(&windowless_);
    if (!windowless && IsEqualGUID(riid, IID_IVideoWindow)) return static_cast<IVideoWindow*>(&window_);
    return nullptr;
  }
  bool Accepts(const BasePin&, const MediaType& type) const override {
    return IsVideo(type) && type.sub == subtypes::kI420;
  }

  void PinConnected(BasePin& pin) override {
    GstFilter::PinConnected(pin);
    if (pin.Direction() != PINDIR_INPUT || !chain_.empty()) return;
    const bool windowed = !(mixing_ && config_.Mode() == VMR9Mode_Windowless);
    chain_ = AddChain({"queue"});
    VideoOutput output = AddVideoOutput(Bin(), {.name = "pictures",
                                                .picture_file = windowed ? TheOutputs().picture_file : std::string(),
                                                .origin = [this] { return Playback() ? Playback()->Origin() : 0; }});
    if (!Extend(Bin(), chain_, output.elements)) return;
    output_ = std::move(output);
    if (output_.capture) output_.capture->Place(picture_);
    if (output_.overlay && child_)
      gst_video_overlay_set_window_handle(output_.overlay, reinterpret_cast<guintptr>(child_));
    Resize(child_rect_);
    GstPad* in = gst_element_get_static_pad(chain_.front(), "sink");
    Retarget(pin, in);
    gst_object_unref(in);
  }

 private:
  // The engine's thread: where the picture goes, read when the window's owner or rectangle changes. On
  // a desktop the video window is a child window of its owner (or of the clipping window) at the
  // rectangle set, which the sink draws into.
  void Place() {
    const bool windowless = mixing_ && config_.Mode() == VMR9Mode_Windowless;
    if (vod::os::x11::Desktop* desktop = vod::os::x11::TheDesktop()) {
      const filters::VideoWindowFacet::Placement placed = window_.Where();
      const HWND parent = windowless ? windowless_.ClippingWindow() : reinterpret_cast<HWND>(placed.owner);
      const RECT rect = windowless
                            ? windowless_.Destination()
                            : RECT{placed.left, placed.top, placed.left + placed.width, placed.top + placed.height};
      if (parent && !child_) {
        child_ = desktop->CreateChild(parent, rect);
        if (output_.overlay) gst_video_overlay_set_window_handle(output_.overlay, reinterpret_cast<guintptr>(child_));
      } else if (child_) {
        desktop->Place(child_, rect);
        if (output_.overlay) gst_video_overlay_expose(output_.overlay);
      }
      child_rect_ = rect;
      Resize(rect);
    }
    const filters::VideoWindowFacet::Placement where = window_.Where();
    WindowPicture picture;
    picture.video = {where.left, where.top, where.left + where.width, where.top + where.height};
    if (where.owner) {
      if (const std::optional<RECT> client = vod::os::Current().ClientRect(reinterpret_cast<HWND>(where.owner))) {
        picture.canvas_width = client->right - client->left;
        picture.canvas_height = client->bottom - client->top;
      }
    }
    picture_ = picture;
    if (output_.capture) output_.capture->Place(picture);
  }

  // The pictures take the video window's size; a window without one keeps the last size.
  void Resize(const RECT& rect) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (!output_.size || width <= 0 || height <= 0) return;
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    g_object_set(output_.size, "caps", caps, nullptr);
    gst_caps_unref(caps);
  }

  bool mixing_;
  filters::FilterConfigFacet config_;
  filters::WindowlessControlFacet windowless_;
  filters::VideoWindowFacet window_;
  std::vector<GstElement*> chain_;
  VideoOutput output_;
  HWND child_ = nullptr;  // the window of ours the sink draws into
  RECT child_rect_{};
  WindowPicture picture_;  // where the picture lies in the window pictured, for a capture made later
};

}  // namespace

HRESULT CreateVideoMixingRenderer9(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<VideoRenderer>(riid, object, clsid, L"Video Mixing Renderer 9", L"VMR Input0", true);
}

HRESULT CreateVideoMixingRenderer7(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<VideoRenderer>(riid, object, clsid, L"Video Mixing Renderer 7", L"VMR Input0", false);
}

HRESULT CreateVideoRenderer(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<VideoRenderer>(riid, object, clsid, L"Video Renderer", L"In", false);
}

}  // namespace platform::gst
