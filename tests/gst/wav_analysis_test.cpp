// The sound checks the playback tests rely on, proved on signals whose answers are known exactly.
#include "wav_analysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Signal = std::vector<float>;

// The length is seconds times rate, rounded to the nearest sample: 0.1 s at 44100 Hz gives 4410
// samples. The default phase keeps the first sample off zero, and a second phase lets two tones
// start out of step.
Signal Sine(double hz, int rate, double seconds, double amplitude = 0.5, double phase = 0.3) {
  Signal signal(static_cast<std::size_t>(std::lround(seconds * rate)));
  for (std::size_t i = 0; i < signal.size(); ++i) {
    signal[i] =
        static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate + phase));
  }
  return signal;
}

// The result keeps the length of `a`: a longer `b` is cut off, and past the end of a shorter one
// `a` stays as it was. Nothing is clipped, so callers pick amplitudes whose sum stays in range.
Signal Sum(Signal a, const Signal& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] += b[i];
  return a;
}

// Joins without a fade, so `b` starts exactly at a.size() / rate seconds. The window tests rely on
// that boundary.
Signal Then(Signal a, const Signal& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// --- WAV bytes from explicit fields ---------------------------------------------------------------

void Put16(Bytes& bytes, std::uint32_t value) {
  // Low byte first, as WAV stores its numbers: 0x1234 becomes 34 12. The casts drop everything
  // above bit 15, so a larger value is cut without notice.
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The low half goes first, and Put16 orders the bytes within each half: 0x12345678 becomes 78 56
// 34 12.
void Put32(Bytes& bytes, std::uint32_t value) {
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}

// Writes the characters alone, with no length or terminator, so a tag must be exactly four
// characters long; that is why "fmt " carries its trailing space.
void PutTag(Bytes& bytes, const std::string& tag) { bytes.insert(bytes.end(), tag.begin(), tag.end()); }

// A chunk with its declared size (the body's unless given) and the pad byte an odd body needs.
Bytes Chunk(const std::string& tag, const Bytes& body, std::optional<std::uint32_t> size = std::nullopt) {
  Bytes chunk;
  PutTag(chunk, tag);
  // The size counts the body only, not the eight bytes of tag and size, nor the pad. An override
  // changes this field alone and the whole body still follows, which is how the tests build
  // unfinished or overlong chunks.
  Put32(chunk, size.value_or(static_cast<std::uint32_t>(body.size())));
  chunk.insert(chunk.end(), body.begin(), body.end());
  // The real body length decides the padding, not the declared size: a body of 3 bytes declares 3
  // but takes up 4, which puts the next chunk on an even offset.
  if (body.size() % 2 == 1) chunk.push_back(0);
  return chunk;
}

// The size field covers the form tag and the chunks but not the eight bytes before them, so a file
// with no chunks declares 4. As in Chunk, an override leaves the content untouched.
Bytes Riff(const std::string& form, const std::vector<Bytes>& chunks,
           std::optional<std::uint32_t> size = std::nullopt) {
  Bytes body;
  PutTag(body, form);
  for (const auto& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
  Bytes file;
  PutTag(file, "RIFF");
  Put32(file, size.value_or(static_cast<std::uint32_t>(body.size())));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// The defaults describe valid 16-bit mono PCM, so each test names only the fields it changes.
// Designated initialisers must follow the order of declaration here, so reordering the fields
// breaks the callers.
struct Format {
  std::uint16_t tag = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 8000;
  std::uint16_t bits = 16;
  std::optional<std::uint16_t> block_align = std::nullopt;
};

Bytes FmtChunk(const Format& format) {
  // Two channels of 16 bits give 2 * 16 / 8 = 4 bytes per frame. An override also feeds the byte
  // rate below, so those two fields still agree with each other and only the frame size is wrong.
  const std::uint16_t block_align = format.block_align.value_or(format.channels * format.bits / 8);
  Bytes body;
  Put16(body, format.tag);
  Put16(body, format.channels);
  Put32(body, format.rate);
  Put32(body, format.rate * block_align);
  Put16(body, block_align);
  Put16(body, format.bits);
  return Chunk("fmt ", body);
}

// The extensible form of the header, naming `sub_format` in its GUID.
Bytes ExtensibleFmtChunk(std::uint16_t channels, std::uint32_t rate, std::uint16_t sub_format) {
  Bytes body;
  Put16(body, 0xFFFE);
  Put16(body, channels);
  Put32(body, rate);
  // Two bytes per sample are fixed here, matching the 16 bits written below: stereo at 8000 Hz
  // gives 32000 bytes per second.
  Put32(body, rate * channels * 2);
  Put16(body, channels * 2);
  Put16(body, 16);
  // Counts the bytes after this field: 2 for the valid bits, 4 for the mask and 16 for the GUID.
  // The whole body comes to 40 bytes.
  Put16(body, 22);                     // extension size
  Put16(body, 16);                     // valid bits
  // One bit per speaker: 3 is front left plus front right, 4 is front centre alone.
  Put32(body, channels == 2 ? 3 : 4);  // speaker mask
  // The format code forms the first two bytes of the GUID and the fourteen below complete its
  // sixteen, so a reader has to check both parts.
  Put16(body, sub_format);
  const Bytes guid_tail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  body.insert(body.end(), guid_tail.begin(), guid_tail.end());
  return Chunk("fmt ", body);
}

Bytes Pcm(const std::vector<std::int16_t>& interleaved) {
  Bytes bytes;
  // The cast keeps the two's-complement bits, so -1 is stored as FF FF.
  for (const std::int16_t sample : interleaved) Put16(bytes, static_cast<std::uint16_t>(sample));
  return bytes;
}

// The length of `left` drives the loop, so `right` must be at least as long.
std::vector<std::int16_t> Interleave(const Signal& left, const Signal& right) {
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i < left.size(); ++i) {
    // Scaling by 32767 rather than 32768 keeps a sample of 1.0 inside the 16-bit range. A sample
    // of 0.5 gives 16383.5, which lround takes away from zero to 16384.
    samples.push_back(static_cast<std::int16_t>(std::lround(left[i] * 32767.0)));
    samples.push_back(static_cast<std::int16_t>(std::lround(right[i] * 32767.0)));
  }
  return samples;
}

// The parser's complaint about `bytes`, or a note that it had none.
std::string ParseError(const Bytes& bytes) {
  // Only wav::Error is turned into text; any other exception escapes and fails the test. The
  // closing note contains none of the complaints looked for, so input that parses by mistake fails
  // too.
  try {
    wav::Parse(bytes);
  } catch (const wav::Error& error) {
    return error.what();
  }
  return "(parsed without error)";
}

// Owns a file on disk for as long as the object lives. The clock reading in the name keeps one
// instance's file apart from another's.
class TempFile {
 public:
  explicit TempFile(const Bytes& bytes)
      : path_(std::filesystem::temp_directory_path() /
              ("wav_analysis_test_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
               ".wav")) {
    // The stream is local to the constructor, so it is flushed and closed before a caller can ask
    // for the path.
    std::ofstream file(path_, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() { std::filesystem::remove(path_); }
  // A copy would hold the same path, and whichever object died first would delete the file the
  // other still needs.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// --- dominant frequency ---------------------------------------------------------------------------

TEST(DominantFrequency, FindsAPureToneAcrossTheRangeOfRatesAndWindows) {
  // A window of 0.1 s gives plain Fourier bins 10 Hz apart, so 123.4 Hz falls between the bins at
  // 120 and 130. The half-hertz tolerance below therefore demands an estimate finer than the
  // nearest bin.
  const struct {
    double hz;
    int rate;
    double seconds;
    double amplitude;
  } cases[] = {
      {100.0, 8000, 1.0, 0.5},    {440.0, 44100, 0.1, 0.5},  {997.3, 48000, 0.5, 0.5},  {1320.0, 48000, 3.0, 0.5},
      {2500.0, 22050, 0.25, 0.9}, {4999.0, 11025, 0.2, 0.5}, {5000.0, 44100, 2.0, 0.5}, {123.4, 32000, 0.1, 0.01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.rate << " Hz over " << c.seconds << " s");
    const Signal tone = Sine(c.hz, c.rate, c.seconds, c.amplitude);
    EXPECT_NEAR(wav::DominantFrequency(tone, c.rate), c.hz, 0.5);
  }
}

TEST(DominantFrequency, PicksTheLouderOfTwoTonesThroughNoise) {
  constexpr int kRate = 48000;
  // A fixed seed makes the noise the same on every run, so a failure can be repeated.
  std::mt19937 generator(7);
  std::uniform_real_distribution<float> uniform(-0.1f, 0.1f);
  Signal noise(kRate);
  for (auto& sample : noise) sample = uniform(generator);

  // The two signals swap the amplitudes and keep the frequencies, so an answer that always favours
  // the lower or the higher tone fails one of them. The peak is at most 0.4 + 0.2 + 0.1 = 0.7.
  const Signal loud_high = Sum(Sum(Sine(880, kRate, 1.0, 0.4), Sine(440, kRate, 1.0, 0.2)), noise);
  const Signal loud_low = Sum(Sum(Sine(880, kRate, 1.0, 0.2), Sine(440, kRate, 1.0, 0.4)), noise);
  EXPECT_NEAR(wav::DominantFrequency(loud_high, kRate), 880.0, 1.0);
  EXPECT_NEAR(wav::DominantFrequency(loud_low, kRate), 440.0, 1.0);
}

TEST(DominantFrequency, MeasuresOnlyTheWindowAsked) {
  // An uncommon rate, so a window computed at some fixed rate lands in the wrong half.
  constexpr int kRate = 32000;
  // The tones meet at sample 32000, which is 1.0 s. The window from 1.9 to 5.0 runs past the end
  // at 2.0 s and must be clipped to its last 0.1 s, or 3200 samples.
  const Signal signal = Then(Sine(440, kRate, 1.0), Sine(1000, kRate, 1.0));
  const struct {
    double from, to, hz;
  } cases[] = {
      {0.0, 1.0, 440.0}, {0.2, 0.8, 440.0}, {1.0, 2.0, 1000.0}, {1.5, wav::kToEnd, 1000.0}, {1.9, 5.0, 1000.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.from << ", " << c.to << ")");
    EXPECT_NEAR(wav::DominantFrequency(signal, kRate, c.from, c.to), c.hz, 0.5);
  }
}

TEST(DominantFrequency, LooksPastAnOffsetAndRumbleAndCallsSilenceZero) {
  constexpr int kRate = 16000;
  // A window short enough that an offset left in would spread far above 20 Hz.
  Signal offset_tone = Sine(300, kRate, 0.05, 0.05);
  // The offset is six times the tone's amplitude, so it would win if it were counted. The window
  // holds 800 samples, which puts plain Fourier bins 20 Hz apart.
  for (auto& sample : offset_tone) sample += 0.3f;
  EXPECT_NEAR(wav::DominantFrequency(offset_tone, kRate), 300.0, 0.5);
  // The 8 Hz rumble is twelve times as strong as the tone and loses only because it lies below the
  // 20 Hz floor.
  const Signal rumble_tone = Sum(Sine(8, kRate, 2.0, 0.6), Sine(300, kRate, 2.0, 0.05));
  EXPECT_NEAR(wav::DominantFrequency(rumble_tone, kRate), 300.0, 0.5);
  // Compared exactly, because 0 is the agreed answer for silence and not a measured frequency.
  EXPECT_EQ(wav::DominantFrequency(Signal(kRate, 0.0f), kRate), 0.0);
}

// --- level ----------------------------------------------------------------------------------------

TEST(LevelDb, ReferencesFullScale) {
  constexpr int kRate = 44100;
  Signal square(kRate);
  // Fifty samples up and fifty down. Each sample squared is 1, so the RMS is 1 and the level 0 dB
  // whatever the period.
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 50) % 2 == 0 ? 1.0f : -1.0f;
  EXPECT_NEAR(wav::LevelDb(square, kRate), 0.0, 0.01);
  EXPECT_NEAR(wav::LevelDb(Sine(1000, kRate, 1.0, 1.0), kRate), -3.01, 0.01);
  EXPECT_EQ(wav::LevelDb(Signal(kRate, 0.0f), kRate), -std::numeric_limits<double>::infinity());
}

TEST(LevelDb, HalfTheAmplitudeIsSixDecibelsDown) {
  constexpr int kRate = 22050;
  const double full = wav::LevelDb(Sine(440, kRate, 1.0, 0.8), kRate);
  const double half = wav::LevelDb(Sine(440, kRate, 1.0, 0.4), kRate);
  // Halving the amplitude gives 20·log10(0.5) = -6.02, whatever the starting level.
  EXPECT_NEAR(half - full, -6.02, 0.01);
}

TEST(LevelDb, TellsAThreeDecibelStepBetweenWindows) {
  constexpr int kRate = 48000;
  // Turns -3 dB into an amplitude factor of about 0.708, which halves the power almost exactly.
  const double step_down = std::pow(10.0, -3.0 / 20.0);
  const Signal signal = Then(Sine(440, kRate, 1.0, 0.5), Sine(440, kRate, 1.0, 0.5 * step_down));
  const double before = wav::LevelDb(signal, kRate, 0.0, 1.0);
  const double after = wav::LevelDb(signal, kRate, 1.0, 2.0);
  // Half of each tone: the mean power is (1 + 0.501) / 2 = 0.75 of the louder one, about 1.25 dB
  // below `before` and 1.75 dB above `after`. Both one-decibel margins below therefore hold only
  // if the window really straddles the step.
  const double across = wav::LevelDb(signal, kRate, 0.5, 1.5);
  EXPECT_NEAR(before - after, 3.0, 0.05);
  EXPECT_LT(across, before - 1.0);
  EXPECT_GT(across, after + 1.0);
}

// --- a tone's share -------------------------------------------------------------------------------

TEST(ToneShare, TellsWhichTonesArePresent) {
  constexpr int kRate = 44100;
  const Signal pure = Sine(440, kRate, 1.0);
  const Signal pair = Sum(Sine(440, kRate, 1.0, 0.3), Sine(880, kRate, 1.0, 0.3, 1.1));
  const Signal silence(kRate, 0.0f);
  const struct {
    const char* what;
    // A reference, so the signals must outlive the table. Both bounds are inclusive, and the
    // silence row, with 0 for each, demands exactly zero where a plain ratio of energies would be
    // 0 / 0.
    const Signal& signal;
    double hz;
    double low, high;
  } cases[] = {
      {"pure tone at its frequency", pure, 440, 0.99, 1.0},
      {"pure tone an octave up", pure, 880, 0.0, 0.01},
      {"pure tone 30 Hz off", pure, 470, 0.0, 0.01},
      {"pair, lower tone", pair, 440, 0.48, 0.52},
      {"pair, upper tone", pair, 880, 0.48, 0.52},
      {"pair, a tone it lacks", pair, 1000, 0.0, 0.01},
      {"silence", silence, 440, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The half band stays at its default of 10 Hz, so asking at 470 covers 460 to 480 and must
    // miss the tone at 440.
    const double share = wav::ToneShare(c.signal, kRate, c.hz);
    EXPECT_GE(share, c.low);
    EXPECT_LE(share, c.high);
  }
}

TEST(ToneShare, WidensToTheBandAskedAndToTheResolution) {
  constexpr int kRate = 44100;
  const Signal tone = Sine(470, kRate, 1.0);
  // The tone at 470 lies outside 430 to 450 but inside the 400 to 480 of the next line, so only
  // the width of the band changes the answer.
  EXPECT_LT(wav::ToneShare(tone, kRate, 440, 0.0, wav::kToEnd, 10.0), 0.01);
  EXPECT_GT(wav::ToneShare(tone, kRate, 440, 0.0, wav::kToEnd, 40.0), 0.99);
  // 20 ms resolve no better than 100 Hz, so a 10 Hz band would miss most of a pure tone.
  EXPECT_GT(wav::ToneShare(Sine(440, kRate, 0.02), kRate, 440), 0.99);
}

// --- windows --------------------------------------------------------------------------------------

TEST(AnalysisWindow, ThrowsWhenNoSampleIsLeft) {
  constexpr int kRate = 8000;
  const Signal tone = Sine(440, kRate, 1.0);
  // In order: past the end, empty, reversed, and wholly before the start. The last must not be
  // clipped into a window at time zero.
  const struct { double from, to; } cases[] = {{1.5, 2.0}, {0.5, 0.5}, {0.7, 0.2}, {-2.0, -1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.from << ", " << c.to << ")");
    EXPECT_THROW(wav::DominantFrequency(tone, kRate, c.from, c.to), std::invalid_argument);
    EXPECT_THROW(wav::LevelDb(tone, kRate, c.from, c.to), std::invalid_argument);
    EXPECT_THROW(wav::ToneShare(tone, kRate, 440, c.from, c.to), std::invalid_argument);
  }
  // With a rate of zero, seconds cannot be turned into sample positions, so this is refused as
  // well.
  EXPECT_THROW(wav::LevelDb(tone, 0), std::invalid_argument);
}

// --- reading --------------------------------------------------------------------------------------

TEST(WavParse, DecodesSixteenBitSamplesExactly) {
  const auto audio =
      wav::Parse(Riff("WAVE", {FmtChunk({.rate = 12345}), Chunk("data", Pcm({0, 16384, -16384, 32767, -32768, 1}))}));
  EXPECT_EQ(audio.sample_rate, 12345);
  ASSERT_EQ(audio.channels, 1);
  // An assertion that ends the test, because the next line indexes the first channel.
  ASSERT_EQ(audio.samples.size(), 1u);
  // Samples are divided by 32768, so -32768 reaches -1 and 32767 stays just below 1. A float holds
  // each of these quotients exactly, which allows comparison without a tolerance.
  EXPECT_EQ(audio.samples[0], (Signal{0.0f, 0.5f, -0.5f, 32767.0f / 32768.0f, -1.0f, 1.0f / 32768.0f}));
  EXPECT_DOUBLE_EQ(audio.Seconds(), 6.0 / 12345.0);
}

TEST(WavParse, SplitsStereoIntoLeftAndRight) {
  const auto audio =
      wav::Parse(Riff("WAVE", {FmtChunk({.channels = 2}), Chunk("data", Pcm({100, -1, 200, -2, 300, -3}))}));
  ASSERT_EQ(audio.channels, 2);
  ASSERT_EQ(audio.samples.size(), 2u);
  EXPECT_EQ(audio.samples[0], (Signal{100 / 32768.0f, 200 / 32768.0f, 300 / 32768.0f}));
  EXPECT_EQ(audio.samples[1], (Signal{-1 / 32768.0f, -2 / 32768.0f, -3 / 32768.0f}));
  // The average is taken in floating point and not rounded back to 16 bits: (100 - 1) / 2 = 49.5,
  // and 49.5 / 32768 equals 99 / 65536.
  EXPECT_EQ(wav::Mix(audio), (Signal{99 / 65536.0f, 198 / 65536.0f, 297 / 65536.0f}));
}

TEST(WavParse, TakesTheDataToTheEndWhenTheHeaderSizesAreUnfinished) {
  const Bytes samples = Pcm({1, 2, 3, 4, 5, 6});
  const struct {
    const char* what;
    // No value means the true size is written, while 0 is written as a literal zero.
    std::optional<std::uint32_t> riff_size, data_size;
    Bytes tail;
  } cases[] = {
      {"both sizes zero", 0, 0, {}},
      {"both sizes at their maximum", 0xFFFFFFFF, 0xFFFFFFFF, {}},
      {"data size zero", std::nullopt, 0, {}},
      {"data size past the end", 0, 1'000'000, {}},
      {"a partial frame at the end", 0, 0, {7, 0, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = Riff("WAVE", {FmtChunk({.channels = 2}), Chunk("data", samples, c.data_size)}, c.riff_size);
    // The tail goes in after the sizes are fixed. Its three bytes fall short of a four-byte stereo
    // frame, so they must be dropped and the expected samples stay the same in every case.
    file.insert(file.end(), c.tail.begin(), c.tail.end());
    const auto audio = wav::Parse(file);
    ASSERT_EQ(audio.samples.size(), 2u);
    EXPECT_EQ(audio.samples[0], (Signal{1 / 32768.0f, 3 / 32768.0f, 5 / 32768.0f}));
    EXPECT_EQ(audio.samples[1], (Signal{2 / 32768.0f, 4 / 32768.0f, 6 / 32768.0f}));
  }
}

TEST(WavParse, StopsAtAFinishedDataSize) {
  // If the declared size of 4 were ignored, the LIST header and body would be read as 18 more
  // bytes of sound, giving 11 frames instead of 2.
  const Bytes file = Riff("WAVE", {FmtChunk({}), Chunk("data", Pcm({1, 2})), Chunk("LIST", Bytes(10, 0x55))});
  EXPECT_EQ(wav::Parse(file).Frames(), 2u);
}

TEST(WavParse, SkipsOtherChunksAndReadsTheExtensibleHeader) {
  // Three bytes of body bring a pad byte. A reader that stepped over the declared size alone would
  // look for the next tag one byte too early.
  const Bytes odd_chunk = Chunk("junk", {1, 2, 3});
  const Bytes data = Chunk("data", Pcm({10, 20, 30, 40}));
  const struct {
    const char* what;
    Bytes file;
    int channels;
  } cases[] = {
      {"odd-sized chunks around fmt", Riff("WAVE", {odd_chunk, FmtChunk({.channels = 2}), odd_chunk, data}), 2},
      {"extensible header, PCM", Riff("WAVE", {ExtensibleFmtChunk(1, 8000, 1), data}), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto audio = wav::Parse(c.file);
    EXPECT_EQ(audio.channels, c.channels);
    EXPECT_EQ(audio.sample_rate, 8000);
    // The same four samples make two stereo frames or four mono ones.
    EXPECT_EQ(audio.Frames(), 4u / c.channels);
    EXPECT_EQ(audio.samples[0][0], 10 / 32768.0f);
  }
}

TEST(WavParse, RejectsWhatItCannotRead) {
  const Bytes data = Chunk("data", Pcm({1, 2, 3, 4}));
  Bytes rifx = Riff("WAVE", {FmtChunk({}), data});
  // Changes the fourth letter alone, so the tag is the only ground for refusing the file.
  rifx[3] = 'X';
  Bytes unknown_guid = ExtensibleFmtChunk(1, 8000, 1);
  // The format code in the GUID still says PCM, so only a check of the remaining bytes can reject
  // this header.
  unknown_guid.back() ^= 0xFF;
  Bytes short_fmt = FmtChunk({});
  // Keeps the eight-byte chunk header and 14 bytes of body, cutting off the bits-per-sample field.
  // The size byte is lowered to match, so the chunk is well formed but too short.
  short_fmt.resize(8 + 14);
  short_fmt[4] = 14;
  // Most rows spoil one thing in an otherwise valid file. The last shows that a chunk other than
  // data may not claim more bytes than the file holds, although an overlong data size is accepted
  // as unfinished.
  const struct {
    const char* what;
    Bytes file;
    const char* complaint;
  } cases[] = {
      {"empty", {}, "no RIFF header"},
      {"big-endian form", rifx, "not a RIFF file"},
      {"another RIFF form", Riff("AVI ", {FmtChunk({}), data}), "is not WAVE"},
      {"float samples", Riff("WAVE", {FmtChunk({.tag = 3, .bits = 32}), data}), "not PCM"},
      {"extensible, float", Riff("WAVE", {ExtensibleFmtChunk(2, 8000, 3), data}), "not PCM"},
      {"extensible, unknown GUID", Riff("WAVE", {unknown_guid, data}), "unknown sub-format"},
      {"8-bit", Riff("WAVE", {FmtChunk({.bits = 8}), data}), "only 16-bit"},
      {"24-bit", Riff("WAVE", {FmtChunk({.bits = 24}), data}), "only 16-bit"},
      {"three channels", Riff("WAVE", {FmtChunk({.channels = 3}), data}), "only 1 or 2"},
      {"block align wrong", Riff("WAVE", {FmtChunk({.channels = 2, .block_align = 2}), data}), "block align"},
      {"zero rate", Riff("WAVE", {FmtChunk({.rate = 0}), data}), "sample rate"},
      {"fmt too short", Riff("WAVE", {short_fmt, data}), "too short"},
      {"data before fmt", Riff("WAVE", {data, FmtChunk({})}), "before the fmt chunk"},
      {"no data", Riff("WAVE", {FmtChunk({})}), "no data chunk"},
      {"no chunks", Riff("WAVE", {}), "no fmt chunk"},
      {"chunk past the end", Riff("WAVE", {Chunk("LIST", {1, 2}, 500), FmtChunk({}), data}), "runs past the end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string complaint = ParseError(c.file);
    EXPECT_NE(complaint.find(c.complaint), std::string::npos) << complaint;
  }
}

TEST(WavRead, ReadsAStereoFileStillBeingWritten) {
  constexpr int kRate = 22050;
  const Signal left = Sine(440, kRate, 0.5);
  const Signal right = Sine(1000, kRate, 0.5, 0.5, 2.0);
  // Both the RIFF and the data size are 0, so the reader must take the length from the file
  // itself: 11025 frames for half a second.
  const TempFile file(
      Riff("WAVE", {FmtChunk({.channels = 2, .rate = kRate}), Chunk("data", Pcm(Interleave(left, right)), 0)}, 0));

  const auto audio = wav::Read(file.Path());
  ASSERT_EQ(audio.channels, 2);
  EXPECT_EQ(audio.sample_rate, kRate);
  EXPECT_EQ(audio.Frames(), left.size());
  EXPECT_NEAR(wav::DominantFrequency(audio.samples[0], kRate), 440.0, 0.5);
  EXPECT_NEAR(wav::DominantFrequency(audio.samples[1], kRate), 1000.0, 0.5);
  EXPECT_GT(wav::ToneShare(audio.samples[0], kRate, 440), 0.99);
  EXPECT_GT(wav::ToneShare(audio.samples[1], kRate, 1000), 0.99);
  // Averaging halves both tones alike, so each keeps half of the mix's energy.
  const Signal mix = wav::Mix(audio);
  EXPECT_NEAR(wav::ToneShare(mix, kRate, 440), 0.5, 0.02);
  EXPECT_NEAR(wav::ToneShare(mix, kRate, 1000), 0.5, 0.02);
}

TEST(WavRead, NamesTheFileInItsErrors) {
  // Thirteen bytes are more than the twelve of a RIFF header with its form tag, so the complaint
  // concerns the tag and not a missing header.
  const TempFile text(Bytes{'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
  const std::string missing = text.Path() + ".missing";
  const struct {
    std::string path;
    const char* complaint;
  } cases[] = {{missing, "cannot open"}, {text.Path(), "not a RIFF file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      wav::Read(c.path);
      // Reached only when nothing was thrown. It records the failure and lets the loop go on to
      // the next case.
      ADD_FAILURE() << "read without error";
    } catch (const wav::Error& error) {
      const std::string message = error.what();
      // Searching backwards from position 0 can match only at the very start, so the message must
      // begin with the path.
      EXPECT_EQ(message.rfind(c.path + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.complaint), std::string::npos) << message;
    }
  }
}

}  // namespace
