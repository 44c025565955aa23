// Files damaged on purpose, each written by the test from a generated one: what crashed GStreamer's
// elements inside the host, ran away with its memory or held an open for seconds is refused at once or
// plays, and the engine is ready for the next file either way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/com/live_objects.h"
#include "playback_fixture.h"
#include "vodengine.h"

namespace gsttest {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::uint32_t Be32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) << 24 | b.at(at + 1) << 16 | b.at(at + 2) << 8 | b.at(at + 3);
}
void PutBe32(Bytes& b, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}
std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
void PutLe32(Bytes& b, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// The first RealMedia chunk called `id`, found by walking the chunks' own sizes.
std::size_t RmChunk(const Bytes& b, const char* id) {
  for (std::size_t at = 0; at + 10 <= b.size(); at += Be32(b, at + 4)) {
    if (std::memcmp(&b[at], id, 4) == 0) return at;
    if (Be32(b, at + 4) < 10) break;
  }
  ADD_FAILURE() << "no " << id << " chunk";
  return 0;
}

// Offsets past a chunk's 10-byte header.
constexpr std::size_t kPropAveragePacket = 10 + 12, kPropDuration = 10 + 20, kPropIndexOffset = 10 + 28;
constexpr std::size_t kMdprDuration = 10 + 26, kMdprNameLength = 10 + 30;

void RmStreamNameRunsPast(Bytes& b) { b.at(RmChunk(b, "MDPR") + kMdprNameLength) = 0xFF; }
void RmMimeTypeRunsPast(Bytes& b) {
  const std::size_t name = RmChunk(b, "MDPR") + kMdprNameLength;
  b.at(name + 1 + b.at(name)) = 0xFF;
}
void RmPropertiesLargerThanTheFile(Bytes& b) { PutBe32(b, RmChunk(b, "PROP") + 4, 0x7FFFFFFF); }
void RmStreamHeaderSmallerThanItsHeader(Bytes& b) { PutBe32(b, RmChunk(b, "MDPR") + 4, 4); }
void RmFirstPacketOfNoBytes(Bytes& b) {
  const std::size_t length = RmChunk(b, "DATA") + 18 + 2;  // past the data header and the packet's version
  b.at(length) = b.at(length + 1) = 0;
}
void RmContentOfNoKnownKind(Bytes& b) { std::memcpy(&b.at(RmChunk(b, "CONT")), "CONX", 4); }
void RmContentWithoutAName(Bytes& b) { b.at(RmChunk(b, "CONT")) = 0xFF; }
void RmIndexInTheData(Bytes& b) {
  PutBe32(b, RmChunk(b, "PROP") + kPropIndexOffset, static_cast<std::uint32_t>(b.size() / 4));
}
void RmAveragePacketOfNoBytes(Bytes& b) { PutBe32(b, RmChunk(b, "PROP") + kPropAveragePacket, 0); }
template <std::size_t kBytes>
void CutTo(Bytes& b) {
  b.resize(kBytes);
}
void RmDurationUnknown(Bytes& b) {
  PutBe32(b, RmChunk(b, "PROP") + kPropDuration, 0xFFFFFFFF);
  for (std::size_t at = RmChunk(b, "MDPR"); std::memcmp(&b.at(at), "MDPR", 4) == 0; at += Be32(b, at + 4))
    PutBe32(b, at + kMdprDuration, 0xFFFFFFFF);
}

// A list chunk of a wave file, walked to by the chunks' sizes; its size field.
std::size_t WaveListSize(const Bytes& b) {
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t size = Le32(b, at + 4);
    if (std::memcmp(&b[at], "LIST", 4) == 0) return at + 4;
    at += 8 + size + (size & 1);
  }
  ADD_FAILURE() << "no LIST chunk";
  return 0;
}
template <int kCount>
void WaveTrailingBytes(Bytes& b) {
  for (int i = 0; i < kCount; ++i) b.push_back(static_cast<std::uint8_t>(i + 1));
}
template <std::size_t kBytes>
void ZerosAppended(Bytes& b) {
  b.resize(b.size() + kBytes, 0);
}
template <std::uint32_t kSize>
void WaveListOf(Bytes& b) {
  PutLe32(b, WaveListSize(b), kSize);
}

// The 64-bit size of the header object, the file's first.
void AsfHeaderLargerThanTheFile(Bytes& b) {
  PutLe32(b, 16, static_cast<std::uint32_t>(b.size() + 1));
  PutLe32(b, 20, 0);
}

// The channel layout byte of the second AC-3 frame's header: every bit set.
void Ac3LayoutDamaged(Bytes& b) {
  int frames = 0;
  for (std::size_t at = 0; at + 8 <= b.size(); ++at) {
    // A sync word with the bit-stream id of plain AC-3 behind it.
    if (b[at] != 0x0B || b[at + 1] != 0x77 || (b[at + 5] >> 3) != 8 || ++frames < 2) continue;
    b[at + 6] = 0xFF;
    return;
  }
  ADD_FAILURE() << "no second AC-3 frame";
}

struct Hostile {
  const char* name;
  const char* source;  // a generated file of media/real
  void (*damage)(Bytes&);
  int code;        // what OpenFileRm answers: the recipe's refusal, or 0
  double tone_hz;  // with code 0: the tone heard when it plays; 0: it plays to its end
  int track = 0;   // the audio track heard, when the file has two or more
};

const Hostile kHostile[] = {
    // RealMedia: GStreamer's demultiplexer crashes on these, stalls for seconds, or allocates without bound.
    {"rm_stream_name_length", "clip.rm", RmStreamNameRunsPast, -406, 0},
    {"rm_mime_type_length", "clip.rm", RmMimeTypeRunsPast, -406, 0},
    {"rm_properties_larger_than_the_file", "clip.rm", RmPropertiesLargerThanTheFile, -406, 0},
    {"rm_stream_header_smaller_than_its_header", "clip.rm", RmStreamHeaderSmallerThanItsHeader, -406, 0},
    {"rm_first_packet_of_no_bytes", "clip.rm", RmFirstPacketOfNoBytes, -406, 0},
    {"rm_chunk_without_a_name", "clip.rm", RmContentWithoutAName, -406, 0},
    {"rm_index_in_the_data", "clip.rm", RmIndexInTheData, -406, 0},
    {"rm_average_packet_of_no_bytes", "clip.rm", RmAveragePacketOfNoBytes, -406, 0},
    {"rm_unfinished_first_425_bytes", "unfinished.rm", CutTo<425>, -406, 0},
    // What the check lets through: a chunk of a kind nobody knows is stepped over, and a file cut short
    // in its data plays what it has.
    {"rm_chunk_of_no_known_kind", "clip.rm", RmContentOfNoKnownKind, 0, 440},
    {"rm_cut_in_its_data", "clip.rm", CutTo<6000>, 0, 0},
    // A length the host cannot be told is no length: it plays, with its length unknown.
    {"rm_duration_unknown", "clip.rm", RmDurationUnknown, 0, 440},
    // Wave: bytes after the data are no chunk; a list too short for its type is refused.
    {"wav_one_trailing_byte", "tone.wav", WaveTrailingBytes<1>, 0, 440},
    {"wav_seven_trailing_bytes", "tone.wav", WaveTrailingBytes<7>, 0, 440},
    {"wav_list_of_no_bytes", "tone.wav", WaveListOf<0>, -17, 0},
    {"wav_list_of_one_byte", "tone.wav", WaveListOf<1>, -17, 0},
    // A preallocated file's zeros after the data: the parser walked them for seconds, then failed.
    {"wav_zero_tail_8m", "tone.wav", ZerosAppended<8 << 20>, 0, 0},
    // ASF: a header object that claims more than the file holds is refused before the demultiplexer
    // reads it.
    {"wmv_header_larger_than_the_file", "clip.wmv", AsfHeaderLargerThanTheFile, -502, 0},
    // The AC-3 decoder chosen writes nothing past its buffer on a damaged frame.
    {"mkv_ac3_layout_damaged", "long_h264_ac3_aac.mkv", Ac3LayoutDamaged, 0, 440, 1},
    // Cut short: the demultiplexer's error or its end of the stream ends the probe at once.
    {"mpg_cut_in_its_first_packs", "one_track.mpg", CutTo<2000>, -407, 0},
    {"avi_cut_before_its_data", "clip.avi", CutTo<12000>, 0, 0},
    {"mkv_cut_in_its_first_cluster", "h264.mkv", CutTo<2000>, 0, 0},
};

std::filesystem::path DamagedDirectory() {
  return std::filesystem::temp_directory_path() / ("vodengine-hostile-" + std::to_string(::getpid()));
}

// The damaged copy of `source`, named after the case, with the source's extension.
std::string WriteDamaged(const Hostile& file) {
  Bytes bytes = ReadAll(Media(file.source));
  EXPECT_FALSE(bytes.empty()) << file.source;
  if (bytes.empty()) return "";
  file.damage(bytes);
  std::filesystem::create_directories(DamagedDirectory());
  const std::filesystem::path path =
      DamagedDirectory() / (file.name + std::filesystem::path(file.source).extension().string());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path.string();
}

// A suite of damaged copies, which go with it.
class DamagedFiles : public Playback, public testing::WithParamInterface<Hostile> {
 protected:
  static void TearDownTestSuite() { std::filesystem::remove_all(DamagedDirectory()); }
};

class HostileFile : public DamagedFiles {
 protected:
  // An export's answer, which must come within the bound however the file lies.
  static int Promptly(const char* what, const std::function<int()>& call) {
    const auto start = Clock::now();
    const int result = call();
    EXPECT_LT(Clock::now() - start, kExportBound) << what;
    return result;
  }
};

TEST_P(HostileFile, IsAnsweredWithinASecondAndPlaysOrIsRefusedAndTheNextFileStillPlays) {
  const Hostile& file = GetParam();
  const std::string path = WriteDamaged(file);
  ASSERT_FALSE(path.empty());
  PayTheFirstOpen(file.source);
  EXPECT_EQ(Promptly("OpenFileRm", [&] { return OpenFileRm(path.c_str(), VOD_MPEG_CARD_DIRECT); }), file.code);
  EXPECT_GE(GetMediaLengthRm(), 0);
  if (file.code == 0 && file.tone_hz > 0) {
    if (file.track) SelectAudioChannelRm(file.track);
    Promptly("PlayFileRm", PlayFileRm);
    ASSERT_TRUE(CaptureMore(0.5));
    EXPECT_NEAR(RecentFrequency(), file.tone_hz, 8.0);
  } else if (file.code == 0) {
    Promptly("PlayFileRm", PlayFileRm);
    EXPECT_TRUE(PollUntil([] { return Promptly("GetMediaStateRm", GetMediaStateRm) == VOD_STATE_FINISHED; },
                          GetMediaLengthRm() + 3000));
  } else {
    EXPECT_EQ(GetMediaStateRm(), VOD_STATE_CLOSED);
  }
  Promptly("CloseFileRm", CloseFileRm);
  EXPECT_EQ(platform::LiveObjectCount(), 0u);

  ExpectTheNextFileStillPlays();
}

INSTANTIATE_TEST_SUITE_P(Damaged, HostileFile, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// Neither the file nor the stream can tell this one's length: the host is told 0, yet sees the position
// move, and the end of the stream ends the media all the same, with the length where the sound ended.
using UnknownLength = DamagedFiles;

TEST_F(UnknownLength, PlaysWithItsPositionAndIsFinishedWhereItsStreamEnds) {
  const std::string path = WriteDamaged({"rm_duration_unknown", "clip.rm", RmDurationUnknown, 0, 440});
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(OpenFileRm(path.c_str(), VOD_MPEG_CARD_DIRECT), 0);
  ASSERT_EQ(GetMediaLengthRm(), 0);
  PlayFileRm();
  EXPECT_TRUE(PollUntil([] { return GetPositionRm() >= 500; }, 5000)) << "the position stays at " << GetPositionRm();
  constexpr int kClipMs = 3030;  // ffprobe's duration of the undamaged clip
  ASSERT_TRUE(PollUntil([] { return GetMediaStateRm() == VOD_STATE_FINISHED; }, kClipMs + 5000))
      << "still " << GetMediaStateRm() << " at " << GetPositionRm() << " ms of " << GetMediaLengthRm();
  const double heard_ms = Captured().Seconds() * 1000;
  EXPECT_GT(heard_ms, kClipMs - 400);
  EXPECT_NEAR(GetMediaLengthRm(), heard_ms, 100);
  EXPECT_EQ(GetPositionRm(), GetMediaLengthRm());
}

// A field of /proc/self/status, in KiB.
long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field) + 1));
  ADD_FAILURE() << "no " << field;
  return 0;
}

void Untouched(Bytes&) {}

// The file the muxer writes when it cannot go back to fill in its header, and a finished one whose
// header claims packets of no bytes on average: every open of either once took about a gigabyte and
// kept it.
const Hostile kRunaway[] = {
    {"unfinished", "unfinished.rm", Untouched, -406, 0},
    {"average_packet_of_no_bytes", "clip.rm", RmAveragePacketOfNoBytes, -406, 0},
};

using RunawayRealMedia = DamagedFiles;

TEST_P(RunawayRealMedia, RepeatedOpensKeepTheHostsMemoryFlat) {
  const std::string path = WriteDamaged(GetParam());
  ASSERT_FALSE(path.empty());
  constexpr long kMib = 1024;
  const long resident = StatusKib("VmRSS:"), peak = StatusKib("VmHWM:");
  for (int open = 0; open < 12; ++open) {
    EXPECT_EQ(OpenFileRm(path.c_str(), VOD_MPEG_CARD_DIRECT), GetParam().code);
    CloseFileRm();
  }
  EXPECT_LT(StatusKib("VmRSS:") - resident, 64 * kMib);
  EXPECT_LT(StatusKib("VmHWM:") - peak, 128 * kMib);
}

INSTANTIATE_TEST_SUITE_P(Damaged, RunawayRealMedia, testing::ValuesIn(kRunaway),
                         [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gsttest
