/*
 * Starts vodplay in a child process and collects its exit status and both output streams, and
 * provides the scratch directories and file helpers the tests use around it. The streams go to
 * unlinked temporary files that are read after the child has gone, so a child that prints a lot
 * cannot block on a full pipe while the parent merely waits. The parent polls for the end and
 * kills the child once the time limit has passed.
 */
#include "vodplay/vodplay_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vodplay_test {

namespace fs = std::filesystem;

namespace {

constexpr auto kRunLimit = std::chrono::seconds(60);

// The child's end of a capture: an unlinked temporary file, read once the child is gone.
int CaptureFile() {
  char name[] = "/tmp/vodplay-capture-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("no capture file");
  unlink(name);
  return fd;
}

std::string ReadBack(int fd) {
  std::string text;
  char buffer[4096];
  // The child's writes moved the file offset it shares with this descriptor, so reading has to
  // start again from the beginning.
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

}  // namespace

Finished RunVodplay(const std::vector<std::string>& args, const RunSettings& settings) {
  const int out = CaptureFile();
  const int err = CaptureFile();
  std::vector<std::string> argv_text{VOD_VODPLAY_PATH};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argv_text, which must not grow or change from here until execv.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    for (const std::string& setting : settings.environment) putenv(const_cast<char*>(setting.c_str()));
    // The group is changed first, because after giving up root the process could no longer change
    // it.
    if (settings.as_user != 0 && (setgid(settings.as_user) != 0 || setuid(settings.as_user) != 0)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Finished finished;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A child killed by a signal, here or by its own crash, keeps the default exit_status of -1.
  if (status != -1 && WIFEXITED(status)) finished.exit_status = WEXITSTATUS(status);
  finished.out = ReadBack(out);
  finished.err = ReadBack(err);
  return finished;
}

ScratchDir::ScratchDir() {
  char name[] = "/tmp/vodplay-test-XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("no scratch directory");
  path_ = name;
  // Another user, who some cases run vodplay as, finds its way in.
  fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

ScratchDir::~ScratchDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string MediaFile(const std::string& name) { return std::string(VOD_MEDIA_DIR) + "/" + name; }

}  // namespace vodplay_test
