#include "platform/gst/program_stream_length.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "os/diagnostics.h"
#include "platform/gst/data_end.h"
#include "platform/gst/mpeg_audio_frames.h"
#include "platform/gst/plausible_duration.h"
#include "platform/gst/program_stream_pack.h"

namespace platform::gst {

namespace {

using Ticks = std::int64_t;  // the streams' 90 kHz clock

constexpr Ticks kClock = 90000;
constexpr Ticks kWrap = Ticks{1} << 33;
constexpr std::size_t kHeadBytes = 64 * 1024;
// Where there is media, a block this size holds the start of a packet: they are a few KiB at most.
constexpr std::size_t kProbeBytes = 4 * 1024;
constexpr std::size_t kFirstTailBytes = 64 * 1024;
constexpr std::size_t kLastTailBytes = 256 * 1024;
// Neighbouring stamps of one stream lie closer than this to each other; a stamp lies this close after
// its pack's clock (a multiplexer sends data at most a second or so before it is due), and hardly before.
constexpr Ticks kNeighbourTicks = 2 * kClock;
constexpr Ticks kAheadOfClockTicks = 4 * kClock;
constexpr Ticks kBehindClockTicks = kClock / 10;

constexpr std::uint8_t kProgramEnd = 0xB9;
constexpr std::uint8_t kPrivateStream1 = 0xBD;

// Reads at chosen offsets and counts what it read.
class CountedFile {
 public:
  explicit CountedFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat status {};
    if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && status.st_size > 0)
      size_ = static_cast<std::uint64_t>(status.st_size);
  }
  ~CountedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  CountedFile(const CountedFile&) = delete;
  CountedFile& operator=(const CountedFile&) = delete;

  std::uint64_t Size() const { return size_; }
  std::uint64_t BytesRead() const { return read_; }

  // As many of the `count` bytes at `offset` as the file has.
  std::vector<std::uint8_t> Read(std::uint64_t offset, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t got = 0;
    while (fd_ >= 0 && got < count) {
      const ssize_t n = ::pread(fd_, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    read_ += got;
    return bytes;
  }

 private:
  int fd_;
  std::uint64_t size_ = 0;
  std::uint64_t read_ = 0;
};

enum class Coding { Video, MpegAudio, Ac3, Dts, Lpcm, None };

// A stream by its stream id and, for private stream 1, its substream id.
using StreamKey = std::uint16_t;

Coding CodingOf(StreamKey key) {
  const std::uint8_t id = key >> 8, sub = key & 0xFF;
  if (id >= 0xE0 && id <= 0xEF) return Coding::Video;
  if (id >= 0xC0 && id <= 0xDF) return Coding::MpegAudio;
  if (id != kPrivateStream1) return Coding::None;
  if (sub >= 0x80 && sub <= 0x87) return Coding::Ac3;
  if (sub >= 0x88 && sub <= 0x8F) return Coding::Dts;
  if (sub >= 0xA0 && sub <= 0xA7) return Coding::Lpcm;
  return Coding::None;
}

// The bytes of a private stream's payload before its frames: the substream id, then the frame count and
// the pointer to the first frame, and for LPCM three bytes that say how its samples are laid out.
std::size_t SubstreamHeaderBytes(Coding coding) { return coding == Coding::Lpcm ? 7 : 4; }

struct Packet {
  StreamKey stream = 0;
  std::optional<Ticks> pts;
  std::size_t pts_at = 0;  // in the window
  std::optional<std::size_t> dts_at;
  std::optional<Ticks> clock;  // the SCR of the pack it lies in
  std::size_t payload_begin = 0, payload_end = 0;  // in the window, the substream's header left out
  std::array<std::uint8_t, 3> lpcm_layout{};
  bool counts = false;  // its stamp agrees with its neighbours' and its pack's clock
};

struct PackAt {
  std::size_t at = 0;  // in the window
  PackHeader header;
};

struct Window {
  std::vector<std::uint8_t> bytes;
  std::vector<Packet> packets;
  std::vector<PackAt> packs;
  // The first and the last pack, where they lie in the window and their clocks: the rate at which the
  // media really fills bytes.
  std::optional<std::uint64_t> first_pack;
  std::optional<Ticks> first_clock;
  std::uint64_t last_pack = 0;
  std::optional<Ticks> last_clock;
  std::uint64_t mux_rate = 0;  // bytes per second, as the first pack header states it
};

// Ticks from b to a, across the clock's wrap: in [-2^32, 2^32).
Ticks Delta(Ticks a, Ticks b) {
  Ticks d = (a - b) % kWrap;
  if (d < 0) d += kWrap;
  return d >= kWrap / 2 ? d - kWrap : d;
}

struct PesHeader {
  std::optional<Ticks> pts;
  std::size_t payload = 0;  // from the packet's start
  std::size_t pts_at = 0;   // from the packet's start
  std::optional<std::size_t> dts_at;
};

std::optional<PesHeader> ReadPesHeader(const std::uint8_t* p, std::size_t size) {
  if (size >= 9 && (p[6] & 0xC0) == 0x80) {
    const std::size_t payload = 9 + p[8];
    if (payload > size) return std::nullopt;
    PesHeader header{std::nullopt, payload, 9, std::nullopt};
    if ((p[7] & 0x80) && p[8] >= 5) header.pts = ReadStamp(p + 9);
    if ((p[7] & 0xC0) == 0xC0 && p[8] >= 10) header.dts_at = 14;
    return header;
  }
  std::size_t at = 6;
  while (at < size && p[at] == 0xFF) ++at;
  if (at < size && (p[at] & 0xC0) == 0x40) at += 2;
  if (at >= size) return std::nullopt;
  PesHeader header;
  if ((p[at] & 0xE0) == 0x20) {
    if (at + 5 > size) return std::nullopt;
    header.pts = ReadStamp(p + at);
    header.pts_at = at;
    if (p[at] & 0x10) header.dts_at = at + 5;
    at += (p[at] & 0x10) ? 10 : 5;
  } else if (p[at] == 0x0F) {
    at += 1;
  } else {
    return std::nullopt;
  }
  if (at > size) return std::nullopt;
  header.payload = at;
  return header;
}

// Walks the packs and packets of `bytes`. Until a pack header is seen, packet lengths are not trusted:
// a window that starts inside a packet finds start codes in its data.
Window Parse(std::vector<std::uint8_t> bytes) {
  Window window;
  window.bytes = std::move(bytes);
  const std::uint8_t* b = window.bytes.data();
  const std::size_t size = window.bytes.size();
  std::optional<Ticks> clock;
  std::size_t at = 0;
  while (at + 6 <= size) {
    if (b[at] != 0 || b[at + 1] != 0 || b[at + 2] != 1) {
      ++at;
      continue;
    }
    const std::uint8_t id = b[at + 3];
    if (id == kPackStartCode) {
      const PackHeader pack = ReadPackHeader(b + at, size - at);
      if (pack.length == 0) {
        ++at;
        continue;
      }
      clock = pack.clock;
      window.packs.push_back({at, pack});
      if (!window.first_pack) {
        window.first_pack = at;
        window.first_clock = pack.clock;
        window.mux_rate = pack.mux_rate;
      }
      window.last_pack = at;
      window.last_clock = pack.clock;
      at += pack.length;
      continue;
    }
    if (id == kProgramEnd || id < kProgramEnd || !window.first_pack) {
      ++at;
      continue;
    }
    const std::size_t total = 6 + (static_cast<std::size_t>(b[at + 4]) << 8 | b[at + 5]);
    if (at + total > size) break;  // cut off by the window's end
    const bool elementary = id == kPrivateStream1 || (id >= 0xC0 && id <= 0xEF);
    if (elementary) {
      if (const std::optional<PesHeader> header = ReadPesHeader(b + at, total)) {
        Packet packet;
        packet.stream = static_cast<StreamKey>(id << 8);
        packet.pts = header->pts;
        packet.pts_at = at + header->pts_at;
        if (header->dts_at) packet.dts_at = at + *header->dts_at;
        packet.clock = clock;
        packet.payload_begin = at + header->payload;
        packet.payload_end = at + total;
        if (id == kPrivateStream1 && packet.payload_begin < packet.payload_end) {
          packet.stream |= b[packet.payload_begin];
          const std::size_t skipped = SubstreamHeaderBytes(CodingOf(packet.stream));
          if (CodingOf(packet.stream) == Coding::Lpcm && packet.payload_begin + skipped <= packet.payload_end)
            std::copy_n(b + packet.payload_begin + 4, 3, packet.lpcm_layout.begin());
          packet.payload_begin = std::min(packet.payload_begin + skipped, packet.payload_end);
        }
        if (CodingOf(packet.stream) != Coding::None) window.packets.push_back(packet);
      }
    }
    at += total;
  }
  return window;
}

bool AgreesWithClock(const Packet& packet) {
  if (!packet.pts) return false;
  if (!packet.clock) return true;
  const Ticks ahead = Delta(*packet.pts, *packet.clock);
  return ahead >= -kBehindClockTicks && ahead <= kAheadOfClockTicks;
}

// A stamp counts when it agrees with its pack's clock and with one of the two stamps before or after it
// in its stream that agree with theirs: a lone stamp off its neighbours, or a lone clock off its stamps,
// is left out.
void MarkConsistent(Window& window) {
  std::map<StreamKey, std::vector<Packet*>> stamped;
  for (Packet& packet : window.packets)
    if (AgreesWithClock(packet)) stamped[packet.stream].push_back(&packet);
  for (auto& [stream, packets] : stamped) {
    for (std::size_t i = 0; i < packets.size(); ++i) {
      const std::size_t from = i >= 2 ? i - 2 : 0, to = std::min(packets.size(), i + 3);
      for (std::size_t j = from; j < to && !packets[i]->counts; ++j)
        packets[i]->counts = j != i && std::abs(Delta(*packets[i]->pts, *packets[j]->pts)) <= kNeighbourTicks;
    }
  }
}

// --- a far first clock -----------------------------------------------------------------------------------

Ticks Wrapped(Ticks ticks) { return ((ticks % kWrap) + kWrap) % kWrap; }

// `count` bytes of the window from `at`, with `change` made to them.
template <typename Change>
BytePatch PatchOf(const Window& window, std::size_t at, std::size_t count, Change change) {
  BytePatch patch{at, std::vector<std::uint8_t>(window.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                window.bytes.begin() + static_cast<std::ptrdiff_t>(at + count))};
  change(patch.bytes.data());
  return patch;
}

// The first pack's clock far from those of the two packs after it, which agree with each other: it goes
// where the second pack's clock and the bytes between the two at the mux rate put it, and each stamp of
// its packets that lay as far off (so that it agreed with the far clock) goes back by as much.
std::vector<BytePatch> RepairedFirstPack(const Window& head) {
  if (head.packs.size() < 3) return {};
  const PackAt &first = head.packs[0], &second = head.packs[1], &third = head.packs[2];
  if (std::abs(Delta(third.header.clock, second.header.clock)) > kNeighbourTicks ||
      std::abs(Delta(second.header.clock, first.header.clock)) <= kNeighbourTicks)
    return {};
  const Ticks sending =
      head.mux_rate ? static_cast<Ticks>((second.at - first.at) * kClock / head.mux_rate) : Ticks{0};
  const Ticks clock = Wrapped(second.header.clock - sending);
  const Ticks shift = Delta(first.header.clock, clock);
  std::vector<BytePatch> repairs{
      PatchOf(head, first.at, 9, [&](std::uint8_t* b) { PutPackClock(b, first.header, clock); })};
  for (const Packet& packet : head.packets) {
    if (packet.pts_at >= second.at) break;
    if (!packet.pts || packet.counts) continue;
    Packet moved = packet;
    moved.pts = Wrapped(*packet.pts - shift);
    moved.clock = clock;
    if (!AgreesWithClock(moved)) continue;
    repairs.push_back(PatchOf(head, packet.pts_at, 5, [&](std::uint8_t* b) { PutStamp(b, *moved.pts); }));
    // A decoding stamp goes back with it where it lay as far off.
    Packet decoded = packet;
    if (packet.dts_at) decoded.pts = ReadStamp(head.bytes.data() + *packet.dts_at);
    if (packet.dts_at && AgreesWithClock(decoded))
      repairs.push_back(PatchOf(head, *packet.dts_at, 5, [&](std::uint8_t* b) { PutStamp(b, Wrapped(ReadStamp(b) - shift)); }));
  }
  vod::diag::Line("length: the first pack's clock lies " + std::to_string(shift / kClock) +
                  " s off the packs that follow it: put back in line, with " + std::to_string(repairs.size() - 1) +
                  " of its stamps");
  return repairs;
}

// --- what follows a stream's last stamp -----------------------------------------------------------------

struct FrameForm {
  double bytes = 0;  // on average, with padding
  Ticks ticks = 0;
};

std::optional<FrameForm> MpegAudioFrameForm(const std::uint8_t* b) {
  const std::optional<MpegAudioFrame> frame = ReadMpegAudioFrame(b);
  if (!frame) return std::nullopt;
  return FrameForm{frame->bytes, frame->samples * kClock / frame->frequency};
}

std::optional<FrameForm> Ac3Frame(const std::uint8_t* b) {
  if (b[0] != 0x0B || b[1] != 0x77) return std::nullopt;
  static constexpr int kRates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                     192, 224, 256, 320, 384, 448, 512, 576, 640};
  static constexpr int kFrequencies[3] = {48000, 44100, 32000};
  const int frequency_code = b[4] >> 6, size_code = b[4] & 0x3F;
  if (frequency_code == 3 || size_code >= 38) return std::nullopt;
  const int frequency = kFrequencies[frequency_code];
  return FrameForm{1536 / 8.0 * kRates[size_code / 2] * 1000 / frequency, 1536 * kClock / frequency};
}

std::optional<FrameForm> DtsFrame(const std::uint8_t* b) {
  if (b[0] != 0x7F || b[1] != 0xFE || b[2] != 0x80 || b[3] != 0x01) return std::nullopt;
  static constexpr int kFrequencies[16] = {0,     8000,  16000, 32000, 0, 0, 11025, 22050,
                                          44100, 0,     0,     12000, 24000, 48000, 0, 0};
  const int blocks = ((b[4] & 1) << 6 | b[5] >> 2) + 1;
  const int frame_bytes = ((b[5] & 3) << 12 | b[6] << 4 | b[7] >> 4) + 1;
  const int frequency = kFrequencies[(b[8] >> 2) & 0xF];
  if (frequency == 0 || frame_bytes < 96) return std::nullopt;
  return FrameForm{static_cast<double>(frame_bytes), blocks * 32 * kClock / frequency};
}

// Whole frames from the first frame that begins in the stamped packet (the one the stamp is for) to the
// end of the stream's data.
std::optional<Ticks> FollowingFrames(Coding coding, const std::vector<std::uint8_t>& data, std::size_t stamped_bytes) {
  constexpr std::size_t kHeaderBytes = 10;
  for (std::size_t at = 0; at < stamped_bytes && at + kHeaderBytes <= data.size(); ++at) {
    const std::uint8_t* b = data.data() + at;
    const std::optional<FrameForm> form =
        coding == Coding::MpegAudio ? MpegAudioFrameForm(b) : coding == Coding::Ac3 ? Ac3Frame(b) : DtsFrame(b);
    if (!form) continue;
    const double frames = std::round(static_cast<double>(data.size() - at) / form->bytes);
    return static_cast<Ticks>(frames) * form->ticks;
  }
  return std::nullopt;
}

std::optional<Ticks> FollowingSamples(const std::array<std::uint8_t, 3>& layout, std::size_t bytes) {
  const int bits = 16 + 4 * (layout[1] >> 6);
  if (bits > 24) return std::nullopt;
  const int frequency = (layout[1] >> 4 & 3) == 1 ? 96000 : 48000;
  const int channels = (layout[1] & 7) + 1;
  const double bits_per_second = static_cast<double>(bits) * channels * frequency;
  return static_cast<Ticks>(static_cast<double>(bytes) * 8 * kClock / bits_per_second);
}

// A picture's ticks, by the sequence header's frame rate code.
std::optional<double> FrameTicks(int code) {
  static constexpr double kTicks[9] = {0, 3753.75, 3750, 3600, 3003, 3000, 1800, 1501.5, 1500};
  return code >= 1 && code <= 8 ? std::optional(kTicks[code]) : std::nullopt;
}

std::optional<int> FrameRateCode(const std::vector<std::uint8_t>& data) {
  for (std::size_t at = 0; at + 8 <= data.size(); ++at)
    if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 && data[at + 3] == 0xB3) return data[at + 7] & 0xF;
  return std::nullopt;
}

// The stamp is the first picture's that begins in the stamped packet; each later picture is placed by
// its temporal reference within its group, so that the picture shown last ends the stream, whatever the
// order they are sent in. A group that begins after the stamp follows what was shown before it.
std::optional<Ticks> FollowingPictures(const std::vector<std::uint8_t>& data, std::size_t stamped_bytes, double ticks) {
  constexpr long kFarthestPicture = 120;  // a temporal reference beyond any group's: damaged data
  std::optional<long> group_base;
  long shown_end = 0;
  for (std::size_t at = 0; at + 6 <= data.size(); ++at) {
    if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1) continue;
    const std::uint8_t code = data[at + 3];
    if (!group_base) {
      if (at >= stamped_bytes) return std::nullopt;
      if (code != 0) continue;
    }
    if (code == 0xB8) group_base = shown_end;
    if (code != 0) continue;
    const long reference = data[at + 4] << 2 | data[at + 5] >> 6;
    if (!group_base) group_base = -reference;
    const long shown = *group_base + reference;
    if (shown < shown_end - kFarthestPicture || shown > shown_end + kFarthestPicture) continue;
    shown_end = std::max(shown_end, shown + 1);
  }
  return static_cast<Ticks>(std::llround(static_cast<double>(shown_end) * ticks));
}

// The end of each stream in the window: its last stamp that counts, and what follows it.
std::optional<Ticks> LatestEnd(const Window& window, std::optional<int> head_frame_rate, Ticks start) {
  std::map<StreamKey, const Packet*> last;
  for (const Packet& packet : window.packets)
    if (packet.counts) last[packet.stream] = &packet;
  std::optional<Ticks> latest;
  for (const auto& [stream, stamped] : last) {
    std::vector<std::uint8_t> data;
    bool from_stamp = false;
    for (const Packet& packet : window.packets) {
      from_stamp = from_stamp || &packet == stamped;
      if (from_stamp && packet.stream == stream)
        data.insert(data.end(), window.bytes.begin() + static_cast<std::ptrdiff_t>(packet.payload_begin),
                    window.bytes.begin() + static_cast<std::ptrdiff_t>(packet.payload_end));
    }
    const std::size_t stamped_bytes = stamped->payload_end - stamped->payload_begin;
    std::optional<Ticks> following;
    switch (const Coding coding = CodingOf(stream)) {
      case Coding::Video:
        if (const std::optional<double> ticks = FrameTicks(FrameRateCode(data).value_or(head_frame_rate.value_or(0))))
          following = FollowingPictures(data, stamped_bytes, *ticks);
        break;
      case Coding::MpegAudio:
      case Coding::Ac3:
      case Coding::Dts:
        following = FollowingFrames(coding, data, stamped_bytes);
        break;
      case Coding::Lpcm:
        following = FollowingSamples(stamped->lpcm_layout, data.size());
        break;
      case Coding::None:
        break;
    }
    if (!following) continue;
    const Ticks end = Delta(*stamped->pts + *following, start);
    if (end > 0) latest = std::max(latest.value_or(end), end);
  }
  return latest;
}

std::optional<Ticks> EarliestStamp(const Window& window) {
  std::optional<Ticks> earliest;
  for (const Packet& packet : window.packets)
    if (packet.counts && (!earliest || Delta(*packet.pts, *earliest) < 0)) earliest = *packet.pts;
  return earliest;
}

std::optional<int> HeadFrameRate(const Window& window) {
  std::vector<std::uint8_t> video;
  for (const Packet& packet : window.packets)
    if (CodingOf(packet.stream) == Coding::Video)
      video.insert(video.end(), window.bytes.begin() + static_cast<std::ptrdiff_t>(packet.payload_begin),
                   window.bytes.begin() + static_cast<std::ptrdiff_t>(packet.payload_end));
  return FrameRateCode(video);
}

// Media holds a packet or a pack in every few KiB; zero bytes hold no start code at all, and damaged
// bytes seldom one that names a packet.
bool HoldsPacket(const std::vector<std::uint8_t>& block) {
  for (std::size_t at = 0; at + 14 <= block.size(); ++at) {
    if (block[at] != 0 || block[at + 1] != 0 || block[at + 2] != 1) continue;
    if (block[at + 3] == kPackStartCode ? ReadPackHeader(block.data() + at, block.size() - at).length > 0 : block[at + 3] > kPackStartCode)
      return true;
  }
  return false;
}

// Where the media's data ends: before a tail without packets.
std::uint64_t MediaEnd(CountedFile& file) {
  return platform::gst::DataEnd(file.Size(), kProbeBytes,
                                [&](std::uint64_t offset) { return HoldsPacket(file.Read(offset, kProbeBytes)); });
}

REFERENCE_TIME Units(Ticks ticks) { return ticks * 1000 / 9; }

// Without stamps at the end: the bytes the media fills at the rate its pack clock advances over the
// head, or else at the mux rate its pack headers state.
std::optional<Ticks> FromRate(const Window& head, std::uint64_t data_bytes) {
  if (head.first_clock && head.last_clock) {
    const Ticks elapsed = Delta(*head.last_clock, *head.first_clock);
    const std::uint64_t bytes = head.last_pack - *head.first_pack;
    if (elapsed >= kClock / 5 && bytes > 0)
      return static_cast<Ticks>(static_cast<double>(data_bytes) / static_cast<double>(bytes) * elapsed);
  }
  if (head.mux_rate == 0) return std::nullopt;
  return static_cast<Ticks>(static_cast<double>(data_bytes) * kClock / static_cast<double>(head.mux_rate));
}

std::optional<ProgramStreamLength> Measure(const std::string& path) {
  CountedFile file(path);
  if (file.Size() == 0) return std::nullopt;
  Window head = Parse(file.Read(0, kHeadBytes));
  if (!head.first_pack) return std::nullopt;
  MarkConsistent(head);
  std::vector<BytePatch> repairs = RepairedFirstPack(head);
  const std::optional<Ticks> start = EarliestStamp(head);
  const std::uint64_t data_end = MediaEnd(file);
  if (data_end <= *head.first_pack) return std::nullopt;
  const std::uint64_t data_bytes = data_end - *head.first_pack;
  ProgramStreamLength length;
  const auto made = [&](Ticks ticks, bool from_stamps) {
    length.duration = Units(ticks);
    length.from_stamps = from_stamps;
    length.bytes_read = file.BytesRead();
    length.media_bytes = data_end;
    length.repairs = repairs;
    return length;
  };
  if (start) {
    for (const std::size_t window_bytes : {kFirstTailBytes, kLastTailBytes}) {
      const std::uint64_t offset = data_end > window_bytes ? data_end - window_bytes : 0;
      Window tail = Parse(file.Read(offset, static_cast<std::size_t>(data_end - offset)));
      MarkConsistent(tail);
      const std::optional<Ticks> end = LatestEnd(tail, HeadFrameRate(head), *start);
      if (end && IsPlausibleDuration(Units(*end), data_bytes)) return made(*end, true);
      if (offset == 0) break;
    }
  }
  const std::optional<Ticks> estimate = FromRate(head, data_bytes);
  if (estimate && IsPlausibleDuration(Units(*estimate), data_bytes)) return made(*estimate, false);
  return std::nullopt;
}

}  // namespace

std::optional<ProgramStreamLength> MeasureProgramStream(const std::string& path) {
  const std::optional<ProgramStreamLength> length = Measure(path);
  if (!length) {
    vod::diag::Line("length: neither time stamps nor rate give a length of " + path);
    return std::nullopt;
  }
  vod::diag::Line("length: " + std::to_string(length->duration / 10000) + " ms from the " +
                  (length->from_stamps ? "time stamps at both ends" : "rate of its bytes") + ", media in the first " +
                  std::to_string(length->media_bytes) + " bytes, " + std::to_string(length->bytes_read) +
                  " bytes read");
  return length;
}

}  // namespace platform::gst
