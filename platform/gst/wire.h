// The bytes the host and its media processes exchange: fields appended one after the other, each read
// back in the same order. What a media process answers may come from a process that a hostile file took
// over, so reading never trusts a length: a field that runs past the end fails the whole message.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gst::wire {

class Writer {
 public:
  void Number(std::uint64_t value);
  void Bytes(std::string_view bytes);  // its length, then the bytes
  void Bytes(const std::vector<std::uint8_t>& bytes);
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

class Reader {
 public:
  explicit Reader(std::string_view message) : rest_(message) {}
  // Nothing once any read ran past the end of the message.
  std::optional<std::uint64_t> Number();
  std::optional<std::string> Bytes();
  // Whether every field was read and nothing is left over.
  bool Done() const { return !failed_ && rest_.empty(); }

 private:
  std::string_view rest_;
  bool failed_ = false;
};

using Deadline = std::optional<std::chrono::steady_clock::time_point>;  // nothing: wait as long as it takes

enum class Received { Frame, Closed, TimedOut };

// Whole frames on a stream socket: a length, then that many bytes. A peer that went away, broke off a
// frame or sent one larger than `limit` counts as closed.
bool SendFrame(int fd, std::string_view message);
Received ReceiveFrame(int fd, std::string& message, std::size_t limit, Deadline deadline = std::nullopt);

}  // namespace platform::gst::wire
