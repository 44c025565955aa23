// What a test needs to judge captured sound: a reader for 16-bit PCM WAV files, even ones still being
// written, and measures of one channel over a time window (dominant frequency, level, a tone's share).
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace wav {

// A file that is not 16-bit PCM WAV, or cannot be read; the message says which.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Audio {
  int sample_rate = 0;
  int channels = 0;
  // One vector per channel, each sample in [-1, 1).
  std::vector<std::vector<float>> samples;

  std::size_t Frames() const { return samples.empty() ? 0 : samples.front().size(); }
  double Seconds() const { return sample_rate > 0 ? static_cast<double>(Frames()) / sample_rate : 0.0; }
};

// 16-bit little-endian PCM, 1 or 2 channels, any rate. A RIFF or data size of 0, or one past the end of
// the file, is what a writer leaves before it finishes: the data then runs to the end of the file.
Audio Parse(std::span<const std::uint8_t> bytes);
Audio Read(const std::string& path);

// The average of all channels.
std::vector<float> Mix(const Audio& audio);

// Every measure below looks at [from_seconds, to_seconds) of `samples`, clipped to the signal, and
// throws std::invalid_argument when nothing of the window is left.
inline constexpr double kToEnd = std::numeric_limits<double>::infinity();

// The strongest frequency above 20 Hz, in Hz, within a fraction of a hertz for a steady tone over a
// window of 0.1 s or more; a constant offset is ignored; 0 for silence.
double DominantFrequency(std::span<const float> samples, int sample_rate, double from_seconds = 0.0,
                         double to_seconds = kToEnd);

// 20·log10 of the RMS: a full-scale square wave is 0 dB, a full-scale sine -3.01 dB, silence -infinity.
double LevelDb(std::span<const float> samples, int sample_rate, double from_seconds = 0.0, double to_seconds = kToEnd);

// The fraction, 0 to 1, of the window's energy (less any constant offset) that lies within `half_band_hz` of
// `frequency_hz` (never narrower than the analysis resolution): about 1 for that pure tone, 0.5 for each of two equally
// loud tones, about 0 for a tone elsewhere or for silence.
double ToneShare(std::span<const float> samples, int sample_rate, double frequency_hz, double from_seconds = 0.0,
                 double to_seconds = kToEnd, double half_band_hz = 10.0);

}  // namespace wav
