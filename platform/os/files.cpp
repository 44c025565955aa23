/*
 * Opens, reads and writes files through POSIX descriptors, and refuses to open anything but
 * regular files. Both ways of opening check the descriptor they got, not just the path, and close
 * it again if it is of the wrong kind. Reading hands the descriptor to a reader object that closes
 * it; writing returns the bare descriptor, which the caller then passes to WriteAt and must close.
 * Reads and writes name their own offset, so the descriptor's file position plays no part.
 */
#include "platform/os/files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>

namespace vod::os::linux_files {

namespace {

// A NUL inside the string would cut the path short in the system calls, and another file than the
// one named would be opened.
bool IsUsablePath(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

class PosixFileReader final : public FileReader {
 public:
  // Takes over the descriptor, which must be open; copying is deleted because two owners would
  // close it twice.
  explicit PosixFileReader(int fd) : fd_(fd) {}
  PosixFileReader(const PosixFileReader&) = delete;
  PosixFileReader& operator=(const PosixFileReader&) = delete;
  ~PosixFileReader() override { ::close(fd_); }

  std::uint64_t Size() override {
    struct stat info {};
    // A size that cannot be found out reads as an empty file.
    if (::fstat(fd_, &info) != 0 || info.st_size < 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
  }

  // Gathers short reads until the buffer is full. A count below the one asked for means the end of
  // the file or an error, which the caller cannot tell apart here.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    if (!buffer || offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
      const std::uint64_t position = offset + done;
      // The offset was in range at the start but may leave it as the read advances; stopping keeps
      // the cast to off_t from turning negative.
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

// An empty answer means a regular file; other answers are worded to serve as the reason in a
// message.
const char* WhatItIs(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// Holds back, for one thread's write, the signals a write raises, and takes back those it raised: the
// host's own handling of them stays as it was.
class QuietWriteSignals {
 public:
  QuietWriteSignals() {
    sigemptyset(&quiet_);
    for (int signal : kSignals) sigaddset(&quiet_, signal);
    pthread_sigmask(SIG_BLOCK, &quiet_, &was_);
    // Noted after the block and before the write, so that the destructor can tell a signal already
    // waiting from one the write raised.
    sigpending(&pending_before_);
  }
  ~QuietWriteSignals() {
    sigset_t pending;
    sigpending(&pending);
    for (int signal : kSignals) {
      // Left alone are signals that are not pending, that were pending before, or that the thread
      // had blocked itself.
      if (!sigismember(&pending, signal) || sigismember(&pending_before_, signal) || sigismember(&was_, signal))
        continue;
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, signal);
      // A zero timeout: the pending signal is taken without waiting for another.
      const timespec now{};
      sigtimedwait(&one, nullptr, &now);
    }
    // Last, since unblocking while a raised signal is still pending would deliver it.
    pthread_sigmask(SIG_SETMASK, &was_, nullptr);
  }
  QuietWriteSignals(const QuietWriteSignals&) = delete;
  QuietWriteSignals& operator=(const QuietWriteSignals&) = delete;

 private:
  // A write past the file size limit raises the first, a write to a pipe without a reader the
  // second; by default either ends the process.
  static constexpr int kSignals[] = {SIGXFSZ, SIGPIPE};
  sigset_t quiet_, was_, pending_before_;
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

std::string WhyNotWritable(const std::string& path) {
  if (!IsUsablePath(path)) return "no usable path";
  struct stat info {};
  // A path that cannot be looked up is not refused here: the file may simply not exist yet, and
  // other troubles show at the open.
  if (::stat(path.c_str(), &info) != 0) return "";
  return WhatItIs(info.st_mode);
}

int CreateForWriting(const std::string& path, std::string* why) {
  // Refused before the open: opening a device may act on it.
  if (std::string refused = WhyNotWritable(path); !refused.empty()) {
    *why = refused;
    return -1;
  }
  // The path may have changed since: the open never waits, and what was opened is checked again.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *why = WhatItIs(info.st_mode);
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Emptied only now, once it is known to be a regular file, which is why the open does not ask
  // for truncation. Non-blocking mode served the open alone and is taken off again.
  if (::ftruncate(fd, 0) != 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *why = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WriteAt(int fd, off_t offset, const void* bytes, std::size_t count, std::size_t* written, std::string* why) {
  // Lives until the return, so that a file grown too large comes back as an error from the write
  // instead of a signal.
  const QuietWriteSignals quiet;
  const auto* data = static_cast<const unsigned char*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put =
        ::pwrite(fd, data + done, std::min<std::size_t>(count - done, SSIZE_MAX), offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      *why = put < 0 ? std::strerror(errno) : "nothing was written";
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  *written = done;
  // On failure the bytes counted in `written` are already in the file; undoing them is up to the
  // caller. A count of zero succeeds without a write.
  return done == count;
}

}  // namespace vod::os::linux_files
