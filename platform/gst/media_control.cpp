/*
 * Moves open descriptors between processes as SCM_RIGHTS control data beside a small payload: a
 * process id for a started media process, a single marker byte for a plain list. Each sender has a
 * receiver that checks both payload and descriptor count, and closes what it collected when they
 * disagree, so a caller gets a whole set or none. Senders keep their own descriptors open; closing
 * them stays with the caller. The last two functions make and use pidfds through raw system calls.
 */
#include "platform/gst/media_control.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::gst::control {

namespace {

constexpr int kPassed = 2;  // the channel and the pidfd

}  // namespace

bool SendStarted(int control, const std::optional<Started>& started) {
  // Without a process, -1 goes out with no control data, which ReceiveStarted turns into an empty
  // result.
  std::int32_t pid = started ? started->pid : -1;
  iovec data{&pid, sizeof pid};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int) * kPassed)] = {};
  if (started) {
    message.msg_control = room;
    message.msg_controllen = sizeof room;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int) * kPassed);
    // The receiver tells the two apart by position alone, so this order must match the one
    // ReceiveStarted reads.
    const int passed[kPassed] = {started->channel, started->process};
    std::memcpy(CMSG_DATA(rights), passed, sizeof passed);
  }
  while (true) {
    // With MSG_NOSIGNAL a peer that has gone makes this return false instead of raising SIGPIPE.
    const ssize_t sent = ::sendmsg(control, &message, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    return sent == static_cast<ssize_t>(sizeof pid);
  }
}

std::optional<Started> ReceiveStarted(int control) {
  std::int32_t pid = -1;
  iovec data{&pid, sizeof pid};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int) * kPassed)] = {};
  message.msg_control = room;
  message.msg_controllen = sizeof room;
  ssize_t got;
  // Close-on-exec is set as the descriptors arrive, leaving no moment in which another thread's
  // exec could inherit them.
  do got = ::recvmsg(control, &message, MSG_CMSG_CLOEXEC);
  while (got < 0 && errno == EINTR);
  int passed[kPassed] = {-1, -1};
  for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
    if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_RIGHTS &&
        part->cmsg_len == CMSG_LEN(sizeof(int) * kPassed))
      std::memcpy(passed, CMSG_DATA(part), sizeof passed);
  }
  // A closed peer (0 bytes), a failed receive and the sender's -1 all end here.
  if (got != static_cast<ssize_t>(sizeof pid) || pid <= 0 || passed[0] < 0 || passed[1] < 0) {
    for (const int fd : passed)
      if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  return Started{pid, passed[0], passed[1]};
}

bool SendDescriptors(int channel, const std::vector<int>& passed) {
  // A stream socket carries control data only beside at least one byte of ordinary data.
  char mark = 'D';
  iovec data{&mark, 1};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  std::vector<char> room(CMSG_SPACE(sizeof(int) * passed.size()));
  if (!passed.empty()) {
    message.msg_control = room.data();
    message.msg_controllen = room.size();
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int) * passed.size());
    std::memcpy(CMSG_DATA(rights), passed.data(), sizeof(int) * passed.size());
  }
  while (true) {
    const ssize_t sent = ::sendmsg(channel, &message, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    return sent == 1;
  }
}

// With a count of 0, success and failure both return an empty vector.
std::vector<int> ReceiveDescriptors(int channel, std::size_t count) {
  char mark = 0;
  iovec data{&mark, 1};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  std::vector<char> room(CMSG_SPACE(sizeof(int) * count));
  message.msg_control = room.data();
  message.msg_controllen = room.size();
  ssize_t got;
  do got = ::recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
  while (got < 0 && errno == EINTR);
  std::vector<int> passed;
  for (cmsghdr* part = got == 1 ? CMSG_FIRSTHDR(&message) : nullptr; part; part = CMSG_NXTHDR(&message, part)) {
    if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS) continue;
    // The length includes the header: with a 16-byte one, 24 gives (24 - 16) / 4 = 2 descriptors.
    const std::size_t carried = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    const auto* fds = reinterpret_cast<const int*>(CMSG_DATA(part));
    passed.insert(passed.end(), fds, fds + carried);
  }
  if (passed.size() != count || mark != 'D') {
    for (const int fd : passed) ::close(fd);
    passed.clear();
  }
  return passed;
}

int OpenProcessDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// True means the signal was delivered, not that the process has been reaped.
bool Kill(int process) { return ::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0) == 0; }

}  // namespace platform::gst::control
