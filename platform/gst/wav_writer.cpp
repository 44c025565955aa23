#include "platform/gst/wav_writer.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <limits>

#include "os/diagnostics.h"
#include "platform/os/files.h"

namespace platform::gst {

namespace {

void PutLe(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::array<std::uint8_t, kWaveHeaderBytes> PcmWaveHeader(int rate, int channels, std::uint32_t data_bytes) {
  std::array<std::uint8_t, kWaveHeaderBytes> header{};
  const std::uint32_t block = static_cast<std::uint32_t>(channels) * 2;
  std::memcpy(&header[0], "RIFF", 4);
  PutLe(&header[4], kWaveHeaderBytes - 8 + data_bytes, 4);
  std::memcpy(&header[8], "WAVEfmt ", 8);
  PutLe(&header[16], 16, 4);
  PutLe(&header[20], 1, 2);  // PCM
  PutLe(&header[22], static_cast<std::uint32_t>(channels), 2);
  PutLe(&header[24], static_cast<std::uint32_t>(rate), 4);
  PutLe(&header[28], static_cast<std::uint32_t>(rate) * block, 4);
  PutLe(&header[32], block, 2);
  PutLe(&header[34], 16, 2);
  std::memcpy(&header[36], "data", 4);
  PutLe(&header[40], data_bytes, 4);
  return header;
}

WavWriter::~WavWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool WavWriter::WriteHeader(std::string* why) {
  const std::array<std::uint8_t, kWaveHeaderBytes> header = PcmWaveHeader(rate_, channels_, data_bytes_);
  std::size_t written = 0;
  return vod::os::linux_files::WriteAt(fd_, 0, header.data(), header.size(), &written, why);
}

// The bytes of a failed write that did land are cut off, so that the file ends on the last whole write
// its header counts. A file that cannot even hold its header is no capture and goes.
void WavWriter::Stop(const std::string& why) {
  stopped_ = true;
  std::string header_failure;
  const bool kept = ::ftruncate(fd_, kWaveHeaderBytes + data_bytes_) == 0 && WriteHeader(&header_failure);
  ::close(fd_);
  fd_ = -1;
  if (!kept) ::unlink(path_.c_str());
  vod::diag::Line("sound capture: " + path_ + " stopped after " + std::to_string(data_bytes_) +
                  " bytes of sound: " + why + (kept ? "" : "; the file was removed"));
}

void WavWriter::Write(const void* samples, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  std::string why;
  if (fd_ < 0) {
    fd_ = vod::os::linux_files::CreateForWriting(path_, &why);
    if (fd_ < 0) {
      stopped_ = true;
      vod::diag::Line("sound capture: cannot write " + path_ + ": " + why);
      return;
    }
    if (!WriteHeader(&why)) return Stop(why);
  }
  // A WAV file counts its bytes in 32 bits: past that, the rest of the sound is not kept.
  if (bytes > std::numeric_limits<std::uint32_t>::max() - kWaveHeaderBytes - data_bytes_) return;
  std::size_t written = 0;
  if (!vod::os::linux_files::WriteAt(fd_, kWaveHeaderBytes + data_bytes_, samples, bytes, &written, &why)) return Stop(why);
  data_bytes_ += static_cast<std::uint32_t>(bytes);
  if (!WriteHeader(&why)) return Stop(why);
}

}  // namespace platform::gst
