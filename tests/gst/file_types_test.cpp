// The file sources' stream type of a file, from the marks its first bytes show: every generated file by
// its kind, and the heads real files have that the generator never writes (stray bytes before the first
// pack or frame, a tag larger than the bytes read), next to bytes that only look like media.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/gst/file_types.h"
#include "platform/gst/media_types.h"

namespace gsttest {
namespace {

namespace fs = std::filesystem;
namespace subtypes = platform::gst::subtypes;
using Bytes = std::vector<std::uint8_t>;

// Each check hands a path to `SniffFile` and compares the HRESULT and the GUID that come back. One
// test walks the generated media folders and judges a file by its extension; the other builds
// heads in memory, from real files, seeded noise and hand-written bytes, and `Sniff` puts each on
// disk first, since the sniffer takes a path. Reading a file that cannot be opened gives an empty
// vector here, so tests that index into the bytes check the size before.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Real(const std::string& name) { return ReadAll(fs::path(VOD_MEDIA_DIR) / "real" / name); }

class FileTypes : public testing::Test {
 protected:
  // The sniffed type of `bytes` written to a file of the test's own.
  static HRESULT Sniff(const Bytes& bytes, GUID& subtype) {
    // The process id keeps test processes running side by side off each other's file; calls within
    // one process reuse the same path, one after the other.
    const fs::path path = fs::temp_directory_path() / ("vodengine-sniff-" + std::to_string(::getpid()));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the sniffer opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const HRESULT hr = platform::gst::SniffFile(path.string(), subtype);
    fs::remove(path);
    return hr;
  }
};

TEST_F(FileTypes, EveryGeneratedFileIsOfItsKind) {
  const std::map<std::string, std::vector<GUID>> kinds = {
      {".vob", {subtypes::kMpeg2Program}},
      {".mpg", {subtypes::kMpeg1System, subtypes::kMpeg2Program}},
      {".dat", {subtypes::kMpeg1System}},
      {".mp3", {subtypes::kMpegAudioStream}},
      {".mp2", {subtypes::kMpegAudioStream}},
      {".wav", {subtypes::kWave}},
      {".avi", {subtypes::kAvi}},
      {".divx", {subtypes::kAvi}},
      {".rm", {subtypes::kRealMedia}},
      {".wmv", {subtypes::kAsf}},
      {".mkv", {subtypes::kMatroska}},
      {".webm", {subtypes::kMatroska}},
  };
  // The generator's files that only bear a media file's name.
  const std::map<std::string, HRESULT> not_media = {
      {"empty.vob", VFW_E_INVALID_FILE_FORMAT}, {"text.vob", VFW_E_UNKNOWN_FILE_TYPE}, {"random.vob", VFW_E_UNKNOWN_FILE_TYPE}};
  int sniffed = 0;
  // The directory iterator does not descend, so the subfolder is listed by itself.
  for (const char* folder : {VOD_MEDIA_DIR, VOD_MEDIA_DIR "/real"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      const auto kind = kinds.find(entry.path().extension().string());
      if (!entry.is_regular_file() || kind == kinds.end()) continue;
      SCOPED_TRACE(entry.path().string());
      GUID subtype{};
      // These names end in .vob, which `kinds` maps to a programme stream, so they must be picked
      // out before the check that expects S_OK. They do not count as sniffed.
      if (const auto refused = not_media.find(entry.path().filename().string()); refused != not_media.end()) {
        EXPECT_EQ(platform::gst::SniffFile(entry.path().string(), subtype), refused->second);
        continue;
      }
      ASSERT_EQ(platform::gst::SniffFile(entry.path().string(), subtype), S_OK);
      bool expected = false;
      for (const GUID& one : kind->second) expected = expected || subtype == one;
      EXPECT_TRUE(expected);
      ++sniffed;
    }
  }
  // Without this floor, folders with no matching files would pass, as the loop would check
  // nothing.
  EXPECT_GT(sniffed, 50) << "run scripts/gen-media.sh " << VOD_MEDIA_DIR;
}

// The standard fixes mt19937's output for a given seed, so a noise case has the same bytes on
// every run.
Bytes Noise(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

Bytes Joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(FileTypes, HeadsOfRealFilesAndLookAlikes) {
  // Untagged MPEG audio: the generated one with its ID3v2 tag taken off.
  Bytes tagged = Real("tagged.mp3");
  // Bytes 6 to 9 are read next; a missing file, read as empty, stops here.
  ASSERT_GT(tagged.size(), 10u);
  // An ID3v2 header is 10 bytes and its size field holds 7 bits per byte, header not counted: size
  // bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the frames start at 267.
  const std::size_t tag = 10 + ((tagged[6] & 0x7F) << 21 | (tagged[7] & 0x7F) << 14 | (tagged[8] & 0x7F) << 7 |
                                (tagged[9] & 0x7F));
  const Bytes frames(tagged.begin() + static_cast<std::ptrdiff_t>(tag), tagged.end());
  Bytes huge_tag = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};  // a tag of 256 MiB, of which 16 KiB are read
  huge_tag.resize(20000, 0);
  // The sync bits of 0xFF, 0xFB stand at offset 100 with only noise after them: one header alone
  // must not make a file MPEG audio.
  Bytes one_frame_header = Noise(20000, 3);
  one_frame_header[100] = 0xFF, one_frame_header[101] = 0xFB, one_frame_header[102] = 0x90, one_frame_header[103] = 0;
  Bytes lone_pack = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
  lone_pack.resize(4000, 0xEE);
  // The form type at offset 8 is what differs from a wave or AVI file; the RIFF mark alone must
  // not decide.
  Bytes midi = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D'};
  midi.resize(100, 0);

  struct Case {
    const char* name;
    Bytes bytes;
    HRESULT hr;
    GUID subtype;
  };
  const Case cases[] = {
      {"a DVD's pack behind 2 KiB of zeros", Joined(Bytes(2048, 0), Real("two_tracks.vob")), S_OK,
       subtypes::kMpeg2Program},
      {"MPEG audio frames without a tag", frames, S_OK, subtypes::kMpegAudioStream},
      {"MPEG audio frames behind stray bytes", Joined(Bytes(333, 0x11), frames), S_OK, subtypes::kMpegAudioStream},
      {"a tag larger than the bytes read", huge_tag, S_OK, subtypes::kMpegAudioStream},
      {"noise", Noise(20000, 1), VFW_E_UNKNOWN_FILE_TYPE, GUID{}},
      {"noise with one frame header in it", one_frame_header, VFW_E_UNKNOWN_FILE_TYPE, GUID{}},
      {"a pack header that nothing follows", lone_pack, VFW_E_UNKNOWN_FILE_TYPE, GUID{}},
      {"a RIFF form of another kind", midi, VFW_E_UNKNOWN_FILE_TYPE, GUID{}},
      {"an empty file", Bytes{}, VFW_E_INVALID_FILE_FORMAT, GUID{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GUID subtype{};
    EXPECT_EQ(Sniff(c.bytes, subtype), c.hr);
    // A refused case carries an empty GUID only as filler, so the type is compared on success
    // alone.
    if (c.hr == S_OK) {
      EXPECT_TRUE(subtype == c.subtype);
    }
  }
  GUID subtype{};
  EXPECT_EQ(platform::gst::SniffFile("/nonexistent/vodengine/file.vob", subtype), HRESULT_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace gsttest
