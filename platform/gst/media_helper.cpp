#include "platform/gst/media_helper.h"

#include <gst/gst.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "os/diagnostics.h"
#include "platform/gst/media_control.h"
#include "platform/gst/media_sandbox.h"
#include "platform/gst/wire.h"

namespace platform::gst {

namespace {

// A request is a path and a few hundred bytes.
constexpr std::size_t kRequestLimit = 1024 * 1024;
// How long a spare waits for its request before it rehearses: long enough for the request just handed
// to its predecessor, whose processor it would share, short of any host's next file.
constexpr int kRehearsalDelayMs = 100;

std::size_t Threads() {
  std::size_t count = 0;
  std::error_code error;
  for (auto entry = std::filesystem::directory_iterator("/proc/self/task", error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
    ++count;
  return count;
}

// Dies with its parent (the host for the helper, the helper for a media process). False when the parent
// is gone already, before the request took effect.
bool TiedTo(pid_t parent) { return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent; }

// The test-only misbehaviour the host asked for (media_process.h).
void Misbehave(const std::string& fault) {
  if (fault == "hang") {
    while (true) ::pause();
  }
  if (fault == "allocate") {
    constexpr std::size_t kStep = 16 * 1024 * 1024;
    while (true) {
      auto* block = static_cast<char*>(std::malloc(kStep));
      if (!block) std::abort();
      std::memset(block, 1, kStep);
    }
  }
  if (fault == "network") {
    const int internet = ::socket(AF_INET, SOCK_STREAM, 0);
    const int error = errno;
    const int local = ::socket(AF_UNIX, SOCK_STREAM, 0);
    vod::diag::Line(std::string("media: an Internet socket ") +
                    (internet >= 0 ? "was made" : std::string("was refused: ") + std::strerror(error)) +
                    "; a local one " + (local >= 0 ? "was made" : "was refused"));
    if (internet >= 0) ::close(internet);
    if (local >= 0) ::close(local);
  }
}

// The media process: bounded and waiting as a spare until its request comes on `channel`, then one answer,
// and the end.
[[noreturn]] void ServeOne(int channel, void (*rehearse)(), MediaHandler (*handler_for)(MediaRequest)) {
  // Bounded before anything of a file is read; the channel is told of what is missing once it is known.
  std::string missing = EnterSandbox();
  // A request that comes at once, from a host that opens a file as it starts, does not wait for it.
  pollfd request{channel, POLLIN, 0};
  if (::poll(&request, 1, kRehearsalDelayMs) == 0) rehearse();
  ::prctl(PR_SET_NAME, kSpareProcessName);
  std::string message;
  std::optional<MediaEnvelope> envelope;
  if (wire::ReceiveFrame(channel, message, kRequestLimit) == wire::Received::Frame) envelope = Unseal(message);
  MediaHandler handler = envelope ? handler_for(envelope->kind) : nullptr;
  if (!handler) ::_exit(2);
  ::prctl(PR_SET_NAME, kMediaProcessName);
  ::setenv("VODENGINE_LOG", envelope->log_target.c_str(), 1);
  if (const std::string cpu = BoundProcessorTime(envelope->cpu_seconds); !cpu.empty())
    missing += (missing.empty() ? "" : "; ") + cpu;
  if (!missing.empty()) vod::diag::Line("media: the sandbox lacks " + missing);
  Misbehave(envelope->fault);
  bool sent = wire::SendFrame(channel, handler(envelope->request, channel));
  // The one further request: its kind's handler, under the bounds set for the first.
  if (sent && envelope->stays && wire::ReceiveFrame(channel, message, kRequestLimit) == wire::Received::Frame) {
    const std::optional<MediaEnvelope> next = Unseal(message);
    MediaHandler next_handler = next ? handler_for(next->kind) : nullptr;
    if (!next_handler) ::_exit(2);
    sent = wire::SendFrame(channel, next_handler(next->request, channel));
  }
  // Nothing of GStreamer's is torn down: the process ends, and the kernel takes everything back at once.
  ::_exit(sent ? 0 : 3);
}

// Keeps one media process forked ahead of the host's request, so that the fork, the sandbox and the
// process's own start are off the request's path; the next spare is forked once this one is handed over.
class Helper {
 public:
  Helper(int control, void (*rehearse)(), MediaHandler (*handler_for)(MediaRequest))
      : control_(control), rehearse_(rehearse), handler_for_(handler_for) {}

  // Until the host closes its end.
  void Serve() {
    spare_ = Fork();
    while (true) {
      std::vector<pollfd> watched{{control_, POLLIN, 0}};
      for (const auto& [process, pid] : children_) watched.push_back({process, POLLIN, 0});
      if (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (std::size_t i = 1; i < watched.size(); ++i)
        if (watched[i].revents) Reap(watched[i].fd);
      if (!watched[0].revents) continue;
      char asked = 0;
      const ssize_t got = ::recv(control_, &asked, 1, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      if (asked != control::kStartMediaProcess) continue;
      // A spare killed from outside is replaced here, on the request's path.
      if (!spare_) spare_ = Fork();
      const std::optional<control::Started> handed = std::exchange(spare_, std::nullopt);
      const bool answered = control::SendStarted(control_, handed);
      // The host has its own copy of the channel now; the helper keeps the process's descriptor to reap it.
      if (handed) ::close(handed->channel);
      if (!answered) break;
      spare_ = Fork();
    }
    if (spare_) ::close(spare_->channel);
    for (const auto& [process, pid] : children_) control::Kill(process);
    while (!children_.empty()) Reap(children_.begin()->first);
  }

 private:
  std::optional<control::Started> Fork() {
    if (Threads() != 1) {
      vod::diag::Line("media: the helper has " + std::to_string(Threads()) + " threads and forks no media process");
      return std::nullopt;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
    const pid_t helper = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!TiedTo(helper)) ::_exit(1);
      ::close(control_);
      ::close(ends[0]);
      for (const auto& [process, id] : children_) ::close(process);
      ServeOne(ends[1], rehearse_, handler_for_);
    }
    ::close(ends[1]);
    const int process = pid > 0 ? control::OpenProcessDescriptor(pid) : -1;
    if (process < 0) {
      ::close(ends[0]);
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
      return std::nullopt;
    }
    children_[process] = pid;
    const control::Started started{pid, ends[0], process};
    return started;
  }

  // After the answer went to the host, the helper's copies are not needed.
  void Reap(int process) {
    const auto child = children_.find(process);
    if (child == children_.end()) return;
    while (::waitpid(child->second, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (spare_ && spare_->process == process) {
      ::close(spare_->channel);
      spare_.reset();
    }
    ::close(process);
    children_.erase(child);
  }

  int control_;
  void (*rehearse_)();
  MediaHandler (*handler_for_)(MediaRequest);
  std::map<int, pid_t> children_;          // by pidfd
  std::optional<control::Started> spare_;  // forked, bounded, waiting for a request
};

}  // namespace

std::string Seal(const MediaEnvelope& envelope) {
  wire::Writer writer;
  writer.Number(static_cast<std::uint64_t>(envelope.kind));
  writer.Bytes(envelope.log_target);
  writer.Bytes(envelope.fault);
  writer.Number(envelope.cpu_seconds);
  writer.Bytes(envelope.request);
  writer.Number(envelope.stays);
  return writer.Message();
}

std::optional<MediaEnvelope> Unseal(std::string_view message) {
  wire::Reader reader(message);
  const std::optional<std::uint64_t> kind = reader.Number();
  std::optional<std::string> log_target = reader.Bytes(), fault = reader.Bytes();
  const std::optional<std::uint64_t> cpu_seconds = reader.Number();
  std::optional<std::string> request = reader.Bytes();
  const std::optional<std::uint64_t> stays = reader.Number();
  if (!reader.Done()) return std::nullopt;
  return MediaEnvelope{static_cast<MediaRequest>(*kind), std::move(*log_target), std::move(*fault),
                       static_cast<unsigned>(*cpu_seconds), std::move(*request), *stays != 0};
}

int RunMediaHelper(int argc, char** argv, MediaReadiness readiness, MediaHandler (*handler_for)(MediaRequest)) {
  if (argc != 2) return 2;
  if (!TiedTo(static_cast<pid_t>(std::atol(argv[1])))) return 1;
  // Nothing the host had open but the control socket and the standard streams.
  ::syscall(SYS_close_range, control::kHelperDescriptor + 1, ~0u, 0);
  gst_init(nullptr, nullptr);
  // What every media process needs is made ready once, here, so that each fork has it.
  readiness.prepare();
  Helper(control::kHelperDescriptor, readiness.rehearse, handler_for).Serve();
  // As a media process does, it leaves GStreamer as it is.
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace platform::gst
