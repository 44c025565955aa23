// vodplay on Linux: the engine runs on the installation that libvodengine.so would start.
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "host.h"
#include "paths.h"
#include "library/load_hooks.h"
#include "platform/graph/installation.h"
#include "platform/start/start_installation.h"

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

void* CreateHostWindow(int width, int height) { return platform::CreateHostWindow(width, height); }

int WaitForKey(int ms) {
  // An installation with a clock of its own moved it; a key only ends the wait early.
  if (installation && installation->PassTime(ms)) ms = 0;
  if (!terminal.ReadsKeys() || !InForeground()) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 0;
  }
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  unsigned char c = 0;
  if (poll(&fd, 1, ms) > 0 && read(STDIN_FILENO, &c, 1) == 1) return c;
  return 0;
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
