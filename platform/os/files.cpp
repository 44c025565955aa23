#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>

namespace vod::os::linux_files {

namespace {

bool IsUsablePath(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

class PosixFileReader final : public FileReader {
 public:
  explicit PosixFileReader(int fd) : fd_(fd) {}
  PosixFileReader(const PosixFileReader&) = delete;
  PosixFileReader& operator=(const PosixFileReader&) = delete;
  ~PosixFileReader() override { ::close(fd_); }

  std::uint64_t Size() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || info.st_size < 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
  }

  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    if (!buffer || offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
      const std::uint64_t position = offset + done;
      if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
      const std::size_t wanted = std::min<std::size_t>(count - done, SSIZE_MAX);
      const ssize_t got = ::pread(fd_, bytes + done, wanted, static_cast<off_t>(position));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

 private:
  int fd_;
};

}  // namespace

bool IsRegularFile(const std::string& path) {
  if (!IsUsablePath(path)) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::unique_ptr<FileReader> OpenForReading(const std::string& path) {
  if (!IsUsablePath(path)) return nullptr;
  // Non-blocking, so that a named pipe in place of a media file cannot stall the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFileReader>(fd);
}

}  // namespace vod::os::linux_files
