// Detection of crafted files: header signatures before the name, the name before the frame check,
// short and unreadable files.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "detect/detect.h"
#include "detect/detect_fixtures.h"
#include "platform/sim/world.h"

namespace {

using detect_test::Append;
using detect_test::Bytes;
using detect_test::FrameRun;
using detect_test::Id3v2Tag;
using detect_test::Put;
using detect_test::Text;
using vod::MediaKind;

// A zero-filled file of `size` bytes with texts placed at offsets.
Bytes Head(std::vector<std::pair<std::size_t, Bytes>> parts, std::size_t size = 64) {
  // Put may grow the buffer when a part reaches past `size`; the last resize cuts it back, so the
  // result has exactly `size` bytes.
  Bytes bytes(size, 0);
  for (const auto& [offset, part] : parts) Put(bytes, offset, part);
  bytes.resize(size);
  return bytes;
}

// All six bytes count: a near-miss case below changes just the last one and expects no match.
const Bytes kAsfStart = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66};

// `name` only labels a failure. `file_name` is relative to the temporary directory and may hold
// folders, since the folders of a path take part in detection too.
struct Case {
  const char* name;
  std::string file_name;
  Bytes bytes;
  MediaKind kind;
};

// Each test gets its own fixture object from GoogleTest, and so its own empty directory, which is
// removed when the test ends.
class DetectMediaType : public ::testing::Test {
 protected:
  // The pointer is kept so that a test can change the world afterwards, as the one with the locked
  // file does.
  void SetUp() override { world_ = &sim::ResetWorld(); }

  // Writes each case to disk, detects it by its full path and compares the kind. A mismatch is not
  // fatal, so the remaining cases still run and the trace names the one that failed.
  void ExpectKinds(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = dir_.Write(c.file_name, c.bytes);
      EXPECT_EQ(vod::DetectMediaType(path), c.kind);
      // Removed at once because cases reuse names such as "track.bin". A folder created for a case
      // stays until the directory goes.
      std::filesystem::remove(path);
    }
  }

  sim::World* world_ = nullptr;
  detect_test::TempDir dir_;
};

// Each header is tried under a name that says nothing and mostly also under one that names another
// kind, so a pass shows that the header was looked at first. The "untested" cases change the
// fourth letter of a tag ("AVIX", "fmtX") and still match, which pins down that this byte is not
// compared.
TEST_F(DetectMediaType, HeaderSignaturesWinOverTheName) {
  const Bytes cdxa = Head({{0, Text("RIFF")}, {8, Text("CDXA")}, {12, Text("fmt ")}});
  // The same three fields as in `cdxa`, each 16 bytes later: 0, 8 and 12 become 16, 24 and 28. The
  // byte after "fmt" is zero here, so the fourth letter cannot be required at this place.
  const Bytes shifted_cdxa = Head({{16, Text("RIFF")}, {24, Text("CDXA")}, {28, Text("fmt")}});
  const Bytes avi = Head({{0, Text("RIFF")}, {8, Text("AVI ")}, {12, Text("LIST")}});
  const Bytes wave = Head({{0, Text("RIFF")}, {8, Text("WAVE")}, {12, Text("fmt ")}});
  const Bytes real = Head({{0, Text(".RMF")}});
  const Bytes asf = Head({{0, kAsfStart}});
  // Two separate pieces are needed, "mdat" at 4 and "r" at 15; the bytes between them are zero and
  // do not matter.
  const Bytes mdat = Head({{4, Text("mdat")}, {15, Text("r")}});
  const Bytes ebml = Head({{0, Bytes{0x1A, 0x45, 0xDF, 0xA3}}});
  ExpectKinds({
      {"cdxa", "track.bin", cdxa, MediaKind::Dat},
      {"cdxa_named_mp3", "song.mp3", cdxa, MediaKind::Dat},
      {"cdxa_shifted_by_16", "track.bin", shifted_cdxa, MediaKind::Dat},
      {"cdxa_shifted_named_avi", "film.avi", shifted_cdxa, MediaKind::Dat},
      {"avi", "clip.bin", avi, MediaKind::Avi},
      {"avi_named_mp3", "song.mp3", avi, MediaKind::Avi},
      {"avi_named_divx", "track.divx", avi, MediaKind::Avi},
      {"avi_byte_11_untested", "clip.bin", Head({{0, Text("RIFF")}, {8, Text("AVIX")}, {12, Text("LIST")}}),
       MediaKind::Avi},
      {"wave", "tone.bin", wave, MediaKind::Wav},
      {"wave_named_mkv", "tone.mkv", wave, MediaKind::Wav},
      {"wave_byte_15_untested", "tone.bin", Head({{0, Text("RIFF")}, {8, Text("WAVE")}, {12, Text("fmtX")}}),
       MediaKind::Wav},
      {"realmedia", "clip.bin", real, MediaKind::Rm},
      {"realmedia_named_mp3", "clip.mp3", real, MediaKind::Rm},
      {"asf", "clip.bin", asf, MediaKind::Wmv},
      {"asf_named_avi", "clip.avi", asf, MediaKind::Wmv},
      {"mdat", "clip.bin", mdat, MediaKind::Avi},
      {"mdat_named_mkv", "clip.mkv", mdat, MediaKind::Avi},
      // Matroska and WebM by their EBML header, whatever the name holds.
      {"ebml_webm", "clip.webm", ebml, MediaKind::Mkv},
      {"ebml_scene_name_with_avi", "Artist.feat.Avi.Name.-.Song.(Live).mkv", ebml, MediaKind::Mkv},
      {"ebml_named_mp3_dat_rm", "x.MP3.DAT.RM.mkv", ebml, MediaKind::Mkv},
  });
}

// Each case spoils one part of a signature by a wrong tag, letter case, last byte or offset. With
// a ".bin" name nothing else matches and the result is Other. With a telling name the name
// decides, so the EBML bytes placed one byte late in "clip.avi" give Avi.
TEST_F(DetectMediaType, NearMissesOfASignatureFallThroughToTheName) {
  // A RIFF file of a form no signature covers. The same bytes come out as Other, Wav or Avi
  // depending on the name alone.
  const Bytes riff_midi = Head({{0, Text("RIFF")}, {8, Text("RMID")}, {12, Text("data")}});
  ExpectKinds({
      {"cdxa_without_fmt", "track.bin", Head({{0, Text("RIFF")}, {8, Text("CDXA")}, {12, Text("data")}}),
       MediaKind::Other},
      {"cdxa_without_riff", "track.bin", Head({{0, Text("RIFX")}, {8, Text("CDXA")}, {12, Text("fmt ")}}),
       MediaKind::Other},
      {"shifted_cdxa_off_by_one", "track.bin", Head({{17, Text("RIFF")}, {25, Text("CDXA")}, {29, Text("fmt")}}),
       MediaKind::Other},
      {"avi_without_list", "clip.bin", Head({{0, Text("RIFF")}, {8, Text("AVI ")}, {12, Text("JUNK")}}),
       MediaKind::Other},
      {"lower_case_riff", "clip.bin", Head({{0, Text("riff")}, {8, Text("AVI ")}, {12, Text("LIST")}}),
       MediaKind::Other},
      {"lower_case_rmf", "clip.bin", Head({{0, Text(".rmf")}}), MediaKind::Other},
      {"asf_sixth_byte_differs", "clip.bin", Head({{0, Bytes{0x30, 0x26, 0xB2, 0x75, 0x8E, 0x67}}}),
       MediaKind::Other},
      {"mdat_without_r", "clip.bin", Head({{4, Text("mdat")}, {15, Text("x")}}), MediaKind::Other},
      {"ebml_last_byte_differs", "clip.bin", Head({{0, Bytes{0x1A, 0x45, 0xDF, 0xA4}}}), MediaKind::Other},
      {"ebml_one_byte_late", "clip.avi", Head({{1, Bytes{0x1A, 0x45, 0xDF, 0xA3}}}), MediaKind::Avi},
      {"riff_midi_by_name_mid", "tune.mid", riff_midi, MediaKind::Other},
      {"riff_midi_by_name_wav", "tune.wav", riff_midi, MediaKind::Wav},
      {"riff_midi_by_name_avi", "tune.avi", riff_midi, MediaKind::Avi},
  });
}

// Each file holds two complete signatures at once, which works because they occupy different
// bytes: the shifted CDXA fields start at 16 and the rival signatures end before that. The kind
// returned therefore shows which signature is tried first.
TEST_F(DetectMediaType, FirstMatchingSignatureInTableOrderWins) {
  const Bytes shifted_cdxa = Head({{16, Text("RIFF")}, {24, Text("CDXA")}, {28, Text("fmt")}});
  Bytes asf_then_cdxa = shifted_cdxa;
  Put(asf_then_cdxa, 0, kAsfStart);
  Bytes real_then_cdxa = shifted_cdxa;
  Put(real_then_cdxa, 0, Text(".RMF"));
  Bytes avi_then_cdxa = shifted_cdxa;
  Put(avi_then_cdxa, 0, Text("RIFF"));
  // One write fills both AVI fields, "AVI " at 8 to 11 and "LIST" at 12 to 15, and stops just
  // short of the shifted "RIFF" at 16.
  Put(avi_then_cdxa, 8, Text("AVI LIST"));
  ExpectKinds({
      {"shifted_cdxa_before_asf", "x.bin", asf_then_cdxa, MediaKind::Dat},
      {"shifted_cdxa_before_realmedia", "x.bin", real_then_cdxa, MediaKind::Dat},
      {"shifted_cdxa_before_avi", "x.bin", avi_then_cdxa, MediaKind::Dat},
      {"realmedia_before_mdat", "x.bin", Head({{0, Text(".RMF")}, {4, Text("mdat")}, {15, Text("r")}}),
       MediaKind::Rm},
      {"shifted_cdxa_before_ebml", "x.bin", [&] {
         // Works on a copy, since Put changes its argument in place.
         Bytes ebml_then_cdxa = shifted_cdxa;
         Put(ebml_then_cdxa, 0, Bytes{0x1A, 0x45, 0xDF, 0xA3});
         return ebml_then_cdxa;
       }(), MediaKind::Dat},
  });
}

// Zeros match no signature and hold no audio frames, so only the path is left. In "x.mpg.avi" the
// kind is Mpg because that entry comes earlier in the table, not because of its position in the
// name.
TEST_F(DetectMediaType, UnknownHeaderTakesTheKindFromThePath) {
  const Bytes zeros(64, 0);
  ExpectKinds({
      {"rmvb", "clip.rmvb", zeros, MediaKind::Rm},
      {"folder_mp3_before_file_mpg", "MUSIC.MP3/FILM.MPG", zeros, MediaKind::Mp3},
      {"two_extensions", "x.mpg.avi", zeros, MediaKind::Mpg},
      {"divx", "film.divx", zeros, MediaKind::Divx},
      {"mkv", "film.mkv", zeros, MediaKind::Mkv},
      {"mpeg_matches_nothing", "x.mpeg", zeros, MediaKind::Other},
  });
}

// The length limit comes before both header and name: 31 bytes with a full AVI header and an
// ".avi" name are still Other, while one byte more under ".bin" gives Avi. The 1000 zero bytes
// pass the limit but match nothing.
TEST_F(DetectMediaType, FileShorterThan32BytesIsAlwaysOther) {
  const Bytes avi = Head({{0, Text("RIFF")}, {8, Text("AVI ")}, {12, Text("LIST")}}, 32);
  ExpectKinds({
      {"empty_named_mp3", "x.mp3", {}, MediaKind::Other},
      {"20_bytes_named_avi", "x.avi", Bytes(20, 0), MediaKind::Other},
      {"31_bytes_of_avi_header", "x.avi", Bytes(avi.begin(), avi.begin() + 31), MediaKind::Other},
      {"32_bytes_of_avi_header", "x.bin", avi, MediaKind::Avi},
      {"1000_zero_bytes", "zeros", Bytes(1000, 0), MediaKind::Other},
  });
}

TEST_F(DetectMediaType, MpegAudioCheckDecidesOnlyWhenNameAndHeaderDoNot) {
  // 417 is the true length of this frame: 144 * 128000 / 44100 = 417.9, rounded down. Each next
  // header must lie exactly there for the run to count as audio.
  const Bytes layer3 = FrameRun({0xFF, 0xFB, 0x90, 0x00}, 417, 20000);
  // The first frame lies at 4010, after ten header bytes and the 4000-byte body.
  Bytes tagged = Id3v2Tag(4000, false);
  Append(tagged, layer3);
  Bytes in_the_middle(40000, 0);
  // Eight frames, 3336 bytes, with zeros before and behind them.
  Put(in_the_middle, 20000, FrameRun({0xFF, 0xFB, 0x90, 0x00}, 417, 3000));
  // 20 KB of tag over 8 KB of audio whose frames begin past the first window.
  Bytes large_tag = Id3v2Tag(20470, false);
  // The tag takes 20480 bytes, ten of header and 20470 of body. The 4000 zeros after it put the
  // first frame at 24480.
  large_tag.resize(20480 + 4000, 0);
  Append(large_tag, FrameRun({0xFF, 0xFB, 0x90, 0x00}, 417, 4192));
  // The run rounds up to 11 frames, 4587 bytes. Cutting the file at 28672 leaves ten whole frames
  // and 22 bytes of the eleventh.
  large_tag.resize(20480 + 8192);
  // A minimum equal to the frame length gives exactly one frame; the zeros added next mean that no
  // second header follows to confirm it.
  Bytes lone_header = FrameRun({0xFF, 0xFB, 0x90, 0x00}, 417, 417);
  lone_header.resize(20000, 0);
  // Names such as "stream.mp2" and "stream.bin" match no table entry, so the frames decide.
  // "stream.mpg" does match, and wins over the same frames. The last case has just two frames, 834
  // bytes, which is long enough to be looked at but too little to count as audio.
  ExpectKinds({
      {"mpeg1_layer3", "stream", layer3, MediaKind::Mp3},
      {"mpeg1_layer2", "stream.mp2", FrameRun({0xFF, 0xFD, 0xC4, 0x00}, 768, 20000), MediaKind::Mp3},
      {"mpeg1_layer1", "stream.bin", FrameRun({0xFF, 0xFF, 0x50, 0x00}, 172, 20000), MediaKind::Mp3},
      {"mpeg2_layer3", "stream", FrameRun({0xFF, 0xF3, 0x80, 0x00}, 208, 20000), MediaKind::Mp3},
      {"mpeg25_layer3", "stream", FrameRun({0xFF, 0xE3, 0x80, 0x00}, 417, 20000), MediaKind::Mp3},
      {"after_id3v2_tag", "stream", tagged, MediaKind::Mp3},
      {"middle_of_audio_under_a_large_tag", "stream", large_tag, MediaKind::Mp3},
      {"in_the_middle", "stream", in_the_middle, MediaKind::Mp3},
      {"name_wins_over_frames", "stream.mpg", layer3, MediaKind::Mpg},
      {"lone_header", "stream", lone_header, MediaKind::Other},
      {"too_short_to_play", "stream", FrameRun({0xFF, 0xFB, 0x90, 0x00}, 417, 834), MediaKind::Other},
  });
}

// A program stream's audio packets hold back-to-back frames; its first start code says what it is.
TEST_F(DetectMediaType, AFileThatStartsAsAProgramStreamIsNeverTakenForMpegAudio) {
  const Bytes frames = FrameRun({0xFF, 0xFB, 0x90, 0x00}, 417, 20000);
  // Puts a four-byte start code before audio that would be detected by itself, so only `code` can
  // make the difference between cases.
  const auto starting_with = [&](std::uint8_t code) {
    Bytes file = {0x00, 0x00, 0x01, code};
    Append(file, frames);
    return file;
  };
  // The codes 0xBA and 0xBB rule out audio, and since neither ".mpeg" nor ".m2p" is a table entry
  // the result is Other, not Mpg. 0xBC does not rule it out. A name that matches settles the kind
  // before the start code matters.
  ExpectKinds({
      {"pack_named_mpeg", "film.mpeg", starting_with(0xBA), MediaKind::Other},
      {"pack_named_m2p", "film.m2p", starting_with(0xBA), MediaKind::Other},
      {"pack_without_extension", "film", starting_with(0xBA), MediaKind::Other},
      {"system_header_named_mpeg", "film.mpeg", starting_with(0xBB), MediaKind::Other},
      {"system_header_without_extension", "film", starting_with(0xBB), MediaKind::Other},
      {"other_start_code_is_still_audio", "film", starting_with(0xBC), MediaKind::Mp3},
      {"pack_code_one_byte_in_is_still_audio", "film", [&] {
         // The leading byte moves the start code to offset 1, which shows that only the very start
         // of the file is checked for it.
         Bytes file = {0xFF, 0x00, 0x00, 0x01, 0xBA};
         Append(file, frames);
         return file;
       }(), MediaKind::Mp3},
      {"the_name_still_decides_first", "film.mp3", starting_with(0xBA), MediaKind::Mp3},
  });
}

TEST_F(DetectMediaType, MissingUnreadableOrDirectoryIsOther) {
  // Both the bytes and the name say AVI, so for the locked file Other can only come from the
  // failed read.
  const Bytes avi = Head({{0, Text("RIFF")}, {8, Text("AVI ")}, {12, Text("LIST")}});
  const std::string locked = dir_.Write("locked.avi", avi);
  world_->MakeUnreadable(locked);
  const std::string folder = dir_.PathOf("folder.avi");
  // A directory with a media name: the path exists, but the name alone must not give it a kind.
  std::filesystem::create_directories(folder);
  for (const std::string& path : {locked, folder, dir_.PathOf("missing.avi")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(vod::DetectMediaType(path), MediaKind::Other);
  }
}

}  // namespace
