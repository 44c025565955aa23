/*
 * Turns the bytes of a 16-bit PCM WAV file into one float vector per channel, and measures pitch,
 * level and tone share within a stretch of such samples. Reading goes from the file through the
 * chunk walk, where the format must be known before the samples are decoded. Each measurement
 * first cuts its window out of the samples, and the two that deal in frequency then share one
 * power spectrum. Malformed input throws Error, while a window that holds no sample throws
 * std::invalid_argument. Nothing is kept between calls.
 */
#include "wav_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>

namespace wav {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
// With this tag the real format tag is the first two bytes of the sub-format GUID, at offset 24 of
// the chunk body.
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// The tail every format GUID of the extensible header shares after its two-byte format tag.
constexpr std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr double kLowestFrequency = 20.0;

// Neither this nor Le32 checks bounds, so callers make sure beforehand that the bytes are there.
std::uint16_t Le16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// The array parameter admits only four-character literals; their terminating zero is left out of
// the comparison.
bool HasTag(std::span<const std::uint8_t> bytes, std::size_t at, const char (&tag)[5]) {
  return std::memcmp(bytes.data() + at, tag, 4) == 0;
}

// Bytes outside printable ASCII become '?', so that a binary file's tag can stand in an error
// message.
std::string TagText(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::string text;
  for (std::size_t i = at; i < at + 4; ++i) {
    const auto c = static_cast<char>(bytes[i]);
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

struct Format {
  int channels = 0;
  int sample_rate = 0;
};

// Accepts only what Decode can read. Each length check comes before the reads that depend on it.
Format ParseFormat(std::span<const std::uint8_t> body) {
  if (body.size() < 16) throw Error("fmt chunk of " + std::to_string(body.size()) + " bytes is too short");
  std::uint16_t tag = Le16(body, 0);
  const int channels = Le16(body, 2);
  const std::uint32_t rate = Le32(body, 4);
  const int block_align = Le16(body, 12);
  const int bits = Le16(body, 14);
  if (tag == kFormatExtensible) {
    if (body.size() < 40) throw Error("extensible fmt chunk of " + std::to_string(body.size()) + " bytes is too short");
    if (std::memcmp(body.data() + 26, kGuidTail, sizeof kGuidTail) != 0) {
      throw Error("extensible fmt chunk names an unknown sub-format");
    }
    // The sub-format's tag replaces the outer one, so both kinds of header go through the same
    // checks below.
    tag = Le16(body, 24);
  }
  if (tag != kFormatPcm) {
    std::ostringstream message;
    message << "format tag 0x" << std::hex << tag << " is not PCM";
    throw Error(message.str());
  }
  if (bits != 16) throw Error(std::to_string(bits) + " bits per sample; only 16-bit PCM is read");
  if (channels != 1 && channels != 2) throw Error(std::to_string(channels) + " channels; only 1 or 2 are read");
  // The upper bound also makes the later cast to int lossless.
  if (rate == 0 || rate > 1'000'000) throw Error("sample rate " + std::to_string(rate) + " is not plausible");
  // Decode steps by two bytes per channel, so a stereo file must declare 4 here; any other stride
  // would make it read the wrong bytes.
  if (block_align != channels * 2) {
    throw Error("block align " + std::to_string(block_align) + " does not match " + std::to_string(channels) +
                " 16-bit channels");
  }
  return {channels, static_cast<int>(rate)};
}

Audio Decode(const Format& format, std::span<const std::uint8_t> data) {
  Audio audio;
  audio.sample_rate = format.sample_rate;
  audio.channels = format.channels;
  const std::size_t frame_bytes = 2 * static_cast<std::size_t>(format.channels);
  // A writer caught mid-frame leaves a partial frame at the end; it carries no whole sample pair.
  const std::size_t frames = data.size() / frame_bytes;
  audio.samples.assign(format.channels, std::vector<float>(frames));
  for (std::size_t frame = 0; frame < frames; ++frame) {
    for (int channel = 0; channel < format.channels; ++channel) {
      // Going through int16_t restores the sign: bytes FF FF become -1, not 65535. Dividing by
      // 32768 then maps the range to [-1, 1), with -32768 giving exactly -1.
      const auto value = static_cast<std::int16_t>(Le16(data, frame * frame_bytes + 2 * channel));
      audio.samples[channel][frame] = static_cast<float>(value) / 32768.0f;
    }
  }
  return audio;
}

// The samples of [from, to) seconds, clipped to the signal.
std::span<const float> Window(std::span<const float> samples, int sample_rate, double from_seconds, double to_seconds) {
  if (sample_rate <= 0) throw std::invalid_argument("sample rate must be positive");
  const auto index = [&](double seconds) {
    // Written as a negation so that NaN, like zero and negative times, becomes index 0.
    if (!(seconds > 0.0)) return std::size_t{0};
    const double position = std::round(seconds * sample_rate);
    // The comparison is made in double before the cast, since converting a double too large for
    // size_t is undefined.
    return position >= static_cast<double>(samples.size()) ? samples.size() : static_cast<std::size_t>(position);
  };
  const std::size_t begin = index(from_seconds);
  const std::size_t end = index(to_seconds);
  // Callers divide by the window's length and rely on it being at least 1. At 44100 Hz, 0.5 s to
  // 1.0 s is samples 22050 to 44099; of a signal of 30000 samples, 7950 remain.
  if (end <= begin) {
    std::ostringstream message;
    message << "window [" << from_seconds << " s, " << to_seconds << " s) holds none of the " << samples.size()
            << " samples at " << sample_rate << " Hz";
    throw std::invalid_argument(message.str());
  }
  // A view into the caller's samples, not a copy, so it is valid only as long as they are.
  return samples.subspan(begin, end - begin);
}

// Radix-2 transform in place, without scaling. The length must be a power of two, which
// PowerSpectrum ensures by padding.
void Fft(std::vector<std::complex<double>>& values) {
  const std::size_t n = values.size();
  // Puts the values in bit-reversed order, with j counting from the top bit down: for n = 8, i =
  // 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j keeps a pair from being swapped back.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(values[i], values[j]);
  }
  // Merges transforms of half the length into ones of the full length, doubling until one spans
  // all values.
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(length));
    for (std::size_t start = 0; start < n; start += length) {
      std::complex<double> twiddle = 1.0;
      for (std::size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> even = values[start + k];
        const std::complex<double> odd = values[start + k + length / 2] * twiddle;
        values[start + k] = even + odd;
        values[start + k + length / 2] = even - odd;
        twiddle *= step;
      }
    }
  }
}

struct Spectrum {
  std::vector<double> power;  // bins 0 .. size/2 of the padded transform
  double bin_hz = 0.0;
  // Half the main lobe of the window, in Hz: a steady tone's energy lies within it of its frequency.
  double lobe_hz = 0.0;
  double total = 0.0;
};

// The power spectrum of the Hann-weighted window less its mean (an offset would otherwise spread over
// the low bins of a short window), zero-padded to at least twice its length so that the peak is
// sampled finely enough to interpolate.
Spectrum PowerSpectrum(std::span<const float> window, int sample_rate) {
  // For 441 samples at 44100 Hz the size becomes 1024, the bins lie about 43 Hz apart and lobe_hz
  // is 200.
  std::size_t size = 2;
  while (size < 2 * window.size()) size <<= 1;
  std::vector<std::complex<double>> values(size);
  const double n = static_cast<double>(window.size());
  double mean = 0.0;
  for (const float sample : window) mean += sample;
  mean /= n;
  for (std::size_t i = 0; i < window.size(); ++i) {
    // The half-sample shift keeps the weights symmetric and above zero at both ends.
    const double weight = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i) + 0.5) / n);
    values[i] = weight * (window[i] - mean);
  }
  Fft(values);
  Spectrum spectrum;
  spectrum.bin_hz = static_cast<double>(sample_rate) / static_cast<double>(size);
  spectrum.lobe_hz = 2.0 * sample_rate / n;
  spectrum.power.resize(size / 2 + 1);
  // The input is real, so the upper half of the transform mirrors the lower and is left out. The
  // power is not normalised; only ratios and the place of the peak carry meaning.
  for (std::size_t k = 0; k < spectrum.power.size(); ++k) {
    spectrum.power[k] = std::norm(values[k]);
    spectrum.total += spectrum.power[k];
  }
  return spectrum;
}

}  // namespace

Audio Parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12) throw Error("only " + std::to_string(bytes.size()) + " bytes: no RIFF header");
  if (!HasTag(bytes, 0, "RIFF")) throw Error("not a RIFF file (starts with '" + TagText(bytes, 0) + "')");
  if (!HasTag(bytes, 8, "WAVE")) throw Error("RIFF form '" + TagText(bytes, 8) + "' is not WAVE");
  // The RIFF size is not trusted: a file still being written has 0 there, or a size it never reached.
  bool have_format = false;
  Format format;
  std::size_t at = 12;
  // Fewer than 8 bytes left cannot hold a chunk header and end the walk.
  while (at + 8 <= bytes.size()) {
    const std::uint32_t size = Le32(bytes, at + 4);
    const std::size_t body = at + 8;
    const std::size_t remaining = bytes.size() - body;
    if (HasTag(bytes, at, "data")) {
      if (!have_format) throw Error("data chunk comes before the fmt chunk");
      // A size of 0 or one beyond the file means everything up to the end; chunks after the data
      // are not looked at.
      const std::size_t length = (size == 0 || size > remaining) ? remaining : size;
      return Decode(format, bytes.subspan(body, length));
    }
    // Checked after the data chunk is dealt with, as only that one may claim more than is there.
    if (size > remaining) throw Error("'" + TagText(bytes, at) + "' chunk runs past the end of the file");
    if (HasTag(bytes, at, "fmt ")) {
      format = ParseFormat(bytes.subspan(body, size));
      have_format = true;
    }
    // Chunks start at even distances: a body of 5 bytes is followed by one pad byte that its size
    // does not count.
    at = body + size + (size & 1);
  }
  throw Error(have_format ? "no data chunk" : "no fmt chunk");
}

Audio Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw Error(path + ": cannot open");
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  try {
    return Parse(bytes);
  } catch (const Error& error) {
    // Parse knows no file name, so the path is put in front of its message here.
    throw Error(path + ": " + error.what());
  }
}

// Averages the channels: 0.5 and -0.25 give 0.125, and equal signals in opposite phase cancel out.
std::vector<float> Mix(const Audio& audio) {
  std::vector<float> mix(audio.Frames(), 0.0f);
  for (const auto& channel : audio.samples) {
    for (std::size_t i = 0; i < mix.size(); ++i) mix[i] += channel[i] / static_cast<float>(audio.samples.size());
  }
  return mix;
}

// Returns 0 when the window is silent or too short to have a bin to search.
double DominantFrequency(std::span<const float> samples, int sample_rate, double from_seconds, double to_seconds) {
  const Spectrum spectrum = PowerSpectrum(Window(samples, sample_rate, from_seconds, to_seconds), sample_rate);
  if (spectrum.total == 0.0) return 0.0;
  const std::size_t first =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(kLowestFrequency / spectrum.bin_hz)));
  // Stopping one bin short of the end, and starting at bin 1 or later, gives the peak a neighbour
  // on both sides.
  const std::size_t last = spectrum.power.size() - 2;
  if (first > last) return 0.0;
  const auto peak = std::max_element(spectrum.power.begin() + static_cast<std::ptrdiff_t>(first),
                                     spectrum.power.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  const std::size_t k = static_cast<std::size_t>(peak - spectrum.power.begin());
  // A Hann lobe is close to a Gaussian, so a parabola through the logarithms of the three bins around
  // the peak finds its top between bins.
  const double tiny = spectrum.total * 1e-300;
  const double left = std::log(spectrum.power[k - 1] + tiny);
  const double middle = std::log(spectrum.power[k] + tiny);
  const double right = std::log(spectrum.power[k + 1] + tiny);
  const double curvature = left - 2.0 * middle + right;
  // The top shifts toward the stronger neighbour: logarithms 1, 3, 2 give a curvature of -3 and an
  // offset of about 0.17 bins. Without a downward curve there is no top to find, and the bin
  // itself is used.
  const double offset = curvature < 0.0 ? 0.5 * (left - right) / curvature : 0.0;
  return (static_cast<double>(k) + offset) * spectrum.bin_hz;
}

// Mean power in dB relative to a constant signal of amplitude 1, so a full-scale sine reads about
// -3 dB. Silence gives minus infinity.
double LevelDb(std::span<const float> samples, int sample_rate, double from_seconds, double to_seconds) {
  const auto window = Window(samples, sample_rate, from_seconds, to_seconds);
  double sum = 0.0;
  for (const float sample : window) sum += static_cast<double>(sample) * sample;
  if (sum == 0.0) return -std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(sum / static_cast<double>(window.size()));
}

// The part of the window's power, from 0 to 1, that lies around the frequency; silence gives 0.
double ToneShare(std::span<const float> samples, int sample_rate, double frequency_hz, double from_seconds,
                 double to_seconds, double half_band_hz) {
  const Spectrum spectrum = PowerSpectrum(Window(samples, sample_rate, from_seconds, to_seconds), sample_rate);
  if (spectrum.total == 0.0) return 0.0;
  // A band narrower than the lobe would miss part of even a pure tone, so with a 441-sample window
  // at 44100 Hz a request for 50 Hz is widened to 200.
  const double half_band = std::max(half_band_hz, spectrum.lobe_hz);
  double in_band = 0.0;
  for (std::size_t k = 0; k < spectrum.power.size(); ++k) {
    if (std::abs(static_cast<double>(k) * spectrum.bin_hz - frequency_hz) <= half_band) in_band += spectrum.power[k];
  }
  return in_band / spectrum.total;
}

}  // namespace wav
