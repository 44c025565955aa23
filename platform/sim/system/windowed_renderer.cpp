/*
 * Creates a scripted filter that also answers for IVideoWindow, with the pins its caller's
 * FilterSpec lists. Interface queries reach ExtraInterface, which hands out the window facet held
 * inside the filter and leaves every other identifier to the base class.
 */
#include "platform/sim/system/windowed_renderer.h"

#include "platform/filters/video_window.h"
#include "platform/sim/scripted_filter.h"

namespace sim::system {

namespace {

class WindowedRenderer final : public ScriptedFilter {
 public:
  WindowedRenderer(const CLSID& clsid, const FilterSpec& filter_spec) : ScriptedFilter(clsid, filter_spec), window_(*this) {}

 protected:
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IVideoWindow)) return static_cast<IVideoWindow*>(&window_);
    return ScriptedFilter::ExtraInterface(riid);
  }

 private:
  platform::filters::VideoWindowFacet window_;
};

}  // namespace

HRESULT CreateWindowedRenderer(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object) {
  return platform::CreateComObject<WindowedRenderer>(riid, object, clsid, filter_spec);
}

}  // namespace sim::system
