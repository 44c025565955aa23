// How the host and its media helper talk: a datagram socket, on which the host asks for a media process
// and the helper answers with the new process's id, the host's end of its channel and a descriptor of the
// process (a pidfd, by which the host can kill it without racing a reused id and hear of its end).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstddef>
#include <optional>
#include <vector>

namespace platform::gst::control {

// Where the helper finds its end of the control socket.
inline constexpr int kHelperDescriptor = 3;
// The host's one request: start a media process.
inline constexpr char kStartMediaProcess = 'S';

struct Started {
  pid_t pid;
  int channel;  // the host's end of the process's channel
  int process;  // its pidfd
};

// The helper's answer; `started` empty says that no process could be made.
bool SendStarted(int control, const std::optional<Started>& started);
// Nothing when the helper went away or could not start a process.
std::optional<Started> ReceiveStarted(int control);

// Descriptors handed over a channel, with one byte beside them.
bool SendDescriptors(int channel, const std::vector<int>& passed);
std::vector<int> ReceiveDescriptors(int channel, std::size_t count);  // empty when not all came

int OpenProcessDescriptor(pid_t pid);  // -1 where the kernel has no pidfds
bool Kill(int process);

}  // namespace platform::gst::control
