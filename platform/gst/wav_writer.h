// Writes 16-bit PCM to a WAV file as it arrives, with a header that is right after every write, so the
// file can be read while playback goes on and survives a process that never says it has finished.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

namespace platform::gst {

inline constexpr std::uint32_t kWaveHeaderBytes = 44;

// The header of a wave file of 16-bit PCM that holds `data_bytes` of samples.
std::array<std::uint8_t, kWaveHeaderBytes> PcmWaveHeader(int rate, int channels, std::uint32_t data_bytes);

class WavWriter {
 public:
  WavWriter(std::string path, int rate, int channels) : path_(std::move(path)), rate_(rate), channels_(channels) {}
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // From the streaming thread. The file is created (emptied) by the first write. A write that fails
  // (the disk is full, the file too large) ends the capture: the file keeps the whole frames written
  // before, its header counts them, and the diagnostic channel says why.
  void Write(const void* samples, std::size_t bytes);

 private:
  bool WriteHeader(std::string* why);
  void Stop(const std::string& why);

  std::string path_;
  int rate_, channels_;
  std::mutex mutex_;
  int fd_ = -1;
  bool stopped_ = false;
  std::uint32_t data_bytes_ = 0;
};

}  // namespace platform::gst
