// vodplay on Linux: the engine runs on the installation that libvodengine.so would start.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "host.h"
#include "library/load_hooks.h"
#include "platform/sim/installation.h"
#include "platform/sim/world.h"

namespace vodplay {

namespace {

std::string installation;

bool simulated() { return installation == "sim"; }

struct Terminal {
  bool raw = false;
  termios saved{};
  void Enter() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios t = saved;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw = tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
  }
  void Leave() {
    if (raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    raw = false;
  }
} terminal;

}  // namespace

void StartHost(const HostSettings& settings) {
  installation = platform::StartDefaultInstallation();
  if (settings.with_card && simulated()) sim::CurrentWorld().InstallCard();
  vod::OnLibraryLoad();
  terminal.Enter();
}

void StopHost() {
  terminal.Leave();
  vod::OnLibraryUnload();
}

std::string InstallationSummary() {
  if (simulated())
    return "installation: simulated — the streams, the filters and the graph are the simulated world's, not the "
           "file's; playback runs on the virtual clock";
  return "installation: " + installation;
}

void* CreateHostWindow(int width, int height) {
  if (simulated()) return sim::CurrentWorld().CreateHostWindow(width, height);
  return nullptr;
}

void PassTime(int ms) {
  if (simulated()) sim::CurrentWorld().AdvanceTime(static_cast<REFERENCE_TIME>(ms) * 10000);
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool OutputIsTerminal() { return isatty(STDOUT_FILENO); }

int PollKey() {
  if (!terminal.raw) return 0;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  unsigned char c = 0;
  if (poll(&fd, 1, 0) > 0 && read(STDIN_FILENO, &c, 1) == 1) return c;
  return 0;
}

}  // namespace vodplay
