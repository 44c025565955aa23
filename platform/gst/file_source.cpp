// The file sources: a file's bytes on one output pin "Output", typed by what the file holds. Load fails
// when the file cannot be read or holds no media this source takes, so the recipe stops at its Load step.
#include <algorithm>
#include <vector>

#include "platform/gst/file_types.h"
#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"

namespace platform::gst {

namespace {

class FileSource final : public GstFilter {
 public:
  FileSource(const CLSID& clsid, std::wstring class_name, std::vector<GUID> takes)
      : GstFilter(clsid, std::move(class_name)),
        takes_(std::move(takes)),
        file_source_(*this, [this](const std::string& path) { return Open(path); }) {}

 protected:
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IFileSourceFilter)) return static_cast<IFileSourceFilter*>(&file_source_);
    return nullptr;
  }

 private:
  HRESULT Open(const std::string& path) {
    GUID subtype{};
    if (const HRESULT hr = SniffFile(path, subtype); hr != S_OK) return hr;
    if (std::find(takes_.begin(), takes_.end(), subtype) == takes_.end()) return VFW_E_UNKNOWN_FILE_TYPE;
    GstElement* source = Add("filesrc");
    if (!source) return E_FAIL;
    g_object_set(source, "location", path.c_str(), nullptr);
    GstPad* pad = gst_element_get_static_pad(source, "src");
    AddGhostedPin(L"Output", PINDIR_OUTPUT, {StreamType(subtype)}, pad);
    gst_object_unref(pad);
    return S_OK;
  }

  std::vector<GUID> takes_;
  FileSourceFacet file_source_;
};

}  // namespace

HRESULT CreatePrimaryFileSource(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<FileSource>(
      riid, object, clsid, L"PrimaryFileSource",
      std::vector<GUID>{subtypes::kMpeg2Program, subtypes::kMpeg1System, subtypes::kMpegAudioStream, subtypes::kAvi,
                        subtypes::kRealMedia});
}

HRESULT CreateSecondaryFileSource(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<FileSource>(
      riid, object, clsid, L"SecondaryFileSource",
      std::vector<GUID>{subtypes::kMpeg2Program, subtypes::kMpeg1System, subtypes::kWave});
}

}  // namespace platform::gst
