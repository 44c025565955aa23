// The video decoders: compressed video on "In", pictures on "Out". Each class takes its own codecs and
// refuses the others at connection, as the vendors' decoders do; the chain inside is made when the input
// connects, for the codec it is offered.
//
//   ElecardVideoDecoder   MPEG-1, MPEG-2        DivxVideoDecoder   MPEG-4 part 2 (MP4V, DIVX, XVID)
//   RealVideoDecoder      RV20, RV30, RV40      Video Decoder      all of these, H.264, WMV (for Connect)
#include "platform/gst/codec_filter.h"
#include "platform/gst/filters.h"
#include "platform/gst/media_types.h"

namespace platform::gst {

const std::vector<Codec>& VideoCodecs() {
  using namespace subtypes;
  static const std::vector<Codec> codecs = {
      {kMpeg1Video, {"queue", "mpegvideoparse", "avdec_mpeg2video"}},
      {kMpeg2Video, {"queue", "mpegvideoparse", "avdec_mpeg2video"}},
      {kMp4v, {"queue", "avdec_mpeg4"}},
      {kDivx, {"queue", "avdec_mpeg4"}},
      {kXvid, {"queue", "avdec_mpeg4"}},
      {kH264, {"queue", "h264parse", "avdec_h264"}},
      {kRv20, {"queue", "avdec_rv20"}},
      {kRv30, {"queue", "avdec_rv30"}},
      {kRv40, {"queue", "avdec_rv40"}},
      {kWmv1, {"queue", "avdec_wmv1"}},
      {kWmv2, {"queue", "avdec_wmv2"}},
      {kWmv3, {"queue", "avdec_wmv3"}},
  };
  return codecs;
}

namespace {

class VideoDecoder final : public CodecFilter {
 public:
  VideoDecoder(const CLSID& clsid, std::wstring class_name, std::vector<GUID> takes)
      : CodecFilter(clsid, std::move(class_name), VideoCodecs(), std::move(takes)) {
    AddCodecPins(L"In", L"Out", VideoKind, RawVideoType(0, 0));
  }

 protected:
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
  return CreateComObject<VideoDecoder>(riid, object, clsid, L"ElecardVideoDecoder",
                                       std::vector<GUID>{subtypes::kMpeg1Video, subtypes::kMpeg2Video});
}

HRESULT CreateDivxVideoDecoder(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<VideoDecoder>(riid, object, clsid, L"DivxVideoDecoder",
                                       std::vector<GUID>{subtypes::kMp4v, subtypes::kDivx, subtypes::kXvid});
}

HRESULT CreateRealVideoDecoder(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<VideoDecoder>(riid, object, clsid, L"RealVideoDecoder",
                                       std::vector<GUID>{subtypes::kRv20, subtypes::kRv30, subtypes::kRv40});
}

HRESULT CreateIntermediateVideoDecoder(const CLSID& clsid, REFIID riid, void** object) {
  std::vector<GUID> all;
  for (const Codec& codec : VideoCodecs()) all.push_back(codec.subtype);
  return CreateComObject<VideoDecoder>(riid, object, clsid, L"Video Decoder", std::move(all));
}

}  // namespace platform::gst
