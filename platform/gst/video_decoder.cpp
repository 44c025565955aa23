// The video decoders: compressed video on "In", pictures on "Out". Each class takes its own codecs and
// refuses the others at connection, as the vendors' decoders do; the chain inside is made when the input
// connects, for the codec it is offered.
//
//   ElecardVideoDecoder   MPEG-1, MPEG-2
//   RealVideoDecoder      RealVideo 1 to 4: the Matroska recipe's first choice, whose refusal of anything
//                         else hands the stream to the DivX decoder
//   DivxVideoDecoder      every picture coding this machine decodes: the last choice of the AVI and
//                         Matroska recipes
//   Video Decoder         the same, for Connect
#include "platform/gst/codec_filter.h"
#include "platform/gst/filters.h"
#include "platform/gst/media_types.h"

namespace platform::gst {

namespace {

std::vector<GUID> EveryVideoCoding() {
  std::vector<GUID> all;
  for (const Codec& codec : VideoCodecs()) all.push_back(codec.subtype);
  return all;
}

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
  return CreateComObject<VideoDecoder>(riid, object, clsid, L"DivxVideoDecoder", EveryVideoCoding());
}

HRESULT CreateRealVideoDecoder(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<VideoDecoder>(riid, object, clsid, L"RealVideoDecoder",
                                       std::vector<GUID>{subtypes::kRv10, subtypes::kRv20, subtypes::kRv30,
                                                         subtypes::kRv40});
}

HRESULT CreateIntermediateVideoDecoder(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<VideoDecoder>(riid, object, clsid, L"Video Decoder", EveryVideoCoding());
}

}  // namespace platform::gst
