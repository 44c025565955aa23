#include "detect/detect.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "detect/mpeg_audio.h"
#include "os/diagnostics.h"
#include "os/os.h"

namespace vod {

namespace {

constexpr std::size_t kSignatureBytes = 32;
using Head = std::array<std::uint8_t, kSignatureBytes>;

bool HasText(const Head& head, std::size_t offset, std::string_view text) {
  return std::memcmp(head.data() + offset, text.data(), text.size()) == 0;
}

bool IsCdxaAt(const Head& head, std::size_t base) {
  return HasText(head, base, "RIFF") && HasText(head, base + 8, "CDXA") && HasText(head, base + 12, "fmt");
}

// The container signatures, first match wins.
MediaKind KindFromSignature(const Head& head) {
  static constexpr std::uint8_t kAsfHeaderStart[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66};
  if (IsCdxaAt(head, 0)) return MediaKind::Dat;
  if (IsCdxaAt(head, 16)) return MediaKind::Dat;
  if (HasText(head, 0, "RIFF") && HasText(head, 8, "AVI") && HasText(head, 12, "LIST")) return MediaKind::Avi;
  if (HasText(head, 0, "RIFF") && HasText(head, 8, "WAVE") && HasText(head, 12, "fmt")) return MediaKind::Wav;
  if (HasText(head, 0, ".RMF")) return MediaKind::Rm;
  if (std::memcmp(head.data(), kAsfHeaderStart, sizeof kAsfHeaderStart) == 0) return MediaKind::Wmv;
  if (HasText(head, 4, "mdat") && head[15] == 'r') return MediaKind::Avi;
  // The EBML header: Matroska and WebM, which would otherwise be known by name only, and a scene-style
  // name ("Artist.feat.Avi.Name.mkv") would then pass for another kind.
  static constexpr std::uint8_t kEbmlHeader[] = {0x1A, 0x45, 0xDF, 0xA3};
  if (std::memcmp(head.data(), kEbmlHeader, sizeof kEbmlHeader) == 0) return MediaKind::Mkv;
  return MediaKind::Other;
}

// Reads the first bytes; false when the file cannot be opened or holds fewer of them.
bool ReadHead(const std::string& path, Head& head) {
  std::unique_ptr<os::FileReader> file = os::Current().OpenForReading(path);
  return file && file->ReadAt(0, head.data(), head.size()) == head.size();
}

// An MPEG pack or system header start code: a program stream, whose audio packets hold back-to-back
// frames that the frame check would take for an MPEG audio file.
bool StartsAsProgramStream(const Head& head) {
  return head[0] == 0x00 && head[1] == 0x00 && head[2] == 0x01 && (head[3] == 0xBA || head[3] == 0xBB);
}

bool HoldsMpegAudio(const std::string& path) {
  TMPEGaudio reader;
  reader.ReadFromFile(path);
  if (!reader.Valid()) return false;
  const std::string layer = reader.Layer();
  return layer == "Layer III" || layer == "Layer II" || layer == "Layer I";
}

}  // namespace

MediaKind MediaKindFromExtension(const std::string& path) {
  struct Entry {
    std::string_view text;
    MediaKind kind;
  };
  // Order matters: ".RM" decides before ".RMVB" can, and a directory's extension counts like the file's.
  static constexpr Entry kTable[] = {
      {".MP3", MediaKind::Mp3}, {".VOB", MediaKind::Vob},   {".MPG", MediaKind::Mpg}, {".DAT", MediaKind::Dat},
      {".WMV", MediaKind::Wmv}, {".AVI", MediaKind::Avi},   {".WAV", MediaKind::Wav}, {".DIVX", MediaKind::Divx},
      {".RM", MediaKind::Rm},   {".RMVB", MediaKind::Rm},   {".MKV", MediaKind::Mkv},
  };
  std::string upper = path;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const Entry& entry : kTable) {
    if (upper.find(entry.text) != std::string::npos) return entry.kind;
  }
  return MediaKind::Other;
}

namespace {

MediaKind Detected(const std::string& path, MediaKind kind, const char* why) {
  if (diag::On())
    diag::Line("detect: \"" + path + "\" is kind " + std::to_string(static_cast<int>(kind)) + " (" +
               KindName(kind) + ") " + why);
  return kind;
}

}  // namespace

MediaKind DetectMediaType(const std::string& path) {
  try {
    os::Services& services = os::Current();
    if (!services.FileExists(path)) return Detected(path, MediaKind::Other, "as it does not exist");
    Head head{};
    if (!ReadHead(path, head)) return Detected(path, MediaKind::Other, "as it is shorter than 32 bytes or unreadable");
    if (MediaKind kind = KindFromSignature(head); kind != MediaKind::Other)
      return Detected(path, kind, "by its header signature");
    if (MediaKind kind = MediaKindFromExtension(path); kind != MediaKind::Other)
      return Detected(path, kind, "by its name");
    if (!StartsAsProgramStream(head) && HoldsMpegAudio(path))
      return Detected(path, MediaKind::Mp3, "by its MPEG audio frames");
    return Detected(path, MediaKind::Other, "as nothing recognised it (played as a program stream)");
  } catch (...) {
    // Detection runs inside an exported function: a failing file service must not escape it.
    return MediaKind::Other;
  }
}

}  // namespace vod
