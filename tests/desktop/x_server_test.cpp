// The tests' own X server ends with the process that started it, also when that process ends without
// stopping it, as a process does that a sanitizer's report or a crash ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x_server.h"

extern char** environ;

namespace desktop_test {
namespace {

// Set in the child's environment: where the child writes the display its server took and the server's
// process.
constexpr const char* kReportVariable = "VOD_XSERVER_REPORT";

// Whether the process runs (an ended one waiting to be reaped does not). The server is followed by its
// process, not by its display, which another test's server may take as soon as it is free.
bool Runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string number, name, state;
  return stat >> number >> name >> state && state != "Z";
}

TEST(XServer, EndsWithAProcessThatEndsWithoutStoppingIt) {
  if (const char* report = std::getenv(kReportVariable)) {
    // The child: starts a server, says which display it took, and ends at once, running no destructor.
    XServer server;
    std::string error;
    const bool started = server.Start(XServer::Monitors::One, error);
    std::ofstream(report) << (started ? server.Display() + " " + std::to_string(server.Pid()) : "error: " + error)
                          << std::flush;
    std::_Exit(0);
  }

  const std::string report =
      (std::filesystem::temp_directory_path() / ("vodengine-xserver-" + std::to_string(::getpid()) + ".txt")).string();
  std::filesystem::remove(report);
  std::vector<std::string> environment = {std::string(kReportVariable) + "=" + report};
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = "--gtest_filter=XServer.EndsWithAProcessThatEndsWithoutStoppingIt";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  std::ifstream in(report);
  const std::string reported((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(report);
  if (reported.rfind("error: ", 0) == 0) GTEST_SKIP() << reported;
  std::istringstream fields(reported);
  std::string display;
  pid_t server = 0;
  ASSERT_TRUE(fields >> display >> server && display.rfind(':', 0) == 0 && server > 0)
      << "the child reported no display and server: '" << reported << "'";

  bool runs = Runs(server);
  for (int tries = 0; runs && tries < 100; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    runs = Runs(server);
  }
  if (runs) ::kill(server, SIGTERM);
  EXPECT_FALSE(runs) << "the server on " << display << " outlived the process that started it";
}

}  // namespace
}  // namespace desktop_test
