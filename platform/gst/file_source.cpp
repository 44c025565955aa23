// The file sources: a file's bytes on one output pin "Output", typed by what the file holds. Load fails
// when the file cannot be read or holds no media this source takes, so the recipe stops at its Load step.
#include <gst/base/gsttypefindhelper.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/com/journal.h"
#include "platform/com/runtime.h"
#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"

namespace platform::gst {

namespace {

// Enough of the file for every type finder we rely on: a few packs of a program stream, a few frames of
// MPEG audio, the header of a tag or of a wave file.
constexpr std::size_t kSniffBytes = 16 * 1024;

// The stream type of a file's first bytes, as GStreamer's type finders see them.
std::optional<GUID> SniffStreamType(const std::vector<std::uint8_t>& head) {
  if (head.empty()) return std::nullopt;
  GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
  GstCaps* caps = gst_type_find_helper_for_data(nullptr, head.data(), head.size(), &probability);
  if (!caps) return std::nullopt;
  std::optional<GUID> subtype;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  const std::string_view name = gst_structure_get_name(s);
  gboolean system = FALSE;
  int version = 0;
  if (probability >= GST_TYPE_FIND_LIKELY) {
    if (name == "video/mpeg" && gst_structure_get_boolean(s, "systemstream", &system) && system) {
      gst_structure_get_int(s, "mpegversion", &version);
      subtype = version == 2 ? subtypes::kMpeg2Program : subtypes::kMpeg1System;
    } else if (name == "video/x-cdxa") {
      subtype = subtypes::kMpeg1System;  // a Video CD track: a program stream in a RIFF form
    } else if (name == "application/x-id3" || name == "audio/mpeg") {
      subtype = subtypes::kMpegAudioStream;
    } else if (name == "audio/x-wav") {
      subtype = subtypes::kWave;
    }
  }
  gst_caps_unref(caps);
  return subtype;
}

// Reads the start of the file as the source will read it; an HRESULT that says why when it cannot.
HRESULT ReadHead(const std::string& path, std::vector<std::uint8_t>& head) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES ? E_ACCESSDENIED : HRESULT_FILE_NOT_FOUND;
  head.resize(kSniffBytes);
  const ssize_t got = ::read(fd, head.data(), head.size());
  ::close(fd);
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return S_OK;
}

class FileSourceFacet final : public Facet<IFileSourceFilter> {
 public:
  FileSourceFacet(GstFilter& filter, std::function<HRESULT(const std::string&)> load)
      : Facet(filter), filter_(filter), load_(std::move(load)) {}

  STDMETHOD(Load)(LPCOLESTR file_name, const AM_MEDIA_TYPE*) override {
    if (!file_name) return E_POINTER;
    const std::string path = Narrow(file_name);
    const HRESULT hr = file_ ? E_UNEXPECTED : load_(path);
    filter_.Journal("Load(\"" + path + "\") = " + HresultText(hr));
    if (hr == S_OK) file_ = file_name;
    return hr;
  }
  STDMETHOD(GetCurFile)(LPOLESTR* file_name, AM_MEDIA_TYPE* mt) override {
    if (!file_name) return E_POINTER;
    *file_name = nullptr;
    if (!file_) return E_FAIL;
    *file_name = static_cast<LPOLESTR>(CoTaskMemAlloc((file_->size() + 1) * sizeof(WCHAR)));
    if (!*file_name) return E_OUTOFMEMORY;
    std::copy(file_->begin(), file_->end(), *file_name);
    (*file_name)[file_->size()] = L'\0';
    if (mt) *mt = AM_MEDIA_TYPE{};
    return S_OK;
  }

 private:
  GstFilter& filter_;
  std::function<HRESULT(const std::string&)> load_;
  std::optional<std::wstring> file_;
};

class FileSource final : public GstFilter {
 public:
  FileSource(const CLSID& clsid, std::wstring class_name, std::vector<GUID> takes)
      : GstFilter(clsid, std::move(class_name)), takes_(std::move(takes)),
        file_source_(*this, [this](const std::string& path) { return Open(path); }) {}

 protected:
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IFileSourceFilter)) return static_cast<IFileSourceFilter*>(&file_source_);
    return nullptr;
  }

 private:
  HRESULT Open(const std::string& path) {
    std::vector<std::uint8_t> head;
    if (const HRESULT hr = ReadHead(path, head); hr != S_OK) return hr;
    if (head.empty()) return VFW_E_INVALID_FILE_FORMAT;
    const std::optional<GUID> subtype = SniffStreamType(head);
    if (!subtype || std::find(takes_.begin(), takes_.end(), *subtype) == takes_.end()) return VFW_E_UNKNOWN_FILE_TYPE;
    GstElement* source = Add("filesrc");
    if (!source) return E_FAIL;
    g_object_set(source, "location", path.c_str(), nullptr);
    GstPad* pad = gst_element_get_static_pad(source, "src");
    AddGhostedPin(L"Output", PINDIR_OUTPUT, {StreamType(*subtype)}, pad);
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
      std::vector<GUID>{subtypes::kMpeg2Program, subtypes::kMpeg1System, subtypes::kMpegAudioStream});
}

HRESULT CreateSecondaryFileSource(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<FileSource>(riid, object, clsid, L"SecondaryFileSource",
                                     std::vector<GUID>{subtypes::kMpeg2Program, subtypes::kMpeg1System, subtypes::kWave});
}

}  // namespace platform::gst
