// The MPEG video decoder: MPEG-1 or MPEG-2 video on "In", pictures on "Out".
#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"

namespace platform::gst {

namespace {

class MpegVideoDecoder final : public GstFilter {
 public:
  MpegVideoDecoder(const CLSID& clsid) : GstFilter(clsid, L"ElecardVideoDecoder") {
    const std::vector<GstElement*> chain = AddChain({"queue", "mpegvideoparse", "avdec_mpeg2video"});
    GstPad* sink = chain.empty() ? nullptr : gst_element_get_static_pad(chain.front(), "sink");
    GstPad* src = chain.empty() ? nullptr : gst_element_get_static_pad(chain.back(), "src");
    AddGhostedPin(L"In", PINDIR_INPUT, {VideoKind(subtypes::kMpeg1Video), VideoKind(subtypes::kMpeg2Video)},
                  sink);
    AddGhostedPin(L"Out", PINDIR_OUTPUT, {RawVideoType(0, 0)}, src);
    if (sink) gst_object_unref(sink);
    if (src) gst_object_unref(src);
  }

 protected:
  bool Accepts(const BasePin&, const MediaType& type) const override {
    return type.sub == subtypes::kMpeg1Video || type.sub == subtypes::kMpeg2Video;
  }
  // The pictures keep the size the stream has.
  std::vector<MediaType> OfferedTypes(const BasePin& output) const override {
    const BasePin* input = PinNamed(L"In");
    if (!input || !input->IsConnected()) return output.Types();
    const MediaType& in = input->ConnectionType();
    if (const auto* info = in.FormatAs<MPEG2VIDEOINFO>(FORMAT_MPEG2Video))
      return {RawVideoType(info->hdr.bmiHeader.biWidth, info->hdr.bmiHeader.biHeight)};
    if (const auto* info = in.FormatAs<VIDEOINFOHEADER>(FORMAT_VideoInfo))
      return {RawVideoType(info->bmiHeader.biWidth, info->bmiHeader.biHeight)};
    return output.Types();
  }
};

}  // namespace

HRESULT CreateMpegVideoDecoder(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<MpegVideoDecoder>(riid, object, clsid);
}

}  // namespace platform::gst
