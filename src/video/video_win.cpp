// The borderless form on the second monitor, and the host window's picture rules.
#include "video/video_win.h"

#include <cstdint>
#include <memory>

#include "engine/engine_state.h"
#include "graph/catalogue.h"
#include "vodengine.h"

namespace vod {

namespace {

// The one second-screen form. It is created once and lives until the process ends, so it is held
// without an owner that would destroy it at exit.
os::Form* VideoWinFrm = nullptr;

// Nothing moves the form to another monitor: it always covers the monitor with this index.
const std::int32_t SecondScreenMonitorIndex = 1;

os::FormDescription VideoWinFrmDescription() {
  os::FormDescription description;
  description.caption = "VideoWinFrm";
  description.left = 582;
  description.top = 275;
  description.client_width = 630;
  description.client_height = 451;
  description.borderless = true;
  return description;
}

// The create event: black behind the picture, then the bounds of the second monitor.
void FormCreate(os::Form& form) {
  form.SetBlackBackground();
  const std::vector<RECT> monitors = os::Current().Monitors();
  if (monitors.size() < 2 || static_cast<std::size_t>(SecondScreenMonitorIndex) >= monitors.size()) return;
  const RECT& bounds = monitors[static_cast<std::size_t>(SecondScreenMonitorIndex)];
  form.SetLeft(bounds.left);
  form.SetTop(bounds.top);
  form.SetHeight(bounds.bottom - bounds.top);
  form.SetWidth(bounds.right - bounds.left);
}

bool IsAviOrDivx(MediaKind kind) { return kind == MediaKind::Avi || kind == MediaKind::Divx; }

}  // namespace

bool ShowSecondScreen() {
  if (os::Current().Monitors().size() < 2) return false;
  if (!VideoWinFrm) {
    std::unique_ptr<os::Form> form = os::Current().CreateForm(VideoWinFrmDescription());
    if (!form) return false;
    FormCreate(*form);
    form->SetPaintHandler(FormPaint);
    VideoWinFrm = form.release();
  }
  VideoWinFrm->ShowAndBringToFront();
  return true;
}

HWND SecondScreenWindow() { return VideoWinFrm ? VideoWinFrm->Handle() : nullptr; }

RECT SecondScreenClientRect() { return VideoWinFrm ? VideoWinFrm->ClientRect() : RECT{0, 0, 0, 0}; }

void DiscardSecondScreen() {
  delete VideoWinFrm;
  VideoWinFrm = nullptr;
}

void FormPaint(os::PaintSurface& surface) {
  const RECT client = SecondScreenClientRect();
  if (!EngineState.Graph) return;
  ComPtr<IBaseFilter> renderer;
  EngineState.Graph->FindFilterByName(graph_name::SecondVideoWindow, renderer.Put());
  if (!renderer) return;

  ComPtr<IVMRWindowlessControl9> windowless;
  if (renderer.As(IID_IVMRWindowlessControl9, windowless) == S_OK && windowless) {
    surface.FillRegionWithSysColor(client, COLOR_BTNFACE);
    windowless->RepaintVideo(SecondScreenWindow(), surface.Dc());
  } else {
    surface.FillRectWithBrushValue(client, COLOR_BTNFACE + 1);
  }
}

}  // namespace vod

using vod::EngineState;

extern "C" int32_t VODAPI SetVideoHandleRm(void* window) {
  EngineState.VideoHandle = static_cast<HWND>(window);
  return 0;
}

extern "C" int32_t VODAPI SetVideoWatchRm(int32_t watch) {
  EngineState.VideoWatch = (watch & 0xFF) != 0;
  if (!EngineState.VideoHandle || !EngineState.Graph) return 0;
  vod::ComPtr<IVideoWindow> window;
  if (EngineState.Graph.As(IID_IVideoWindow, window) != S_OK || !window) return 0;

  vod::os::Services& services = vod::os::Current();
  const RECT client = services.ClientRect(EngineState.VideoHandle).value_or(RECT{0, 0, 0, 0});
  if (!EngineState.VideoWatch) {
    window->SetWindowPosition(0, 0, 0, 0);
    return 0;
  }
  window->SetWindowPosition(0, 0, client.right, client.bottom);
  if (vod::IsAviOrDivx(EngineState.CurrentKind)) {
    const std::vector<RECT> monitors = services.Monitors();
    if (!monitors.empty()) {
      const LONG first_width = monitors.front().right - monitors.front().left;
      window->put_FullScreenMode(client.right >= first_width - 5 ? -1 : 0);
    }
  }
  return 0;
}
