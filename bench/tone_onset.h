// When a tone begins in sound that arrives piece by piece: the benchmarks' measure of how soon a seek is
// heard. The sound is cut into windows of 10 ms; the tone is there once a window carries more of its
// frequency than of the one before and is not silence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

class ToneOnset {
 public:
  // `from_hz` is what plays before, `to_hz` what is awaited.
  ToneOnset(double from_hz, double to_hz) : from_hz_(from_hz), to_hz_(to_hz) {}

  // Takes interleaved 16-bit samples; true once the awaited tone was heard in them.
  bool Feed(const std::int16_t* samples, std::size_t count, int rate, int channels);
  bool Heard() const { return heard_; }

 private:
  double from_hz_, to_hz_;
  std::vector<double> window_;
  bool heard_ = false;
};

// The sound the installation's capture has written since the last call, from a WAV file that grows.
class CaptureTail {
 public:
  explicit CaptureTail(std::string path) : path_(std::move(path)) {}
  // Starts at what is there now: only what comes after counts.
  void SkipToEnd();
  // What came since, as interleaved 16-bit samples; the format is known once the header is there.
  std::vector<std::int16_t> Next();
  int Rate() const { return rate_; }
  int Channels() const { return channels_; }

 private:
  bool ReadHeader();

  std::string path_;
  std::ifstream file_;
  std::streamoff read_ = 0;  // bytes of sound taken so far
  int rate_ = 0, channels_ = 0;
};

}  // namespace bench
