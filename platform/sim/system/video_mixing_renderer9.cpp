// Video Mixing Renderer 9: windowed by default (IVideoWindow); switched to windowless through
// IVMRFilterConfig9::SetRenderingMode before its input is connected, it then offers
// IVMRWindowlessControl9 in place of IVideoWindow.
#include "platform/sim/system/system_filters.h"
#include "platform/filters/renderer_facets.h"
#include "platform/sim/scripted_filter.h"

namespace sim::system {

using platform::filters::FilterConfigFacet;
using platform::filters::VideoWindowFacet;
using platform::filters::WindowlessControlFacet;

namespace {

class VideoMixingRenderer9 final : public ScriptedFilter {
 public:
  VideoMixingRenderer9(const CLSID& clsid, const FilterSpec& filter_spec)
      : ScriptedFilter(clsid, filter_spec), config_(*this), windowless_(*this), window_(*this) {}

 protected:
  // The mode is read at each query, so the answer can change during the filter's life: in
  // windowless mode a request for IVideoWindow fails the test below and falls through to the base
  // class. A caller must therefore set the mode first and query afterwards; a pointer obtained
  // earlier is not withdrawn.
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IVMRFilterConfig9)) return static_cast<IVMRFilterConfig9*>(&config_);
    // Mode tests for both values are explicit, so in a mode that is neither windowed nor
    // windowless this class offers neither interface.
    if (IsEqualGUID(riid, IID_IVMRWindowlessControl9) && config_.Mode() == VMR9Mode_Windowless)
      return static_cast<IVMRWindowlessControl9*>(&windowless_);
    if (IsEqualGUID(riid, IID_IVideoWindow) && config_.Mode() == VMR9Mode_Windowed)
      return static_cast<IVideoWindow*>(&window_);
    return ScriptedFilter::ExtraInterface(riid);
  }

 private:
  // All three facets exist from construction on; a mode change alters only which one
  // ExtraInterface hands out, and builds or destroys nothing.
  FilterConfigFacet config_;
  WindowlessControlFacet windowless_;
  VideoWindowFacet window_;
};

}  // namespace

FilterSpec VideoMixingRenderer9Spec() {
  FilterSpec filter_spec;
  filter_spec.class_name = L"Video Mixing Renderer 9";
  filter_spec.pins = {InputPin(L"VMR Input0", {types::kRgb32})};
  return filter_spec;
}

HRESULT CreateVideoMixingRenderer9(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object) {
  return CreateComObject<VideoMixingRenderer9>(riid, object, clsid, filter_spec);
}

}  // namespace sim::system
