#include "platform/gst/media_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "os/diagnostics.h"
#include "platform/gst/media_control.h"
#include "platform/gst/media_helper.h"
#include "platform/gst/wire.h"

extern char** environ;

namespace platform::gst {

namespace {

constexpr const char* kHelperName = "vodengine-media";
// The most an answer may weigh: a probe's is a few KiB.
constexpr std::size_t kAnswerLimit = 16 * 1024 * 1024;
// How long the helper gets to end once its socket closed, before it is killed.
constexpr int kHelperEndMs = 2000;
// A demultiplexer that plays a film for hours uses minutes of processor time; one that spins on a damaged
// file is still stopped, if late.
constexpr unsigned kSessionCpuSeconds = 6 * 3600;
// How long a helper just started gets to initialise GStreamer before its first media process. Not the
// file's doing, so not charged to the request's bound.
constexpr std::chrono::seconds kHelperStartBound{5};

struct Helper {
  pid_t pid = 0;
  int control = -1;     // the host's end
  int process = -1;     // the helper's pidfd
  bool ready = false;   // it has started a media process
};

Helper& TheHelper() {
  static Helper helper;
  return helper;
}

// Beside the object the engine was linked into (the library, or a program that links it), or in its
// vodengine folder, as the packages install it.
std::optional<std::string> HelperProgram() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&HelperProgram), &info) || !info.dli_fname) return std::nullopt;
  std::error_code error;
  std::filesystem::path object = std::filesystem::canonical(info.dli_fname, error);
  if (error) object = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return std::nullopt;
  for (const std::filesystem::path& candidate :
       {object.parent_path() / kHelperName, object.parent_path() / "vodengine" / kHelperName}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// Whether the helper has ended; one whose end cannot be told (no pidfd) is taken to run, and a request
// finds out otherwise.
bool Ended(const Helper& helper) {
  pollfd ended{helper.process, POLLIN, 0};
  return helper.process >= 0 && ::poll(&ended, 1, 0) > 0;
}

void Close(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

unsigned long EnvironmentNumber(const char* name, unsigned long otherwise) {
  const char* value = std::getenv(name);
  if (!value || !*value) return otherwise;
  char* end = nullptr;
  const unsigned long number = std::strtoul(value, &end, 10);
  return *end == '\0' && number > 0 ? number : otherwise;
}

// The processor time a request may use: twice its wall bound, as a demultiplexer may keep two cores busy,
// and a second more so that the host's bound strikes first.
unsigned CpuSecondsFor(std::chrono::milliseconds bound) {
  return static_cast<unsigned>(std::chrono::ceil<std::chrono::seconds>(bound * 2).count()) + 1;
}

std::string Fault() {
  const char* fault = std::getenv("VODENGINE_MEDIA_FAULT");
  return fault ? fault : "";
}

std::string LogTarget() {
  const char* target = std::getenv("VODENGINE_LOG");
  return target ? target : "";
}

// A media process from the helper, which is started when none runs or when the one there went away.
// `bound` is what the request has left; a helper that has still to initialise gets its own.
std::optional<control::Started> StartMediaProcess(std::chrono::milliseconds bound) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!StartMediaHelper()) return std::nullopt;
    Helper& helper = TheHelper();
    if (::send(helper.control, &control::kStartMediaProcess, 1, MSG_NOSIGNAL) == 1) {
      pollfd answer{helper.control, POLLIN, 0};
      const auto wait = helper.ready ? bound : std::max<std::chrono::milliseconds>(bound, kHelperStartBound);
      if (::poll(&answer, 1, static_cast<int>(std::max<long>(wait.count(), 0))) <= 0) {
        vod::diag::Line("media: the helper did not start a media process in time");
        StopMediaHelper();
        return std::nullopt;
      }
      if (std::optional<control::Started> started = control::ReceiveStarted(helper.control)) {
        helper.ready = true;
        return started;
      }
    }
    vod::diag::Line("media: the helper went away; starting it again");
    StopMediaHelper();
  }
  return std::nullopt;
}

}  // namespace

std::chrono::milliseconds ProbeWallBound() {
  return std::chrono::milliseconds(EnvironmentNumber("VODENGINE_PROBE_LIMIT_MS", kProbeWallBound.count()));
}

bool StartMediaHelper() {
  Helper& helper = TheHelper();
  if (helper.pid > 0 && !Ended(helper)) return true;
  // Gone with the thread that started it, or killed: reaped, and another one started.
  StopMediaHelper();
  const std::optional<std::string> program = HelperProgram();
  if (!program) {
    vod::diag::Line(std::string("media: no ") + kHelperName + " beside the engine: GStreamer reads files in the host");
    return false;
  }
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
  // The helper's end moves to its fixed place, and dup2 leaves the copy open across the exec.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (ends[1] == control::kHelperDescriptor) {
    const int moved = ::fcntl(ends[1], F_DUPFD_CLOEXEC, control::kHelperDescriptor + 1);
    ::close(ends[1]);
    ends[1] = moved;
  }
  posix_spawn_file_actions_adddup2(&actions, ends[1], control::kHelperDescriptor);
  // Whatever the host ignores or blocks, the helper hears of its media processes' ends and of its own.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const std::string host = std::to_string(::getpid());
  char* arguments[] = {const_cast<char*>(kHelperName), const_cast<char*>(host.c_str()), nullptr};
  pid_t pid = 0;
  const int failure = ::posix_spawn(&pid, program->c_str(), &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (failure != 0) {
    ::close(ends[0]);
    vod::diag::Line("media: " + *program + " could not be started: " + std::strerror(failure));
    return false;
  }
  helper = Helper{pid, ends[0], control::OpenProcessDescriptor(pid)};
  return true;
}

void StopMediaHelper() {
  Helper& helper = TheHelper();
  if (helper.pid <= 0) return;
  // Its socket closing tells the helper to kill and reap its media processes and end.
  Close(helper.control);
  pollfd ended{helper.process, POLLIN, 0};
  if (helper.process < 0 || ::poll(&ended, 1, kHelperEndMs) <= 0) ::kill(helper.pid, SIGKILL);
  while (::waitpid(helper.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  Close(helper.process);
  helper.pid = 0;
}

int MediaHelperId() { return TheHelper().pid; }

MediaAnswer RunInMediaProcess(MediaRequest kind, std::string_view request, std::chrono::milliseconds bound,
                              bool stays) {
  if (!StartMediaHelper()) return {MediaAnswer::Outcome::NoProcess, ""};
  const bool helper_ready = TheHelper().ready;
  auto started_at = std::chrono::steady_clock::now();
  std::optional<control::Started> process = StartMediaProcess(bound);
  if (!process) return {MediaAnswer::Outcome::Failed, ""};
  // The bound is the media process's from the moment the helper could make one.
  if (!helper_ready) started_at = std::chrono::steady_clock::now();
  const wire::Deadline deadline = started_at + bound;
  MediaAnswer result{MediaAnswer::Outcome::Failed, ""};
  const MediaEnvelope envelope{
      kind, LogTarget(), Fault(), stays ? kSessionCpuSeconds : CpuSecondsFor(bound), std::string(request), stays};
  const wire::Received received =
      wire::SendFrame(process->channel, Seal(envelope))
          ? wire::ReceiveFrame(process->channel, result.answer, kAnswerLimit, deadline)
          : wire::Received::Closed;
  if (received == wire::Received::Frame) {
    result.outcome = MediaAnswer::Outcome::Answered;
  } else if (received == wire::Received::TimedOut) {
    control::Kill(process->process);
    vod::diag::Line("media: process " + std::to_string(process->pid) + " overran its bound of " +
                    std::to_string(bound.count()) + " ms and was killed");
  } else {
    vod::diag::Line("media: process " + std::to_string(process->pid) + " ended without an answer after " +
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - started_at)
                                       .count()) +
                    " ms");
  }
  if (stays && received == wire::Received::Frame) {
    result.kept = MediaSession{process->pid, process->channel, process->process};
    return result;
  }
  ::close(process->channel);
  ::close(process->process);
  return result;
}

std::optional<MediaSession> StartMediaSession(MediaRequest kind, std::string_view request,
                                              const std::vector<int>& passed, std::chrono::milliseconds bound) {
  if (!StartMediaHelper()) return std::nullopt;
  const auto started_at = std::chrono::steady_clock::now();
  std::optional<control::Started> process = StartMediaProcess(bound);
  if (!process) return std::nullopt;
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_at);
  return ContinueMediaSession({process->pid, process->channel, process->process}, kind, request, passed,
                              std::max(bound - spent, std::chrono::milliseconds(0)));
}

std::optional<MediaSession> ContinueMediaSession(MediaSession session, MediaRequest kind, std::string_view request,
                                                 const std::vector<int>& passed, std::chrono::milliseconds bound) {
  const MediaEnvelope envelope{kind, LogTarget(), Fault(), kSessionCpuSeconds, std::string(request)};
  std::string ready;
  // A handler that could not start answers nothing.
  const bool answered = wire::SendFrame(session.channel, Seal(envelope)) &&
                        control::SendDescriptors(session.channel, passed) &&
                        wire::ReceiveFrame(session.channel, ready, kAnswerLimit,
                                           std::chrono::steady_clock::now() + bound) == wire::Received::Frame &&
                        !ready.empty();
  if (!answered) {
    vod::diag::Line("media: process " + std::to_string(session.pid) + " did not become ready");
    EndMediaSession(session);
    return std::nullopt;
  }
  return session;
}

void EndMediaSession(MediaSession& session) {
  if (session.channel >= 0) ::close(session.channel);
  if (session.process >= 0) {
    control::Kill(session.process);
    ::close(session.process);
  }
  session = MediaSession{};
}

}  // namespace platform::gst
