#include "platform/gst/media_sandbox.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace platform::gst {

namespace {

#if defined(__x86_64__)
#define VOD_NETWORK_FILTER 1
constexpr unsigned kOurArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
#define VOD_NETWORK_FILTER 1
constexpr unsigned kOurArchitecture = AUDIT_ARCH_AARCH64;
#endif

std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

#ifdef VOD_NETWORK_FILTER
// The filter: only sockets of the local family may be made; io_uring, which could make others without
// asking, is not there; calls of another architecture's numbering end the process.
std::string RefuseNetwork() {
  constexpr unsigned kArchOffset = offsetof(seccomp_data, arch);
  constexpr unsigned kNumberOffset = offsetof(seccomp_data, nr);
  constexpr unsigned kFamilyOffset = offsetof(seccomp_data, args);  // the low half of the first argument
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArchOffset),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kOurArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kNumberOffset),
#if defined(__x86_64__)
      // The x32 numbering shares the architecture's tag.
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
#endif
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFamilyOffset),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT),
  };
  const sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  // Without it an unprivileged process may not install a filter; it also keeps set-user-id programs inert.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return Failed("no new privileges");
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) != 0) return Failed("network filter");
  return "";
}
#endif

}  // namespace

std::string EnterSandbox() {
  std::string missing;
  const auto note = [&missing](const std::string& failure) {
    if (failure.empty()) return;
    missing += (missing.empty() ? "" : "; ") + failure;
  };
  if (kMediaMemoryBounded) {
    // Each thread would have a heap of its own, each reserving 64 MiB of address space: a media process
    // that decodes runs some thirty threads, and the bound counts what is reserved, not what is used.
    mallopt(M_ARENA_MAX, kMediaHeaps);
    const rlimit memory{kMediaMemoryBytes, kMediaMemoryBytes};
    if (setrlimit(RLIMIT_AS, &memory) != 0) note(Failed("memory bound"));
  }
  // A crash is an answer, not something to keep.
  const rlimit no_core{0, 0};
  if (setrlimit(RLIMIT_CORE, &no_core) != 0) note(Failed("core bound"));
#ifdef VOD_NETWORK_FILTER
  note(RefuseNetwork());
#else
  note("network filter: not written for this architecture");
#endif
  return missing;
}

std::string BoundProcessorTime(unsigned cpu_seconds) {
  // The soft bound stops the process with SIGXCPU; the hard one, a second later, with SIGKILL. The time a
  // spare spent waiting counts too, but it is a fork's worth.
  const rlimit cpu{cpu_seconds, cpu_seconds + 1};
  return setrlimit(RLIMIT_CPU, &cpu) == 0 ? "" : Failed("processor time bound");
}

}  // namespace platform::gst
