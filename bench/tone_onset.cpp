/*
 * Turns the growth of a WAV file into whole frames of samples, and tests such samples for one tone
 * taking over from another. CaptureTail keeps a byte position between calls, ToneOnset an
 * unfinished window, so sound may arrive in pieces of any size. Rate and channel count stay 0
 * until the header is read, and Feed ignores samples that come with such a format.
 */
#include "tone_onset.h"

#include <cmath>
#include <filesystem>

namespace bench {

namespace {

constexpr std::streamoff kWaveHeader = 44;  // the capture writes the plain header
constexpr double kSilence = 1e-4;            // mean power of a window below this is silence

// The power of one frequency in `window` (Goertzel), normalised to the window's length.
double PowerAt(const std::vector<double>& window, double hz, int rate) {
  const double coefficient = 2 * std::cos(2 * M_PI * hz / rate);
  double s1 = 0, s2 = 0;
  for (const double x : window) {
    const double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double n = static_cast<double>(window.size());
  // A sine of amplitude A that fits the window in whole cycles gives A²/4, so kSilence corresponds
  // to an amplitude of 0.02 of full scale.
  return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / (n * n);
}

}  // namespace

bool ToneOnset::Feed(const std::int16_t* samples, std::size_t count, int rate, int channels) {
  if (heard_ || rate <= 0 || channels <= 0) return heard_;
  const std::size_t window = static_cast<std::size_t>(rate / 100);
  for (std::size_t i = 0; i + static_cast<std::size_t>(channels) <= count; i += static_cast<std::size_t>(channels)) {
    double mix = 0;
    for (int c = 0; c < channels; ++c) mix += samples[i + static_cast<std::size_t>(c)] / 32768.0;
    window_.push_back(mix / channels);
    // An incomplete window stays for the next call; at 48000 Hz it takes 480 frames.
    if (window_.size() < window) continue;
    const double to = PowerAt(window_, to_hz_, rate), from = PowerAt(window_, from_hz_, rate);
    window_.clear();
    if (to > kSilence && to > 4 * from) return heard_ = true;
  }
  return false;
}

bool CaptureTail::ReadHeader() {
  std::error_code error;
  // On failure file_size returns the largest value, which passes the comparison, so error is
  // tested as well.
  if (std::filesystem::file_size(path_, error) < static_cast<std::uintmax_t>(kWaveHeader) || error) return false;
  file_.open(path_, std::ios::binary);
  unsigned char header[kWaveHeader];
  if (!file_.read(reinterpret_cast<char*>(header), kWaveHeader)) {
    // Closed again so that the next call retries the header.
    file_.close();
    return false;
  }
  channels_ = header[22] | header[23] << 8;
  // Little-endian: bytes 80 BB 00 00 give 48000.
  rate_ = header[24] | header[25] << 8 | header[26] << 16 | header[27] << 24;
  return true;
}

void CaptureTail::SkipToEnd() {
  if (!file_.is_open() && !ReadHeader()) return;
  std::error_code error;
  const auto size = static_cast<std::streamoff>(std::filesystem::file_size(path_, error));
  const std::streamoff frame = 2 * channels_;
  // Rounded down to a whole frame to keep the channels aligned: 1006 bytes of stereo sound give
  // 1004.
  if (!error && size > kWaveHeader && frame > 0) read_ = (size - kWaveHeader) / frame * frame;
}

std::vector<std::int16_t> CaptureTail::Next() {
  if (!file_.is_open() && !ReadHeader()) return {};
  std::error_code error;
  const auto size = static_cast<std::streamoff>(std::filesystem::file_size(path_, error));
  const std::streamoff frame = 2 * channels_;
  if (error || frame <= 0 || size - kWaveHeader <= read_) return {};
  const std::streamoff whole = (size - kWaveHeader - read_) / frame * frame;
  std::vector<std::int16_t> samples(static_cast<std::size_t>(whole / 2));
  // A short read leaves the stream failed, and seekg would then do nothing.
  file_.clear();
  file_.seekg(kWaveHeader + read_);
  file_.read(reinterpret_cast<char*>(samples.data()), whole);
  samples.resize(static_cast<std::size_t>(file_.gcount() / 2));
  read_ += file_.gcount();
  return samples;
}

}  // namespace bench
