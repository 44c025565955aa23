// vodplay on Linux: the engine runs on the installation that libvodengine.so would start.
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "host.h"
#include "paths.h"
#include "keys.h"
#include "library/load_hooks.h"
#include "platform/graph/installation.h"
#include "platform/start/start_installation.h"
#ifdef VOD_HAVE_GSTREAMER
#include "x11_host_window.h"
#endif

extern char** environ;

namespace vodplay {

namespace {

// The installation vodplay started; nullptr when the environment named none.
platform::Installation* installation = nullptr;

// A process outside its terminal's foreground process group (`vodplay FILE &`) may neither read the
// terminal nor change its modes: either stops it (SIGTTIN, SIGTTOU). Such a run plays without keys, and
// takes them up once it is brought to the foreground.
bool InForeground() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground != -1 && foreground == getpgrp();
}

struct Terminal {
  bool raw = false;
  termios saved{};
  // Puts standard input, a terminal, in raw mode for keys, when vodplay is in its foreground; true once
  // it is. Tried before every wait, so a job brought to the foreground takes keys from then on; sent back
  // to the background it stays raw, and the caller asks InForeground before reading.
  bool ReadsKeys() {
    if (raw || !isatty(STDIN_FILENO) || !InForeground() || tcgetattr(STDIN_FILENO, &saved) != 0) return raw;
    termios t = saved;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw = tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
    return raw;
  }
  // Put back only while in the foreground: sent to the background meanwhile, the shell that stopped
  // the job has already taken the terminal back and set its own modes.
  void Leave() {
    if (raw && InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    raw = false;
  }
} terminal;

#ifdef VOD_HAVE_GSTREAMER
// vodplay's own window where the installation shows its picture on a desktop.
std::unique_ptr<x11::HostWindow> desktop_window;
#endif

// What was read but not yet handed on: a read from the terminal or the window can bring several.
std::deque<Input> pending;

void ReadTerminal() {
  char bytes[32];
  const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  if (count <= 0) return;
  for (int key : TerminalKeys(std::string_view(bytes, static_cast<std::size_t>(count))))
    pending.push_back({Input::Kind::Key, key});
}

void ReadWindow() {
#ifdef VOD_HAVE_GSTREAMER
  if (desktop_window) desktop_window->TakeInputs(pending);
#endif
}

int WindowFd() {
#ifdef VOD_HAVE_GSTREAMER
  if (desktop_window) return desktop_window->ConnectionFd();
#endif
  return -1;
}

// The outputs are the installation's environment variables, set before it starts.
void ExportOutputs(const HostSettings& settings) {
  if (settings.headless) ::setenv("VODENGINE_HEADLESS", "1", 1);
  if (!settings.audio_out.empty()) ::setenv("VODENGINE_AUDIO_OUT", settings.audio_out.c_str(), 1);
  if (!settings.picture_out.empty()) {
    ::setenv("VODENGINE_PICTURE_OUT", settings.picture_out.c_str(), 1);
    ::setenv("VODENGINE_CARD_PICTURE_OUT", CardPictureFile(settings.picture_out).c_str(), 1);
  }
  if (settings.with_card) ::setenv("VODENGINE_CARD", "1", 1);
  // A file the user named already wins over standard error.
  if (settings.diagnostics) ::setenv("VODENGINE_LOG", "stderr", 0);
}

}  // namespace

void StartHost(const HostSettings& settings) {
  ExportOutputs(settings);
  installation = platform::StartDefaultInstallation() ? platform::ActiveInstallation() : nullptr;
  if (settings.with_card && installation) installation->AddCard();
  vod::OnLibraryLoad();
  terminal.ReadsKeys();
}

void StopHost() {
  terminal.Leave();
  vod::OnLibraryUnload();
#ifdef VOD_HAVE_GSTREAMER
  desktop_window.reset();
#endif
}

std::vector<DecoderCodings> DecodableCodings() {
  std::vector<DecoderCodings> listed;
  if (!installation) return listed;
  for (const platform::RoleCodings& role : installation->DecoderCodings()) listed.push_back({role.role, role.codings});
  return listed;
}

std::string CodingName(const GUID& subtype) { return installation ? installation->CodingName(subtype) : ""; }

std::vector<DecoderRefusal> TakeDecoderRefusals() {
  std::vector<DecoderRefusal> taken;
  if (!installation) return taken;
  for (platform::DecoderRefusal& r : installation->TakeDecoderRefusals())
    taken.push_back({std::move(r.decoder), std::move(r.kind), std::move(r.coding), std::move(r.media)});
  return taken;
}

std::string InstallationName() { return installation ? installation->Name() : ""; }

std::string InstallationSummary() {
  if (!installation)
    return "installation: none — VODENGINE_INSTALLATION names none of " + std::string(platform::InstallationNames());
  return "installation: " + installation->Summary();
}

std::string AudioOutput() { return installation ? installation->WrittenSound() : ""; }
std::string PictureOutput() { return installation ? installation->WrittenPicture() : ""; }
bool OnDisplay() { return installation && installation->OnDisplay(); }

void* CreateHostWindow(int width, int height, const std::string& title) {
#ifdef VOD_HAVE_GSTREAMER
  if (OnDisplay()) {
    desktop_window = x11::HostWindow::Open(width, height, title);
    return desktop_window ? desktop_window->Handle() : nullptr;
  }
#endif
  return platform::CreateHostWindow(width, height);
}

void ToggleFullScreen() {
#ifdef VOD_HAVE_GSTREAMER
  if (desktop_window) desktop_window->ToggleFullScreen();
#endif
}

Input WaitForInput(int ms) {
  // An installation with a clock of its own moved it; input only ends the wait early.
  if (installation && installation->PassTime(ms)) ms = 0;
  ReadWindow();  // Xlib may hold events already read from the connection
  if (pending.empty()) {
    const bool keys = terminal.ReadsKeys() && InForeground();
    pollfd fds[2] = {{keys ? STDIN_FILENO : -1, POLLIN, 0}, {WindowFd(), POLLIN, 0}};
    if (fds[0].fd < 0 && fds[1].fd < 0) {
      if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return {};
    }
    if (poll(fds, 2, ms) > 0) {
      if (fds[0].revents & POLLIN) ReadTerminal();
      if (fds[1].revents) ReadWindow();
    }
  }
  if (pending.empty()) return {};
  const Input next = pending.front();
  pending.pop_front();
  return next;
}

bool RenderDot(const std::string& dot_file, const std::string& format, const std::string& picture) {
  const std::string type = "-T" + format;
  const char* argv[] = {"dot", type.c_str(), dot_file.c_str(), "-o", picture.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, "dot", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool OutputIsTerminal() { return isatty(STDOUT_FILENO); }

}  // namespace vodplay
