#include "platform/gst/wav_writer.h"

#include <array>
#include <cstring>
#include <limits>

namespace platform::gst {

namespace {

void PutLe(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

WavWriter::~WavWriter() {
  if (file_) std::fclose(file_);
}

void WavWriter::WriteHeader() {
  std::array<std::uint8_t, 44> header{};
  const std::uint32_t block = static_cast<std::uint32_t>(channels_) * 2;
  std::memcpy(&header[0], "RIFF", 4);
  PutLe(&header[4], 36 + data_bytes_, 4);
  std::memcpy(&header[8], "WAVEfmt ", 8);
  PutLe(&header[16], 16, 4);
  PutLe(&header[20], 1, 2);  // PCM
  PutLe(&header[22], static_cast<std::uint32_t>(channels_), 2);
  PutLe(&header[24], static_cast<std::uint32_t>(rate_), 4);
  PutLe(&header[28], static_cast<std::uint32_t>(rate_) * block, 4);
  PutLe(&header[32], block, 2);
  PutLe(&header[34], 16, 2);
  std::memcpy(&header[36], "data", 4);
  PutLe(&header[40], data_bytes_, 4);
  std::fseek(file_, 0, SEEK_SET);
  std::fwrite(header.data(), 1, header.size(), file_);
  std::fseek(file_, 0, SEEK_END);
}

void WavWriter::Write(const void* samples, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  if (failed_) return;
  if (!file_) {
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) {
      failed_ = true;
      return;
    }
    WriteHeader();
  }
  // A WAV file counts its bytes in 32 bits: past that, the rest of the sound is not kept.
  if (bytes > std::numeric_limits<std::uint32_t>::max() - 36 - data_bytes_) return;
  std::fwrite(samples, 1, bytes, file_);
  data_bytes_ += static_cast<std::uint32_t>(bytes);
  WriteHeader();
  std::fflush(file_);
}

}  // namespace platform::gst
