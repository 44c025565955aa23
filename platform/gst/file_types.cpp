#include "platform/gst/file_types.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/com/journal.h"
#include "platform/com/runtime.h"
#include "platform/gst/asf_header_check.h"
#include "platform/gst/media_types.h"
#include "platform/gst/mpeg_audio_frames.h"
#include "platform/gst/program_stream_pack.h"

namespace platform::gst {

namespace {

// Enough of the file for every mark: a few packs of a program stream behind stray bytes, a few frames of
// MPEG audio, the header of a tag or of a wave file.
constexpr std::size_t kSniffBytes = 16 * 1024;
// MPEG audio without a tag has no mark but its frames: three in a row are no chance.
constexpr int kMpegAudioFramesInARow = 3;

// A pack header followed by a start code, behind whatever bytes come before the first pack.
std::optional<PackHeader> FirstPack(const std::vector<std::uint8_t>& head) {
  for (std::size_t at = 0; at + 4 <= head.size(); ++at) {
    const PackHeader pack = ReadPackHeader(head.data() + at, head.size() - at);
    const std::size_t next = at + pack.length;
    if (pack.length > 0 && next + 3 <= head.size() && head[next] == 0 && head[next + 1] == 0 && head[next + 2] == 1)
      return pack;
  }
  return std::nullopt;
}

// The stream type of a file's first bytes, by the marks each kind's format puts at its start, as a file
// source reads them from its table of check bytes: no element's code runs on the file in the host.
std::optional<GUID> SniffStreamType(const std::vector<std::uint8_t>& head) {
  const auto marked = [&](std::size_t at, std::string_view mark) {
    return head.size() >= at + mark.size() && std::memcmp(head.data() + at, mark.data(), mark.size()) == 0;
  };
  if (marked(0, "RIFF")) {
    if (marked(8, "WAVE")) return subtypes::kWave;
    if (marked(8, "AVI ")) return subtypes::kAvi;
    if (marked(8, "CDXA")) return subtypes::kMpeg1System;  // a Video CD track: a program stream in a RIFF form
    return std::nullopt;
  }
  if (marked(0, ".RMF")) return subtypes::kRealMedia;
  if (StartsAsAsf(head)) return subtypes::kAsf;
  if (marked(0, "\x1A\x45\xDF\xA3")) return subtypes::kMatroska;  // EBML, as Matroska and WebM begin
  if (const std::optional<PackHeader> pack = FirstPack(head))
    return pack->mpeg2 ? subtypes::kMpeg2Program : subtypes::kMpeg1System;
  if (marked(0, "ID3") || FirstMpegAudioFrame(head, kMpegAudioFramesInARow)) return subtypes::kMpegAudioStream;
  return std::nullopt;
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
