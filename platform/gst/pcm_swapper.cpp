// The PCM swapper in front of the card: 16-bit stereo PCM on "Input", the same samples with their bytes
// swapped on "Output", as the card takes them.
#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"
#include "platform/gst/s16_stereo.h"
#include "platform/gst/samples.h"

namespace platform::gst {

namespace {

class PcmSwapper final : public GstFilter {
 public:
  explicit PcmSwapper(const CLSID& clsid) : GstFilter(clsid, L"PcmSwapper") {
    const S16Stereo stereo = AddS16Stereo(Bin());
    GstPad* sink = nullptr;
    GstPad* src = nullptr;
    if (stereo.format) {
      sink = gst_element_get_static_pad(stereo.convert, "sink");
      src = gst_element_get_static_pad(stereo.format, "src");
      gst_pad_add_probe(
          src, GST_PAD_PROBE_TYPE_BUFFER,
          [](GstPad*, GstPadProbeInfo* info, gpointer) {
            SwapByteOrder(info);
            return GST_PAD_PROBE_OK;
          },
          nullptr, nullptr);
    }
    AddGhostedPin(L"Input", PINDIR_INPUT, {AudioKind(subtypes::kPcm)}, sink);
    AddGhostedPin(L"Output", PINDIR_OUTPUT, {AudioKind(subtypes::kPcmBigEndian)}, src);
    if (sink) gst_object_unref(sink);
    if (src) gst_object_unref(src);
  }

 protected:
  bool Accepts(const BasePin&, const MediaType& type) const override { return type.sub == subtypes::kPcm; }
};

}  // namespace

HRESULT CreatePcmSwapper(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<PcmSwapper>(riid, object, clsid);
}

}  // namespace platform::gst
