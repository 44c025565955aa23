// Program streams whose audio starts late: the scan lists every stream with the pad mpegpsdemux gives
// it, and the demultiplexer, shown the scan's announcement through vodpsannounce, makes the late
// stream's pad at once, with its caps and its data where the file has it, the file's duration unchanged.
// The element itself presents exactly the announcement and then its input, pulled or pushed.
#include "platform/gst/program_stream_scan.h"

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gst/announcing_source.h"
#include "playback_fixture.h"

namespace gsttest {
namespace {

namespace fs = std::filesystem;
using platform::gst::AnnouncementFor;
using platform::gst::kScanLimitBytes;
using platform::gst::ProgramStreamScan;
using platform::gst::ScannedStream;
using platform::gst::ScanProgramStream;
using platform::gst::StreamCoding;
using Bytes = std::vector<std::uint8_t>;

// As a double it turns a division of clock times into fractional seconds, such as 5.53; between
// two integers the fraction would be cut off.
constexpr double kSecond = GST_SECOND;

// Binary mode and raw buffer iterators keep each byte as it is, white space included. A file that
// can't be opened gives an empty vector.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates an existing file, so tests that reuse a name, such as upstream.bin in each mode, start
// from exactly their own bytes.
void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The first part is taken by value and grown, so constants such as kMpeg2Pack can be passed and
// stay unchanged.
Bytes Joined(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Noise from a fixed seed; without zeros it holds no start code.
Bytes Noise(std::size_t size, bool zeros) {
  // The generator's sequence for a given seed is set by the C++ standard, so a failure on this
  // noise can be repeated.
  std::mt19937 random(7);
  Bytes noise(size);
  // Without zeros the values are 1 + (0 to 254), thus 1 to 255; a start code needs two zero bytes
  // in a row. With zeros the cast keeps the low eight bits of each number.
  for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>(zeros ? random() : 1 + random() % 255);
  return noise;
}

// Valid pack headers: their marker bits set, a clock of 0, no stuffing.
const Bytes kMpeg2Pack = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
// The fourteenth byte, 0xFB, ends in the bits 011: a stuffing count of 3, matched by the three
// 0xFF bytes. The header is thus 17 bytes long instead of 14.
const Bytes kMpeg2PackWithStuffing = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04,
                                      0x01, 0x01, 0x89, 0xC3, 0xFB, 0xFF, 0xFF, 0xFF};
// An MPEG-1 pack header has a fixed length of 12 bytes. The tests also compare with this constant
// to know which packs are MPEG-1.
const Bytes kMpeg1Pack = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01};
// The first bytes of an MPEG-1 layer II frame.
const Bytes kFrameStart = {0xFF, 0xFD, 0xE4, 0xC4, 0xDB, 0xBC, 0xBC, 0xBB};

// Builds one PES packet. The length field counts what follows it, not the six bytes up to its own
// end: a header of 3 and a payload of 8 give 11, written 0x00 0x0B. Header and payload together
// must stay within 65535 bytes to fit the field.
Bytes Packet(std::uint8_t stream_id, const Bytes& header, const Bytes& payload) {
  const std::size_t length = header.size() + payload.size();
  Bytes packet = {
      0x00, 0x00, 0x01, stream_id, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
  return Joined(Joined(packet, header), payload);
}

// Appends a padding stream of `size` bytes, in packets the 16-bit length can give.
void AppendPadding(Bytes& bytes, std::size_t size) {
  // The size must be 0 or at least 6, as each packet spends six bytes on its start code and length
  // field.
  while (size > 0) {
    std::size_t packet = std::min<std::size_t>(size, 6 + 0xFFFF);
    // A rest of 1 to 5 bytes could not hold another packet's six-byte head, so this packet gives
    // up six bytes to it. For 65543 bytes the first packet would take 65541 and leave 2; instead
    // it takes 65535 and leaves 8, a packet with two bytes of filling.
    if (size - packet > 0 && size - packet < 6) packet -= 6;
    const std::size_t length = packet - 6;
    bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0xBE, static_cast<std::uint8_t>(length >> 8),
                               static_cast<std::uint8_t>(length & 0xFF)});
    bytes.resize(bytes.size() + length, 0xFF);
    size -= packet;
  }
}

// The picture and tone strings start with a space because they are strung together straight behind
// the ffmpeg options in Encode.
const std::string kPicture8 = " -f lavfi -i testsrc=size=160x120:rate=25:duration=8";
const std::string kPicture2 = " -f lavfi -i testsrc=size=160x120:rate=25:duration=2";
// ffmpeg applies -itsoffset to the next input, so it has to stand before this tone's -i. Tone(880,
// 3, 5) sounds from 5 s to 8 s; without an offset the option is left out.
std::string Tone(int hertz, int seconds, double offset = 0) {
  return (offset > 0 ? " -itsoffset " + std::to_string(offset) : std::string()) +
         " -f lavfi -i sine=frequency=" + std::to_string(hertz) +
         ":sample_rate=48000:duration=" + std::to_string(seconds);
}

// A second MP2 track that starts 5 s in, as a DVD's commentary may.
const std::string kLateTrack = kPicture8 + Tone(440, 8) + Tone(880, 3, 5) + " -map 0:v -map 1:a -map 2:a -c:a mp2";

// What ffmpeg makes: each fixture costs a few tenths of a second.
const std::map<std::string, std::string> kEncoded = {
    {"late.vob", kLateTrack + " -c:v mpeg2video -b:v 400k -f vob"},
    {"late.mpg", kLateTrack + " -c:v mpeg1video -b:v 400k -f mpeg"},
    {"mixed.vob", kPicture2 + Tone(440, 2) + Tone(660, 2) + Tone(880, 2) +
                      " -map 0:v -map 1:a -map 2:a -map 3:a -c:v mpeg2video -b:v 400k -c:a:0 ac3 -c:a:1 ac3"
                      " -c:a:2 mp2 -f vob"},
    // MP2 from the start, AC-3 from 2.5 s, 24-bit stereo LPCM from 3 s, 16-bit mono LPCM from 4 s.
    {"private_late.vob", kPicture8 + Tone(440, 8) + Tone(880, 3, 2.5) + Tone(660, 3, 4) + Tone(1000, 3, 3) +
                             " -map 0:v -map 1:a -map 2:a -map 3:a -map 4:a -c:v mpeg2video -b:v 400k -c:a:0 mp2"
                             " -c:a:1 ac3 -c:a:2 pcm_s16be -c:a:3 pcm_dvd -sample_fmt:a:3 s32 -ac:a:3 2 -f vob"},
};

// The fixtures live in one folder of this process, made on first use and removed at the end.
class FixtureFolder : public testing::Environment {
 public:
  // The static is set on the first call and then stays the same, so the fixtures and the cleanup
  // agree on one folder. The process id keeps test processes running at the same time apart.
  static const fs::path& Path() {
    static const fs::path path = fs::temp_directory_path() / ("vodengine-ps-" + std::to_string(::getpid()));
    return path;
  }
  // Runs once after all tests. The overload with an error code does not throw, so a folder that
  // can't be removed doesn't fail the run.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(Path(), ignored);
  }
};

// Registered during static initialization, as GoogleTest needs to know its environments before the
// tests run. GoogleTest owns the object and deletes it.
[[maybe_unused]] testing::Environment* const kFixtureFolder = testing::AddGlobalTestEnvironment(new FixtureFolder);

// The arguments must begin with a space and the path must hold no single quote, since both go into
// a shell command. -nostdin and -y keep ffmpeg from waiting for an answer. Success is an exit
// status of 0.
bool Encode(const std::string& arguments, const std::string& path) {
  const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y" + arguments + " '" + path + "'";
  return std::system(command.c_str()) == 0;
}

// Both ends are clamped to the size, so a range that runs over the end is cut and one behind it is
// empty: of 1040 bytes, 100 from 1030 give 10.
Bytes Slice(const Bytes& bytes, std::uint64_t from, std::uint64_t count) {
  const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), from));
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), from + count));
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

// An encoded fixture, made now if this process has not made it yet.
std::string Fixture(const std::string& name) {
  const std::string path = (FixtureFolder::Path() / name).string();
  // Several tests share each encoding; the file's presence is the only record that it was made.
  if (fs::exists(path)) return path;
  fs::create_directories(FixtureFolder::Path());
  const auto recipe = kEncoded.find(name);
  // A non-fatal check, because ASSERT macros need a function that returns void. The && keeps the
  // end iterator from being dereferenced when the name has no recipe.
  EXPECT_TRUE(recipe != kEncoded.end() && Encode(recipe->second, path)) << "ffmpeg could not make " << name;
  return path;
}

// A fixture of bytes written here.
std::string Written(const std::string& name, const Bytes& bytes) {
  // The folder may not exist yet, as a test that writes its own bytes can be the first to run. If
  // it exists already, this call does nothing.
  fs::create_directories(FixtureFolder::Path());
  const std::string path = (FixtureFolder::Path() / name).string();
  WriteAll(path, bytes);
  return path;
}

class ProgramStreams : public testing::Test {
 protected:
  // GoogleTest calls this before the first test of each derived suite, so the tests also work when
  // only one suite is selected. Repeated gst_init calls do nothing.
  static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

// --- the scan ------------------------------------------------------------------------------------------

struct Listed {
  // One expected stream. The substream is an int so that -1 can stand beside the ids 0x00 to 0xFF.
  const char* pad;
  std::uint8_t stream_id;
  int substream;  // -1: none
  StreamCoding coding;
};

// The file is given as a function because the table is built before main: ffmpeg then runs only
// inside the test that needs the file, not for each start of the program.
struct Listing {
  const char* name;
  std::function<std::string()> file;
  bool mpeg1;
  std::vector<Listed> streams;  // in order of first appearance
};

// Shared by the intact MPEG-2 and MPEG-1 files and by both damaged copies, since the noise must
// not change what the scan lists.
const std::vector<Listed> kLateStreams = {{"video_e0", 0xE0, -1, StreamCoding::Video},
                                          {"audio_c0", 0xC0, -1, StreamCoding::MpegAudio},
                                          {"audio_c1", 0xC1, -1, StreamCoding::MpegAudio}};

// The noise lands where the second pack begins, so the walk must find the packets again behind it.
std::string LateWithNoiseBetweenPacks() {
  // The noise is inserted, so all that follows moves by 1000 bytes and the second pack starts at
  // 3048: a walk that counts on multiples of 2048 would miss it.
  const Bytes file = ReadAll(Fixture("late.vob"));
  return Written("noise_between.vob",
                 Joined(Joined(Slice(file, 0, 2048), Noise(1000, false)), Slice(file, 2048, file.size())));
}

// The noise overwrites the end of the first audio packet, the third pack's header and the packet behind
// it: the walk must find its step again in the middle of a packet's data.
std::string LateWithNoiseInAPacket() {
  // The noise replaces bytes 4090 to 5089 and the file keeps its size. The third pack begins at
  // 4096, so the last six bytes before it are lost as well.
  Bytes file = ReadAll(Fixture("late.vob"));
  const Bytes noise = Noise(1000, false);
  std::copy(noise.begin(), noise.end(), file.begin() + 4090);
  return Written("noise_inside.vob", file);
}

// The order is that of first appearance, not of ids. In private_late.vob the second LPCM track,
// audio_a1, starts at 3 s and so comes before audio_a0, which starts at 4 s.
const Listing kListings[] = {
    {"mixed_ac3_ac3_mp2",
     [] { return Fixture("mixed.vob"); },
     false,
     {{"video_e0", 0xE0, -1, StreamCoding::Video},
      {"audio_80", 0xBD, 0x80, StreamCoding::Ac3},
      {"audio_81", 0xBD, 0x81, StreamCoding::Ac3},
      {"audio_c0", 0xC0, -1, StreamCoding::MpegAudio}}},
    {"late_mp2_track", [] { return Fixture("late.vob"); }, false, kLateStreams},
    {"late_mp2_track_mpeg1", [] { return Fixture("late.mpg"); }, true, kLateStreams},
    {"late_private_streams",
     [] { return Fixture("private_late.vob"); },
     false,
     {{"video_e0", 0xE0, -1, StreamCoding::Video},
      {"audio_c0", 0xC0, -1, StreamCoding::MpegAudio},
      {"audio_80", 0xBD, 0x80, StreamCoding::Ac3},
      {"audio_a1", 0xBD, 0xA1, StreamCoding::Lpcm},
      {"audio_a0", 0xBD, 0xA0, StreamCoding::Lpcm}}},
    {"noise_between_packs", LateWithNoiseBetweenPacks, false, kLateStreams},
    {"noise_inside_a_packet", LateWithNoiseInAPacket, false, kLateStreams},
};

// What each coding's data begins with in files ffmpeg writes: a sequence header, a frame's sync word, the
// substream id before the DVD audio header and then, for AC-3, the frame's sync word.
void ExpectBeginsAsItsCodingDoes(const ScannedStream& stream) {
  const Bytes& p = stream.first_payload;
  // Six bytes cover the furthest read below, bytes 4 and 5 of AC-3. This ASSERT leaves only this
  // helper; the calling test goes on with its next stream.
  ASSERT_GE(p.size(), 6u);
  switch (stream.coding) {
    case StreamCoding::Video:
      EXPECT_EQ(Slice(p, 0, 4), (Bytes{0x00, 0x00, 0x01, 0xB3}));
      break;
    case StreamCoding::MpegAudio:
      EXPECT_EQ(p[0], 0xFF);
      // The sync word is eleven set bits: the whole first byte and the top three bits of the
      // second. The mask drops the bits that vary with version and layer, so 0xFD passes as 0xE0.
      EXPECT_EQ(p[1] & 0xE0, 0xE0);
      break;
    case StreamCoding::Ac3:
      EXPECT_EQ(p[0], stream.substream_id);
      // Byte 0 is the substream id and bytes 1 to 3 belong to the DVD audio header, so the frame's
      // sync word is expected at byte 4.
      EXPECT_EQ(Slice(p, 4, 2), (Bytes{0x0B, 0x77}));
      break;
    default:
      EXPECT_EQ(p[0], stream.substream_id);
  }
}

// GoogleTest finds PrintTo by the argument's namespace, so it must stay in the same one as the
// type. Without it, a failing parameter would be printed as raw bytes.
void PrintTo(const Listing& listing, std::ostream* out) { *out << listing.name; }

class Scan : public ProgramStreams, public testing::WithParamInterface<Listing> {};

// Checks the scan against the table and, independently, against the file's own bytes at the
// offsets the scan reports.
TEST_P(Scan, ListsEveryStreamWithItsPadWhereItFirstAppearsAndHowItBegins) {
  const Listing& listing = GetParam();
  const std::string path = listing.file();
  const Bytes file = ReadAll(path);
  const ProgramStreamScan scan = ScanProgramStream(path);

  EXPECT_EQ(scan.mpeg1, listing.mpeg1);
  // These are the header lengths without stuffing. Comparing the whole slice checks both the
  // length and the content of what the scan kept.
  const std::size_t pack_length = listing.mpeg1 ? 12 : 14;
  EXPECT_EQ(scan.first_pack_header, Slice(file, 0, pack_length));
  // Fatal on a mismatch, because the loop reads the table with the scan's index.
  ASSERT_EQ(scan.streams.size(), listing.streams.size());
  // Starting from 0 with a strict comparison also demands that no stream lies at offset 0, where
  // the first pack header is.
  std::uint64_t previous = 0;
  for (std::size_t i = 0; i < scan.streams.size(); ++i) {
    const ScannedStream& stream = scan.streams[i];
    const Listed& expected = listing.streams[i];
    SCOPED_TRACE(expected.pad);
    EXPECT_EQ(stream.pad_name, expected.pad);
    EXPECT_EQ(stream.stream_id, expected.stream_id);
    // Checks presence apart from the value, so an expected -1 means an optional that is empty and
    // not one that holds some number.
    EXPECT_EQ(stream.substream_id.has_value(), expected.substream >= 0);
    if (expected.substream >= 0) {
      EXPECT_EQ(stream.substream_id, expected.substream);
    }
    EXPECT_EQ(stream.coding, expected.coding);
    // The offset has to point at the packet's start code, not at its payload: 00 00 01 and then
    // the stream id.
    EXPECT_EQ(Slice(file, stream.first_packet_offset, 4), (Bytes{0x00, 0x00, 0x01, expected.stream_id}));
    EXPECT_GT(stream.first_packet_offset, previous);
    previous = stream.first_packet_offset;
    ExpectBeginsAsItsCodingDoes(stream);
  }
}

// The names come from the table because a test name may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, Scan, testing::ValuesIn(kListings),
                         [](const testing::TestParamInfo<Listing>& info) { return std::string(info.param.name); });

struct HeaderForm {
  const char* name;
  Bytes pack;
  Bytes header;  // the PES header's bytes after the packet length
};

// The third byte of the MPEG-2 headers counts the header bytes behind it: 0x05 for one time stamp,
// 0x0C for two of five bytes and two of stuffing. MPEG-1 has no such count: there the scan has to
// step over stuffing, buffer size and time stamps by their leading bits.
const HeaderForm kHeaderForms[] = {
    {"mpeg1_no_time_stamps", kMpeg1Pack, {0x0F}},
    {"mpeg1_stuffing", kMpeg1Pack, {0xFF, 0xFF, 0xFF, 0x0F}},
    {"mpeg1_pts", kMpeg1Pack, {0x21, 0x00, 0x01, 0x00, 0x01}},
    {"mpeg1_pts_dts", kMpeg1Pack, {0x31, 0x00, 0x01, 0x00, 0x01, 0x11, 0x00, 0x01, 0x00, 0x01}},
    {"mpeg1_buffer_size_pts", kMpeg1Pack, {0x40, 0x20, 0x21, 0x00, 0x01, 0x00, 0x01}},
    {"mpeg1_stuffing_buffer_size_pts_dts",
     kMpeg1Pack,
     {0xFF, 0xFF, 0x60, 0x2E, 0x31, 0x00, 0x01, 0x00, 0x01, 0x11, 0x00, 0x01, 0x00, 0x01}},
    {"mpeg2_no_header_data", kMpeg2Pack, {0x80, 0x00, 0x00}},
    {"mpeg2_pts", kMpeg2Pack, {0x81, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01}},
    {"mpeg2_pts_dts_stuffing",
     kMpeg2Pack,
     {0x81, 0xC0, 0x0C, 0x31, 0x00, 0x01, 0x00, 0x01, 0x11, 0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF}},
    // The pack's own stuffing belongs to its header.
    {"mpeg2_pack_stuffing", kMpeg2PackWithStuffing, {0x80, 0x00, 0x00}},
};

void PrintTo(const HeaderForm& form, std::ostream* out) { *out << form.name; }

class PesHeader : public ProgramStreams, public testing::WithParamInterface<HeaderForm> {};

TEST_P(PesHeader, PayloadIsFoundBehindEveryFormOfHeader) {
  const HeaderForm& form = GetParam();
  // The payload itself starts with 0xFF, the value of a stuffing byte. A scan that skipped
  // stuffing at the wrong place would eat into it, and the comparison with kFrameStart would fail.
  const Bytes stream = Joined(form.pack, Packet(0xC0, form.header, kFrameStart));
  const ProgramStreamScan scan = ScanProgramStream(Written(std::string(form.name) + ".mpg", stream));
  ASSERT_EQ(scan.streams.size(), 1u);
  EXPECT_EQ(scan.mpeg1, form.pack == kMpeg1Pack);
  // For the pack with stuffing this demands all 17 bytes, not just the fixed 14.
  EXPECT_EQ(scan.first_pack_header, form.pack);
  EXPECT_EQ(scan.streams[0].first_payload, kFrameStart);
}

INSTANTIATE_TEST_SUITE_P(Forms, PesHeader, testing::ValuesIn(kHeaderForms),
                         [](const testing::TestParamInfo<HeaderForm>& info) { return std::string(info.param.name); });

struct Bound {
  const char* name;
  std::int64_t late_packet_end;  // where the late stream's packet ends, from the bound
  bool found;
};

// The late packet is 6 + 3 + 8 = 17 bytes long. In the first case it starts 17 bytes before the
// limit and ends exactly on it; in the second it is moved by one byte, so its last byte lies
// outside.
const Bound kBounds[] = {
    {"ends_at_the_bound", 0, true},
    {"crosses_the_bound", 1, false},
    {"lies_past_the_bound", 100000, false},
};

void PrintTo(const Bound& bound, std::ostream* out) { *out << bound.name; }

class ScanBound : public ProgramStreams, public testing::WithParamInterface<Bound> {};

TEST_P(ScanBound, FindsAStreamWhosePacketEndsWithinTheBoundOnly) {
  const Bound& bound = GetParam();
  // This stream is found in each case, so an empty list can't pass for a correct one. It has the
  // higher id, 0xC1, so a list sorted by id instead of by appearance would fail.
  const Bytes early = Joined(kMpeg2Pack, Packet(0xC1, {0x80, 0x00, 0x00}, kFrameStart));
  const Bytes late = Packet(0xC0, {0x80, 0x00, 0x00}, kFrameStart);
  // Worked out in signed numbers, as the offset minus the packet's size is negative in the first
  // two cases.
  const auto late_start = static_cast<std::size_t>(static_cast<std::int64_t>(kScanLimitBytes) + bound.late_packet_end -
                                                   static_cast<std::int64_t>(late.size()));
  Bytes stream = early;
  // The early part takes 14 + 17 = 31 bytes; the padding fills the space from there to the late
  // packet, so packets follow each other without a gap.
  AppendPadding(stream, late_start - early.size());
  stream.insert(stream.end(), late.begin(), late.end());
  const std::string path = Written(std::string(bound.name) + ".vob", stream);
  const ProgramStreamScan scan = ScanProgramStream(path);
  fs::remove(path);  // 16 MiB each: not kept for the rest of the run
  std::vector<std::string> pads;
  for (const ScannedStream& found : scan.streams) pads.push_back(found.pad_name);
  // The whole list is compared, so the padding packets must not show up as a stream either.
  const std::vector<std::string> expected =
      bound.found ? std::vector<std::string>{"audio_c1", "audio_c0"} : std::vector<std::string>{"audio_c1"};
  EXPECT_EQ(pads, expected);
}

INSTANTIATE_TEST_SUITE_P(Bounds, ScanBound, testing::ValuesIn(kBounds),
                         [](const testing::TestParamInfo<Bound>& info) { return std::string(info.param.name); });

// An empty function stands for a missing file, which differs from a function that returns no
// bytes: that one gives an empty file.
struct BadInput {
  const char* name;
  std::function<Bytes()> bytes;  // empty: no file at all
};

Bytes StartCodesOfEveryKind() {
  Bytes bytes;
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
  // end. The result is 256 start codes, 1024 bytes, each followed at once by the next instead of
  // by the data its kind calls for.
  for (int id = 0; id < 256; ++id) bytes = Joined(bytes, {0x00, 0x00, 0x01, static_cast<std::uint8_t>(id)});
  return bytes;
}

// Two of these inputs begin with a whole pack header: the first hundred bytes of late.vob, and the
// packet whose length field says 2000 while only 34 bytes follow it.
const BadInput kBadInputs[] = {
    {"no_file", {}},
    {"empty_file", [] { return Bytes(); }},
    {"hundred_bytes_of_a_program_stream", [] { return Slice(ReadAll(Fixture("late.vob")), 0, 100); }},
    {"random_bytes", [] { return Noise(64 * 1024, true); }},
    {"text", [] { return Bytes{'n', 'o', 't', ' ', 'a', ' ', 'v', 'i', 'd', 'e', 'o', '\n'}; }},
    {"start_codes_of_every_kind", StartCodesOfEveryKind},
    {"packet_longer_than_the_file",
     [] { return Joined(kMpeg2Pack, Slice(Packet(0xC0, Bytes(2000, 0x80), {}), 0, 40)); }},
    {"packets_before_any_pack",
     [] {
       // The same packet is accepted behind a pack header in the tests above; here only the pack
       // is absent.
       return Packet(0xC0, {0x80, 0x00, 0x00}, kFrameStart);
     }},
};

void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

class ScanOfBadInput : public ProgramStreams, public testing::WithParamInterface<BadInput> {};

TEST_P(ScanOfBadInput, IsEmptyAndAnnouncesNothing) {
  const BadInput& input = GetParam();
  const std::string name = std::string(input.name) + ".vob";
  // For the missing file only a path is formed. No test writes a file of that name, so the scan
  // has nothing to open.
  const std::string path = input.bytes ? Written(name, input.bytes()) : (FixtureFolder::Path() / name).string();
  const ProgramStreamScan scan = ScanProgramStream(path);
  EXPECT_TRUE(scan.streams.empty());
  // Holds even for the inputs that start with a valid pack header: without a stream the scan must
  // not report the header.
  EXPECT_TRUE(scan.first_pack_header.empty());
  EXPECT_TRUE(AnnouncementFor(scan).empty());
}

INSTANTIATE_TEST_SUITE_P(Inputs, ScanOfBadInput, testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST(Announcement, IsEmptyWithoutAnAudioStreamToAnnounce) {
  ProgramStreamScan scan;
  // The pack header is filled in so that the empty announcement can only come from the streams:
  // one of video and one of subpictures, both with a payload. No GStreamer call is made here,
  // hence a plain TEST.
  scan.first_pack_header = kMpeg2Pack;
  ScannedStream video;
  video.stream_id = 0xE0;
  video.coding = StreamCoding::Video;
  video.first_payload = {0x00, 0x00, 0x01, 0xB3};
  ScannedStream subpicture;
  subpicture.stream_id = 0xBD;
  subpicture.substream_id = 0x20;
  subpicture.coding = StreamCoding::Subpicture;
  subpicture.first_payload = {0x20, 0x00, 0x10, 0x00};
  scan.streams = {video, subpicture};
  EXPECT_TRUE(AnnouncementFor(scan).empty());
}

// --- the demultiplexer behind the element ---------------------------------------------------------------

struct DemuxedStream {
  std::string caps;                              // the media type of the pad's caps
  int layer = 0;                                 // MPEG audio: the layer the caps name
  GstClockTime first_pts = GST_CLOCK_TIME_NONE;  // of the pad's first stamped buffer
  GstClockTime decoded = 0;                      // the decoded sound's length
  GstClockTime decoded_end = 0;
};

// The streams are keyed by pad name. An empty error means that the run reached its end; a failed
// or hung run leaves a text there.
struct Demuxed {
  std::map<std::string, DemuxedStream> streams;
  gint64 duration = -1;
  std::string error;
};

// The installation's decoders for each coding the demultiplexer shows.
const char* DecoderFor(const std::string& caps) {
  // Each description ends in " ! " so that it can be put straight before the sink. Other caps,
  // such as video, get an empty string and go to the sink undecoded.
  if (caps == "audio/mpeg") return "mpegaudioparse ! mpg123audiodec ! ";
  if (caps == "audio/x-private1-ac3") return "ac3parse ! a52dec ! ";
  if (caps == "audio/x-private1-lpcm") return "dvdlpcmdec ! ";
  return "";
}

// Plays one file once: construct, Run, destroy. The demultiplexer's thread adds pads and notes
// first time stamps while each stream's queue thread adds up decoded sound; all of them write
// result_ under mutex_.
class DemuxRun {
 public:
  DemuxRun(const std::string& path, const Bytes& announcement, bool pushed) : pipeline_(gst_pipeline_new(nullptr)) {
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* announcer = platform::gst::MakeAnnouncingSource(announcement);
    GstElement* demuxer = gst_element_factory_make("mpegpsdemux", nullptr);
    EXPECT_TRUE(source && announcer && demuxer);
    g_object_set(source, "location", path.c_str(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline_), source, announcer, demuxer, nullptr);
    // The element that feeds the demultiplexer: the announcer itself when it is to be pulled, the
    // queue when it is to be pushed.
    GstElement* front = announcer;
    // Behind a queue the demultiplexer can only be pushed to.
    if (pushed) {
      front = gst_element_factory_make("queue", nullptr);
      gst_bin_add(GST_BIN(pipeline_), front);
      gst_element_link(announcer, front);
    }
    // Linking comes after the elements are added, since gst_element_link needs both in a common
    // bin.
    EXPECT_TRUE(gst_element_link(source, announcer) && gst_element_link(front, demuxer));
    // The callback gets a bare pointer to this object, which therefore has to outlive the
    // pipeline's streaming.
    g_signal_connect(demuxer, "pad-added", G_CALLBACK(OnPadAdded), this);
  }
  ~DemuxRun() {
    // The NULL state stops the streaming threads before the mutex and the result they use are
    // destroyed. GStreamer also requires it before an element's last reference is dropped.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }

  // Plays the file through to its end, as fast as it decodes.
  Demuxed Run() {
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline_);
    const auto ends = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
    // A bound for a run that hangs; the files take a fraction of a second.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, ends);
    gst_object_unref(bus);
    // After an error or a timeout other threads may still be running and writing. The lock is held
    // until the returned copy is made.
    std::lock_guard lock(mutex_);
    if (!message) {
      result_.error = "no end within 20 s";
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      // The text is copied into the string before the GError that owns it is freed.
      result_.error = error->message;
      g_error_free(error);
    }
    if (message) gst_message_unref(message);
    // Asked while the pipeline is still up, as the destructor takes it down to NULL.
    gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &result_.duration);
    return result_;
  }

 private:
  // What a probe needs to find its stream's entry. Each probe has its own Tap on the heap, deleted
  // by the notify function given in Tapped when the probe goes away.
  struct Tap {
    DemuxRun* run;
    std::string pad;
  };

  static DemuxedStream Described(GstPad* pad) {
    DemuxedStream stream;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // A pad without caps keeps an empty type, so it gets no decoder and a test that expects caps
    // fails on it.
    if (!caps) return stream;
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    // The structure and its name belong to the caps, so the name is copied before the caps are
    // released. Without a layer field the layer stays 0.
    stream.caps = gst_structure_get_name(structure);
    gst_structure_get_int(structure, "layer", &stream.layer);
    gst_caps_unref(caps);
    return stream;
  }

  static void Tapped(GstPad* pad, GstPadProbeCallback callback, DemuxRun* run, const std::string& name) {
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, callback, new Tap{run, name},
                      [](gpointer tap) { delete static_cast<Tap*>(tap); });
  }

  // The demultiplexer's streaming thread: each stream goes through its decoders to a sink of its own.
  static void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* run = static_cast<DemuxRun*>(data);
    gchar* name = gst_pad_get_name(pad);
    const DemuxedStream stream = Described(pad);
    {
      // Enters the pad even if no data ever comes, as the tests count pads. The block ends the
      // lock before the pads are linked, because the probes take the same mutex and it is not
      // recursive.
      std::lock_guard lock(run->mutex_);
      run->result_.streams[name] = stream;
    }
    // The queue gives each stream a thread of its own. With async=false a sink added late does not
    // make the running pipeline wait for its first buffer, and sync=false lets it run faster than
    // real time.
    const std::string description =
        std::string("queue ! ") + DecoderFor(stream.caps) + "fakesink name=sink sync=false async=false";
    // TRUE gives the bin a ghost pad for the unlinked end of the queue; it is called "sink" and is
    // fetched below.
    GstElement* chain = gst_parse_bin_from_description(description.c_str(), TRUE, nullptr);
    gst_bin_add(GST_BIN(run->pipeline_), chain);
    // An element added to a running pipeline does not follow its state by itself. It is brought up
    // before the link, so that its pad is active when data comes.
    gst_element_sync_state_with_parent(chain);
    GstPad* input = gst_element_get_static_pad(chain, "sink");
    gst_pad_link(pad, input);
    gst_object_unref(input);
    // Set before this callback returns to the demultiplexer, so that the pad's first buffer is
    // counted.
    Tapped(pad, OnDemuxed, run, name);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(chain), "sink");
    GstPad* decoded = gst_element_get_static_pad(sink, "sink");
    Tapped(decoded, OnDecoded, run, name);
    gst_object_unref(decoded);
    gst_object_unref(sink);
    g_free(name);
  }

  static GstPadProbeReturn OnDemuxed(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* tap = static_cast<Tap*>(data);
    const GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    std::lock_guard lock(tap->run->mutex_);
    DemuxedStream& stream = tap->run->result_.streams[tap->pad];
    // Buffers without a time stamp are passed over, and once a stamp is stored later ones don't
    // replace it.
    if (stream.first_pts == GST_CLOCK_TIME_NONE && GST_BUFFER_PTS_IS_VALID(buffer))
      stream.first_pts = GST_BUFFER_PTS(buffer);
    return GST_PAD_PROBE_OK;
  }

  static GstPadProbeReturn OnDecoded(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* tap = static_cast<Tap*>(data);
    const GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_DURATION_IS_VALID(buffer)) return GST_PAD_PROBE_OK;
    std::lock_guard lock(tap->run->mutex_);
    DemuxedStream& stream = tap->run->result_.streams[tap->pad];
    // The sum leaves out gaps between buffers, whereas decoded_end tells where the sound lies. A
    // three-second tone stamped from 5.53 s gives about 3 s here and about 8.53 s there.
    stream.decoded += GST_BUFFER_DURATION(buffer);
    if (GST_BUFFER_PTS_IS_VALID(buffer))
      stream.decoded_end = std::max(stream.decoded_end, GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer));
    return GST_PAD_PROBE_OK;
  }

  GstElement* pipeline_;
  std::mutex mutex_;
  Demuxed result_;
};

// The run is a temporary: its result is copied out first, then its destructor stops the pipeline,
// so nothing still plays when the caller goes on.
Demuxed Demux(const std::string& path, const Bytes& announcement, bool pushed = false) {
  return DemuxRun(path, announcement, pushed).Run();
}

struct LateStream {
  const char* file;
  const char* pad;
  const char* caps;
  double first_seconds;  // the stream's first time stamp: its start plus the muxer's half second
};

// Each late track is a three-second tone.
const LateStream kLateStreamsOfFiles[] = {
    {"late.vob", "audio_c1", "audio/mpeg", 5.53},
    {"late.mpg", "audio_c1", "audio/mpeg", 5.53},
    {"private_late.vob", "audio_80", "audio/x-private1-ac3", 3.03},
    {"private_late.vob", "audio_a1", "audio/x-private1-lpcm", 3.54},
    {"private_late.vob", "audio_a0", "audio/x-private1-lpcm", 4.54},
};

void PrintTo(const LateStream& late, std::ostream* out) { *out << late.file << " " << late.pad; }

// Each late stream is tested twice, with the demultiplexer pulling and being pushed to, and the
// expected values are the same.
class Announced : public ProgramStreams, public testing::WithParamInterface<std::tuple<LateStream, bool>> {};

TEST_P(Announced, LateStreamGetsItsPadWithCapsAndDecodesWhereTheFileHasIt) {
  const auto& [late, pushed] = GetParam();
  const std::string path = Fixture(late.file);
  const Demuxed demuxed = Demux(path, AnnouncementFor(ScanProgramStream(path)), pushed);
  EXPECT_EQ(demuxed.error, "");
  const auto found = demuxed.streams.find(late.pad);
  // Fatal, because the iterator is dereferenced next.
  ASSERT_NE(found, demuxed.streams.end());
  const DemuxedStream& stream = found->second;
  EXPECT_EQ(stream.caps, late.caps);
  if (stream.caps == "audio/mpeg") {
    EXPECT_EQ(stream.layer, 2);
  }
  // A pad that had no stamped buffer fails here: GST_CLOCK_TIME_NONE is the largest 64-bit value,
  // about 18 billion seconds.
  EXPECT_NEAR(stream.first_pts / kSecond, late.first_seconds, 0.05);
  // Length and end are both checked: sound of the right length at the wrong place passes this line
  // but not the next one.
  EXPECT_NEAR(stream.decoded / kSecond, 3.0, 0.1);
  EXPECT_NEAR(stream.decoded_end / kSecond, late.first_seconds + 3.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Files, Announced, testing::Combine(testing::ValuesIn(kLateStreamsOfFiles), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<LateStream, bool>>& info) {
                           const LateStream& late = std::get<0>(info.param);
                           // The file names contain a dot, which GoogleTest does not allow in a
                           // test name.
                           return TestNameOf(late.file) + "_" + late.pad +
                                  (std::get<1>(info.param) ? "_pushed" : "_pulled");
                         });

class AnnouncedFile : public ProgramStreams, public testing::WithParamInterface<const char*> {};

TEST_P(AnnouncedFile, ShowsAPadForEveryScannedStreamByTheScansName) {
  const std::string path = Fixture(GetParam());
  const ProgramStreamScan scan = ScanProgramStream(path);
  std::set<std::string> scanned;
  for (const ScannedStream& stream : scan.streams) scanned.insert(stream.pad_name);
  std::set<std::string> shown;
  // The loop refers to a member of the temporary that Demux returns, which keeps the whole object
  // alive until the loop ends.
  for (const auto& [pad, stream] : Demux(path, AnnouncementFor(scan)).streams) shown.insert(pad);
  // Equality of sets works both ways: no scanned stream may lack a pad, and the announcement may
  // not bring up a pad the scan did not list.
  EXPECT_EQ(shown, scanned);
}

TEST_P(AnnouncedFile, KeepsTheDurationTheFileHasWithoutAnnouncement) {
  const std::string path = Fixture(GetParam());
  const Demuxed plain = Demux(path, {});
  const Demuxed announced = Demux(path, AnnouncementFor(ScanProgramStream(path)));
  // Without this, two runs that both failed to find a duration would compare equal.
  EXPECT_GT(plain.duration, 0);
  EXPECT_EQ(announced.duration, plain.duration);
}

INSTANTIATE_TEST_SUITE_P(Files, AnnouncedFile, testing::Values("mixed.vob", "late.vob", "late.mpg", "private_late.vob"),
                         [](const testing::TestParamInfo<const char*>& info) { return TestNameOf(info.param); });

struct Substream {
  std::uint8_t id;
  const char* pad;
  StreamCoding coding;
  Bytes payload;  // from the substream id on
};

// The first and last substream of each range private stream 1 divides, with the first bytes of such data.
const Substream kSubstreams[] = {
    {0x20, "subpicture_20", StreamCoding::Subpicture, {0x20, 0x00, 0x10, 0x00, 0x08}},
    {0x3F, "subpicture_3f", StreamCoding::Subpicture, {0x3F, 0x00, 0x10, 0x00, 0x08}},
    {0x80, "audio_80", StreamCoding::Ac3, {0x80, 0x01, 0x00, 0x01, 0x0B, 0x77}},
    {0x87, "audio_87", StreamCoding::Ac3, {0x87, 0x01, 0x00, 0x01, 0x0B, 0x77}},
    {0x88, "audio_88", StreamCoding::Dts, {0x88, 0x01, 0x00, 0x01, 0x7F, 0xFE}},
    {0x8F, "audio_8f", StreamCoding::Dts, {0x8F, 0x01, 0x00, 0x01, 0x7F, 0xFE}},
    {0xA0, "audio_a0", StreamCoding::Lpcm, {0xA0, 0x01, 0x00, 0x04, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}},
    {0xA7, "audio_a7", StreamCoding::Lpcm, {0xA7, 0x01, 0x00, 0x04, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}},
};

void PrintTo(const Substream& substream, std::ostream* out) { *out << substream.pad; }

class PrivateStream : public ProgramStreams, public testing::WithParamInterface<Substream> {};

TEST_P(PrivateStream, IsNamedAsTheDemultiplexerNamesItsPad) {
  const Substream& substream = GetParam();
  // The payload's first byte is the substream id, right behind the three header bytes.
  const Bytes stream = Joined(kMpeg2Pack, Packet(0xBD, {0x80, 0x00, 0x00}, substream.payload));
  const std::string path = Written(std::string(substream.pad) + ".vob", stream);
  const ProgramStreamScan scan = ScanProgramStream(path);
  ASSERT_EQ(scan.streams.size(), 1u);
  // Comparing an optional with a plain value also fails when the optional is empty.
  EXPECT_EQ(scan.streams[0].substream_id, substream.id);
  EXPECT_EQ(scan.streams[0].coding, substream.coding);
  EXPECT_EQ(scan.streams[0].pad_name, substream.pad);
  std::set<std::string> shown;
  // The demultiplexer gets no announcement here, so the pad name is its own answer to the file.
  // The table's name is thus checked against both it and the scan.
  for (const auto& [pad, demuxed] : Demux(path, {}).streams) shown.insert(pad);
  EXPECT_EQ(shown, std::set<std::string>{substream.pad});
}

INSTANTIATE_TEST_SUITE_P(Substreams, PrivateStream, testing::ValuesIn(kSubstreams),
                         [](const testing::TestParamInfo<Substream>& info) { return std::string(info.param.pad); });

// --- the element's bytes ----------------------------------------------------------------------------------

const Bytes kAnnouncement = [] {
  Bytes bytes(40);
  // Forty different values, 0xA0 to 0xC7, so a byte that is shifted, lost or repeated shows up.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  return bytes;
}();

const Bytes kUpstream = [] {
  Bytes bytes(1000);
  // The cast keeps the low eight bits: 3, 10, 17 and so on. As 7 is odd, the pattern repeats only
  // after 256 bytes, and data shifted by a few bytes doesn't match.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}();

// Pulls from the element's source pad as mpegpsdemux does, through a pad of the test's own.
class Puller {
 public:
  Puller(const std::string& path, const Bytes& announcement) : bin_(gst_bin_new(nullptr)) {
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* announcer = platform::gst::MakeAnnouncingSource(announcement);
    g_object_set(source, "location", path.c_str(), nullptr);
    gst_bin_add_many(GST_BIN(bin_), source, announcer, nullptr);
    gst_element_link(source, announcer);
    // READY opens the way for the test's pad to do the activation: the pads of the bin are not
    // active yet, and going to PAUSED would let the elements choose their own mode.
    gst_element_set_state(bin_, GST_STATE_READY);
    pad_ = gst_pad_new("puller", GST_PAD_SINK);
    GstPad* src = gst_element_get_static_pad(announcer, "src");
    gst_pad_link(src, pad_);
    gst_object_unref(src);
    // Activating a sink pad in pull mode activates its peer in pull mode too, so this is where the
    // announcer agrees or refuses.
    activated_ = gst_pad_activate_mode(pad_, GST_PAD_MODE_PULL, TRUE);
  }
  ~Puller() {
    // The pad is deactivated while its peer still exists; then the bin is stopped and both are
    // released. The pad has no parent element, so its reference is held here.
    gst_pad_activate_mode(pad_, GST_PAD_MODE_PULL, FALSE);
    gst_element_set_state(bin_, GST_STATE_NULL);
    gst_object_unref(pad_);
    gst_object_unref(bin_);
  }

  bool Activated() const { return activated_; }

  // The bytes at `offset`, pulled into a new buffer or into one given to fill.
  GstFlowReturn Pull(guint64 offset, guint length, bool into_given, Bytes& bytes) {
    // With a null pointer gst_pad_pull_range hands back a buffer made upstream; with a buffer
    // given it has to fill that one. These are two different paths through the element.
    GstBuffer* buffer = into_given ? gst_buffer_new_allocate(nullptr, length, nullptr) : nullptr;
    const GstFlowReturn flow = gst_pad_pull_range(pad_, offset, length, &buffer);
    if (flow == GST_FLOW_OK) {
      // The size is taken from the buffer, not from the length asked for, so a short read at the
      // end is seen by the test. On any other flow the caller's bytes stay as they were.
      bytes.resize(gst_buffer_get_size(buffer));
      if (!bytes.empty()) gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
    }
    if (buffer) gst_buffer_unref(buffer);
    return flow;
  }

  gint64 ByteDuration() const {
    gint64 duration = -1;
    // Asks the announcer, not filesrc: with the announcement the answer has to be 40 + 1000 = 1040
    // bytes.
    gst_pad_peer_query_duration(pad_, GST_FORMAT_BYTES, &duration);
    return duration;
  }

  bool Pullable() const {
    GstQuery* query = gst_query_new_scheduling();
    // An unanswered query counts as not pullable, and the mode is looked up only in an answered
    // one.
    const bool answered = gst_pad_peer_query(pad_, query);
    const bool pull = answered && gst_query_has_scheduling_mode(query, GST_PAD_MODE_PULL);
    gst_query_unref(query);
    return pull;
  }

 private:
  GstElement* bin_;
  GstPad* pad_;
  bool activated_ = false;
};

// The offsets count from the start of the announcement's 40 bytes, with 1000 upstream bytes behind
// them. {39, 2} thus takes the last announced byte, 0xC7, and the first upstream one, 0x03.
struct Range {
  guint64 offset;
  guint length;
};

// From the announcement's start, within it, across its end, behind it, and up to and past the end.
const Range kRanges[] = {{0, 100}, {10, 20}, {39, 2}, {40, 50}, {0, 2000}, {1030, 100}, {1039, 1}, {1040, 10}, {5, 0}};

class PulledBytes : public ProgramStreams, public testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(PulledBytes, AreTheAnnouncementThenUpstreamsAtEveryOffset) {
  const auto& [announced, into_given] = GetParam();
  const Bytes announcement = announced ? kAnnouncement : Bytes();
  // The model that each pull is measured against. Without an announcement it is just upstream's
  // 1000 bytes, so the ranges from 1030 on lie behind the end in that mode.
  const Bytes presented = Joined(announcement, kUpstream);
  Puller puller(Written("upstream.bin", kUpstream), announcement);
  ASSERT_TRUE(puller.Activated());
  EXPECT_TRUE(puller.Pullable());
  EXPECT_EQ(puller.ByteDuration(), static_cast<gint64>(presented.size()));
  // One Puller serves all ranges, so the reads jump back and forth and a pull may not depend on
  // the one before it.
  for (const Range& range : kRanges) {
    SCOPED_TRACE(testing::Message() << "offset " << range.offset << ", length " << range.length);
    Bytes bytes;
    const GstFlowReturn flow = puller.Pull(range.offset, range.length, into_given, bytes);
    // At or behind the end only EOS is right. The empty range {5, 0} lies inside and must succeed
    // with no bytes.
    if (range.offset >= presented.size() && range.length > 0) {
      EXPECT_EQ(flow, GST_FLOW_EOS);
      continue;
    }
    ASSERT_EQ(flow, GST_FLOW_OK);
    // Slice cuts at the end just as a short read does: {1030, 100} of 1040 bytes expects 10. A
    // given buffer is then cut down to that length but not lengthened, so one that is too short
    // still fails.
    const Bytes expected = Slice(presented, range.offset, range.length);
    // At the end filesrc leaves a given buffer at the size asked for: only the bytes it filled count.
    if (into_given && range.offset + range.length > presented.size())
      bytes.resize(std::min(bytes.size(), expected.size()));
    EXPECT_EQ(bytes, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, PulledBytes, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                           return std::string(std::get<0>(info.param) ? "announced" : "passthrough") +
                                  (std::get<1>(info.param) ? "_into_given_buffer" : "_into_new_buffer");
                         });

TEST_F(ProgramStreams, AnnouncementBeforeAnEmptyFileIsAllThereIs) {
  Puller puller(Written("nothing.bin", {}), kAnnouncement);
  ASSERT_TRUE(puller.Activated());
  Bytes bytes;
  // Asking for 4096 bytes when only 40 exist has to give those 40 with OK, not EOS.
  ASSERT_EQ(puller.Pull(0, 4096, false, bytes), GST_FLOW_OK);
  EXPECT_EQ(bytes, kAnnouncement);
}

// What a sink pushed to sees: the bytes, and whether every buffer's offset says where its bytes lie.
struct Pushed {
  Bytes bytes;
  bool offsets_follow = true;
};

GstPadProbeReturn Collect(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* pushed = static_cast<Pushed*>(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  // The bytes collected so far are the position this buffer should name: the first upstream buffer
  // behind the announcement must say 40, not 0. The flag is not set back, so one wrong offset
  // fails the test.
  if (GST_BUFFER_OFFSET(buffer) != pushed->bytes.size()) pushed->offsets_follow = false;
  const std::size_t start = pushed->bytes.size();
  pushed->bytes.resize(start + gst_buffer_get_size(buffer));
  gst_buffer_extract(buffer, 0, pushed->bytes.data() + start, gst_buffer_get_size(buffer));
  return GST_PAD_PROBE_OK;
}

class PushedBytes : public ProgramStreams, public testing::WithParamInterface<bool> {};

TEST_P(PushedBytes, AreTheAnnouncementThenUpstreamsWithTheirOffsets) {
  const Bytes announcement = GetParam() ? kAnnouncement : Bytes();
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* source = gst_element_factory_make("filesrc", nullptr);
  GstElement* announcer = platform::gst::MakeAnnouncingSource(announcement);
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  // Small blocks make filesrc send eight buffers, seven of 128 bytes and one of 104, so the
  // offsets are checked over a sequence. The temporary path lives until the call ends, and the
  // property keeps a copy.
  g_object_set(source, "location", Written("upstream.bin", kUpstream).c_str(), "blocksize", 128, nullptr);
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, announcer, sink, nullptr);
  ASSERT_TRUE(gst_element_link_many(source, announcer, sink, nullptr));
  Pushed pushed;
  GstPad* input = gst_element_get_static_pad(sink, "sink");
  // Added before the pipeline starts, so that the first buffer, the announcement, is not missed.
  gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_BUFFER, Collect, &pushed, nullptr);
  gst_object_unref(input);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* end = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS);
  gst_message_unref(end);
  gst_object_unref(bus);
  // This ends the streaming thread, so the collected bytes can be read below without a lock.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  EXPECT_EQ(pushed.bytes, Joined(announcement, kUpstream));
  EXPECT_TRUE(pushed.offsets_follow);
}

INSTANTIATE_TEST_SUITE_P(Modes, PushedBytes, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "announced" : "passthrough");
});

}  // namespace
}  // namespace gsttest
