#include "platform/gst/file_types.h"

#include <fcntl.h>
#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/com/journal.h"
#include "platform/com/runtime.h"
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
    } else if (name == "video/x-msvideo") {
      subtype = subtypes::kAvi;
    } else if (name == "application/vnd.rn-realmedia") {
      subtype = subtypes::kRealMedia;
    } else if (name == "video/x-ms-asf") {
      subtype = subtypes::kAsf;
    } else if (name == "video/x-matroska" || name == "video/webm") {
      subtype = subtypes::kMatroska;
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

}  // namespace

HRESULT SniffFile(const std::string& path, GUID& subtype) {
  std::vector<std::uint8_t> head;
  if (const HRESULT hr = ReadHead(path, head); hr != S_OK) return hr;
  if (head.empty()) return VFW_E_INVALID_FILE_FORMAT;
  const std::optional<GUID> found = SniffStreamType(head);
  if (!found) return VFW_E_UNKNOWN_FILE_TYPE;
  subtype = *found;
  return S_OK;
}

HRESULT FileSourceFacet::Load(LPCOLESTR file_name, const AM_MEDIA_TYPE*) {
  if (!file_name) return E_POINTER;
  const std::string path = Narrow(file_name);
  const HRESULT hr = file_ ? E_UNEXPECTED : load_(path);
  filter_.Journal("Load(\"" + path + "\") = " + HresultText(hr));
  if (hr == S_OK) file_ = file_name;
  return hr;
}
HRESULT FileSourceFacet::GetCurFile(LPOLESTR* file_name, AM_MEDIA_TYPE* mt) {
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

}  // namespace platform::gst
