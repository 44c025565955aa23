// The Video Renderer: one RGB32 input named "In", and its window through IVideoWindow.
#include "platform/filters/system_filters.h"
#include "platform/filters/video_window.h"
#include "platform/sim/scripted_filter.h"

namespace platform::filters {

namespace {

class VideoRenderer final : public sim::ScriptedFilter {
 public:
  VideoRenderer(const CLSID& clsid, const sim::FilterSpec& spec) : ScriptedFilter(clsid, spec), window_(*this) {}

 protected:
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IVideoWindow)) return static_cast<IVideoWindow*>(&window_);
    return ScriptedFilter::ExtraInterface(riid);
  }

 private:
  VideoWindowFacet window_;
};

}  // namespace

sim::FilterSpec VideoRendererSpec() {
  sim::FilterSpec spec;
  spec.class_name = L"Video Renderer";
  spec.pins = {sim::InputPin(L"In", {sim::types::kRgb32})};
  return spec;
}

HRESULT CreateVideoRenderer(const CLSID& clsid, const sim::FilterSpec& spec, REFIID riid, void** object) {
  return CreateComObject<VideoRenderer>(riid, object, clsid, spec);
}

}  // namespace platform::filters
