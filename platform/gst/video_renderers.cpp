// The video renderers: Video Mixing Renderer 9 ("VMR Input0"; windowed with IVideoWindow, or windowless
// after IVMRFilterConfig9::SetRenderingMode(2) before its input connects) and the windowed Video
// Renderer ("In"). Their sink is made as the graph first pauses, when the rendering mode is long known: a
// window of the display; headless, nothing but the pace of the pictures; with VODENGINE_PICTURE_OUT, a
// windowed renderer keeps the picture of its host window at the chosen moment. On a display the picture
// shows in an X11 window of ours, a child of the host's. Where the stream is demultiplexed in a media
// process that takes the file's other streams' outputs too, that process shows the pictures in that
// window, by its id, and this bin only keeps the stream's time; a kept picture is made here.

#include <gst/video/videooverlay.h>

#include <cstdint>
#include <cstdlib>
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
    window_.OnPlacementChange([this] { PlaceWindow(); });
    windowless_.OnPlacementChange([this] { PlaceWindow(); });
    windowless_.OnRepaint([this] {
      if (apart_) apart_(Offered());
      else if (output_.overlay) gst_video_overlay_expose(output_.overlay);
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

  STDMETHOD(Pause)() override {
    if (!placed_ && PinAt(0)->IsConnected()) Place();
    return GstFilter::Pause();
  }

  // The picture kept is chosen as the input connects, when the rendering mode is set, so that a file that
  // cannot take it is said at the open.
  void PinConnected(BasePin& pin) override {
    GstFilter::PinConnected(pin);
    if (pin.Direction() != PINDIR_INPUT || picture_chosen_) return;
    picture_chosen_ = true;
    const bool windowed = !(mixing_ && config_.Mode() == VMR9Mode_Windowless);
    const std::string& file = TheOutputs().picture_file;
    if (windowed && !file.empty() && CaptureFileUsable(file, "picture")) picture_file_ = file;
  }

 private:
  void Place() {
    placed_ = true;
    // A picture kept is taken of the host's window here.
    if (picture_file_.empty())
      apart_ = RenderedUpstream(*PinAt(0), Offered(), WhileAlive([this](bool apart) { MakeOutput(apart); }));
    if (!apart_) MakeOutput(false);
  }

  void MakeOutput(bool apart) {
    std::vector<GstElement*> made;
    if (apart) {
      if (GstElement* keeper = AddTimeKeeper()) made = {keeper};
    } else {
      apart_ = nullptr;
      made = AddChain({"queue"});
      VideoOutput output = AddVideoOutput(Bin(), {.name = "pictures",
                                                  .picture_file = picture_file_,
                                                  .origin = [this] { return Playback() ? Playback()->Origin() : 0; }});
      if (!Extend(Bin(), made, output.elements)) return;
      output_ = std::move(output);
      if (output_.capture) output_.capture->Place(picture_);
      if (output_.overlay && child_)
        gst_video_overlay_set_window_handle(output_.overlay, reinterpret_cast<guintptr>(child_));
      SizePictures(output_, child_rect_.right - child_rect_.left, child_rect_.bottom - child_rect_.top);
    }
    if (made.empty()) return;
    GstPad* in = gst_element_get_static_pad(made.front(), "sink");
    Retarget(*PinAt(0), in);
    gst_object_unref(in);
  }

  // Where the pictures go, for a media process that shows them: the host's display and our window there.
  ShownPictures Offered() const {
    const char* display = vod::os::x11::TheDesktop() ? std::getenv("DISPLAY") : nullptr;
    return {{{.display = display ? display : "",
              .window = reinterpret_cast<std::uintptr_t>(child_),
              .width = static_cast<int>(child_rect_.right - child_rect_.left),
              .height = static_cast<int>(child_rect_.bottom - child_rect_.top)}}};
  }

  // The engine's thread: where the picture goes, read when the window's owner or rectangle changes. On
  // a desktop the video window is a child window of its owner (or of the clipping window) at the
  // rectangle set, which the sink draws into.
  void PlaceWindow() {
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
      SizePictures(output_, rect.right - rect.left, rect.bottom - rect.top);
      if (apart_) apart_(Offered());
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

  bool mixing_;
  filters::FilterConfigFacet config_;
  filters::WindowlessControlFacet windowless_;
  filters::VideoWindowFacet window_;
  bool picture_chosen_ = false;
  bool placed_ = false;
  std::string picture_file_;  // the picture kept of the host's window, "" for none
  VideoOutput output_;        // the pictures' output, when they show here
  RenderingUpdate apart_;     // while the pictures are, or may be, shown in the media process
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
