/*
 * Packs numbers and byte strings into one flat message, unpacks them again, and carries whole
 * messages over a socket. Numbers and lengths share one form, eight bytes with the lowest first,
 * both inside a message and in front of a frame. A Writer gathers fields, SendFrame puts the total
 * length before them, ReceiveFrame rebuilds the message, and a Reader takes the fields off its
 * front in the order they were written.
 */
#include "platform/gst/wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::gst::wire {

namespace {

constexpr std::size_t kNumberBytes = 8;

// 258 becomes the bytes 2, 1 and six zeros, whatever the machine's own byte order.
void Append(std::string& message, std::uint64_t value) {
  for (std::size_t i = 0; i < kNumberBytes; ++i) message.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The caller makes sure that at least eight bytes are there; later ones are ignored.
std::uint64_t Decode(std::string_view bytes) {
  std::uint64_t value = 0;
  // Going through an unsigned byte keeps a char above 127 from spreading its sign over the higher
  // bits.
  for (std::size_t i = 0; i < kNumberBytes; ++i) value |= std::uint64_t{static_cast<std::uint8_t>(bytes[i])} << (8 * i);
  return value;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // A send may take only part of the data, hence the loop. With this flag a peer that has gone
    // gives an error instead of raising SIGPIPE.
    const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Waits until `fd` can be read; false when the deadline passed first.
bool Readable(int fd, Deadline deadline) {
  while (true) {
    int wait_ms = -1;
    if (deadline) {
      // Worked out again on each round, so an interrupted poll does not extend the wait. Rounding
      // up makes 0.3 ms left a wait of 1 ms, not a busy loop of zero waits.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait_ms = static_cast<int>(left.count());
    }
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::poll(&watched, 1, wait_ms);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read says what is wrong
  }
}

// The deadline covers the whole read, not each piece. A size of zero is a complete read at once.
Received ReadAll(int fd, char* data, std::size_t size, Deadline deadline) {
  while (size > 0) {
    if (!Readable(fd, deadline)) return Received::TimedOut;
    const ssize_t got = ::read(fd, data, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Received::Closed;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return Received::Frame;
}

}  // namespace

void Writer::Number(std::uint64_t value) { Append(message_, value); }

void Writer::Bytes(std::string_view bytes) {
  Append(message_, bytes.size());
  message_.append(bytes);
}

void Writer::Bytes(const std::vector<std::uint8_t>& bytes) {
  Bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::uint64_t> Reader::Number() {
  // A failure sticks: later reads give nothing even if enough bytes remain.
  if (failed_ || rest_.size() < kNumberBytes) {
    failed_ = true;
    return std::nullopt;
  }
  const std::uint64_t value = Decode(rest_);
  rest_.remove_prefix(kNumberBytes);
  return value;
}

std::optional<std::string> Reader::Bytes() {
  const std::optional<std::uint64_t> size = Number();
  // Compared before anything is copied, so a claimed length can never reach past the message.
  if (!size || *size > rest_.size()) {
    failed_ = true;
    return std::nullopt;
  }
  std::string bytes(rest_.substr(0, *size));
  rest_.remove_prefix(*size);
  return bytes;
}

bool SendFrame(int fd, std::string_view message) {
  std::string length;
  Append(length, message.size());
  return WriteAll(fd, length.data(), length.size()) && WriteAll(fd, message.data(), message.size());
}

Received ReceiveFrame(int fd, std::string& message, std::size_t limit, Deadline deadline) {
  char length[kNumberBytes];
  if (const Received got = ReadAll(fd, length, sizeof length, deadline); got != Received::Frame) return got;
  const std::uint64_t size = Decode(std::string_view(length, sizeof length));
  // Checked before the resize, so that the length a peer announces cannot make this side allocate
  // more than the limit.
  if (size > limit) return Received::Closed;
  message.resize(size);
  return ReadAll(fd, message.data(), message.size(), deadline);
}

}  // namespace platform::gst::wire
