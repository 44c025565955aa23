// The vendors' video decoders: "In" to "Out". Behind them the splitter stand-ins hand out pictures
// already decoded, so each passes its input through, in the one format it asks for (see
// IsRenderablePicture).
#include "pins.h"
#include "standins.h"

namespace standins {

namespace {

class VideoDecoder : public PushFilter {
 public:
  explicit VideoDecoder(const CLSID& clsid) : PushFilter(clsid) {
    AddInput(L"In");
    AddOutput(L"Out");
  }

  bool AcceptsInput(InputPin&, const AM_MEDIA_TYPE& type) override { return IsRenderablePicture(type); }
};

}  // namespace

HRESULT CreateVideoDecoder(const CLSID& clsid, REFIID iid, void** out) {
  return CreateFilterObject<VideoDecoder>(iid, out, clsid);
}

}  // namespace standins
