/*
 * Builds a scripted filter that also answers IVideoWindow, through a window facet that is a member
 * and so lives exactly as long as the filter.
 */
#include "platform/filters/windowed_renderer.h"

#include "platform/filters/video_window.h"
#include "platform/sim/scripted_filter.h"

namespace platform::filters {

namespace {

class WindowedRenderer final : public sim::ScriptedFilter {
 public:
  WindowedRenderer(const CLSID& clsid, const sim::FilterSpec& filter_spec) : ScriptedFilter(clsid, filter_spec), window_(*this) {}

 protected:
  void* ExtraInterface(REFIID riid) override {
    // The cast picks the IVideoWindow address before the type is lost in void*; other identifiers
    // go to the scripted filter.
    if (IsEqualGUID(riid, IID_IVideoWindow)) return static_cast<IVideoWindow*>(&window_);
    return ScriptedFilter::ExtraInterface(riid);
  }

 private:
  VideoWindowFacet window_;
};

}  // namespace

HRESULT CreateWindowedRenderer(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object) {
  return CreateComObject<WindowedRenderer>(riid, object, clsid, filter_spec);
}

}  // namespace platform::filters
