// vodplay: a host program that drives the engine's exports the way the installation's host does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/engine_state.h"
#include "engine/recipe_dispatch.h"
#include "graph_report.h"
#include "host.h"
#include "vodengine.h"

namespace {

const char* const kUsage =
    "usage: vodplay [options] FILE\n"
    "  --info         open FILE, print what the engine built, close; do not play\n"
    "  --mode N       MPEG output mode handed to OpenFileRm (default 1)\n"
    "  --window WxH   give the engine a host window with that client size\n"
    "  --watch        watch mode on: the picture fills the host window\n"
    "  --volume V     volume 0 to 100 before opening\n"
    "  --track N      audio track, or channel code 0, 1, 2, chosen before playing\n"
    "  --seek MS      seek to MS once playing\n"
    "  --pause MS     pause for one second of play time when the position passes MS\n"
    "  --card         simulated installation: install the decoder card\n"
    "  --quiet        no progress line\n"
    "keys while playing (from a terminal): space pause/resume, s stop, q quit, f/b seek +/-5 s,\n"
    "  +/- volume, 0-9 audio track or channel\n";

struct Options {
  std::string file;
  bool info = false, watch = false, quiet = false;
  int mode = 1, volume = -1, track = -1, seek_ms = -1, pause_ms = -1;
  int window_width = 0, window_height = 0;
  vodplay::HostSettings host;
};

bool ParseInt(const char* text, int& value) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!text[0] || *end) return false;
  value = static_cast<int>(v);
  return true;
}

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next_int = [&](int& v) { return i + 1 < argc && ParseInt(argv[++i], v); };
    if (a == "--info") o.info = true;
    else if (a == "--watch") o.watch = true;
    else if (a == "--quiet") o.quiet = true;
    else if (a == "--card") o.host.with_card = true;
    else if (a == "--mode") { if (!next_int(o.mode)) return false; }
    else if (a == "--volume") { if (!next_int(o.volume)) return false; }
    else if (a == "--track") { if (!next_int(o.track)) return false; }
    else if (a == "--seek") { if (!next_int(o.seek_ms)) return false; }
    else if (a == "--pause") { if (!next_int(o.pause_ms)) return false; }
    else if (a == "--window") {
      if (i + 1 >= argc || std::sscanf(argv[++i], "%dx%d", &o.window_width, &o.window_height) != 2 ||
          o.window_width <= 0 || o.window_height <= 0)
        return false;
    } else if (!a.empty() && a[0] == '-') return false;
    else if (o.file.empty()) o.file = a;
    else return false;
  }
  return !o.file.empty();
}

const char* StateName(int state) {
  static const char* const kNames[] = {"ready", "playing", "paused", "stopped", "finished", "closed"};
  return state >= 0 && state <= 5 ? kNames[state] : "?";
}

const char* KindName(vod::MediaKind kind) {
  static const char* const kNames[] = {"Other", "Vob", "Mpg", "Dat", "Wmv", "Avi", "Wav", "Mp3", "Rm", "Divx", "Mkv"};
  auto k = static_cast<unsigned>(kind);
  return k < 11 ? kNames[k] : "?";
}

std::string Clock(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d.%d", ms / 60000, (ms / 1000) % 60, (ms / 100) % 10);
  return text;
}

void PrintInfo(const Options& o, int result) {
  std::printf("file:         %s\n", o.file.c_str());
  std::printf("driver mode:  %s\n", vod::EngineState.DriverMode == vod::DriverMode::Card ? "card" : "soft");
  std::printf("media kind:   %d (%s)\n", static_cast<int>(vod::EngineState.CurrentKind),
              KindName(vod::EngineState.CurrentKind));
  std::printf("recipe:       %s\n", vod::ChooseRecipe(vod::EngineState.CurrentKind, vod::EngineState.DriverMode, o.mode).name);
  std::printf("result:       %d\n", result);
  std::printf("audio tracks: %d\n", GetAudioTrackRm());
  std::printf("length:       %d ms\n", GetMediaLengthRm());
  std::printf("graph:\n%s", vodplay::GraphReport(vod::EngineState.Graph.Get()).c_str());
}

// Keys act on the engine exactly as a host's buttons would.
bool HandleKey(int key, int& volume) {
  switch (key) {
    case 'q': return false;
    case ' ': GetMediaStateRm() == 2 ? PlayFileRm() : PauseFileRm(); break;
    case 's': StopFileRm(); break;
    case 'f': SetPositionRm(GetPositionRm() + 5000); break;
    case 'b': SetPositionRm(GetPositionRm() > 5000 ? GetPositionRm() - 5000 : 0); break;
    case '+': volume = volume < 100 ? volume + 5 : 100; SetVolumeRm(volume); break;
    case '-': volume = volume > 0 ? volume - 5 : 0; SetVolumeRm(volume); break;
    default:
      if (key >= '0' && key <= '9') SelectAudioChannelRm(key - '0');
  }
  return true;
}

// One progress line: redrawn in place on a terminal, else a new line each second of media time and
// at each change of state.
class Progress {
 public:
  explicit Progress(bool quiet) : quiet_(quiet), terminal_(vodplay::OutputIsTerminal()) {}
  void Show(int state, int position, int volume, bool last = false) {
    if (quiet_ || (!terminal_ && !last && position / 1000 == shown_second_ && state == shown_state_)) return;
    shown_second_ = position / 1000;
    shown_state_ = state;
    std::printf("%s[%-8s] %s / %s  volume %3d  tracks %d%s", terminal_ ? "\r" : "", StateName(state),
                Clock(position).c_str(), Clock(GetMediaLengthRm()).c_str(), volume, GetAudioTrackRm(),
                terminal_ && !last ? " " : "\n");
    std::fflush(stdout);
  }

 private:
  bool quiet_, terminal_;
  int shown_second_ = -1, shown_state_ = -1;
};

int Play(const Options& o) {
  int volume = o.volume >= 0 ? o.volume : 100;
  Progress progress(o.quiet);
  if (o.track >= 0) SelectAudioChannelRm(o.track);
  PlayFileRm();
  bool seeked = false, paused_once = false;
  int pause_left_ms = 0;
  int state = GetMediaStateRm();
  // A stopped graph ends the run unless someone at a terminal starts it again within two seconds.
  for (int idle_ms = 0; state != 4 && idle_ms < 2000;) {
    const int position = GetPositionRm();
    progress.Show(state, position, volume);
    if (!seeked && o.seek_ms >= 0) {
      SetPositionRm(o.seek_ms);
      seeked = true;
    }
    if (!paused_once && o.pause_ms >= 0 && position >= o.pause_ms) {
      PauseFileRm();
      paused_once = true;
      pause_left_ms = 1000;
    } else if (pause_left_ms > 0 && (pause_left_ms -= 100) <= 0) {
      PlayFileRm();
    }
    if (int key = vodplay::PollKey(); key && !HandleKey(key, volume)) break;
    vodplay::PassTime(100);
    state = GetMediaStateRm();
    idle_ms = (state == 1 || state == 2) ? 0 : idle_ms + 100;
  }
  progress.Show(state, GetPositionRm(), volume, true);
  return state == 4 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  vodplay::StartHost(o.host);
  std::printf("%s\n", vodplay::InstallationSummary().c_str());

  const int mode = InitDriverRm();
  if (mode < 0) {
    std::fprintf(stderr, "vodplay: InitDriverRm failed (%d)\n", mode);
    vodplay::StopHost();
    return 1;
  }
  if (o.window_width > 0) {
    void* window = vodplay::CreateHostWindow(o.window_width, o.window_height);
    if (!window) std::fprintf(stderr, "vodplay: no host window could be made; playing without one\n");
    SetVideoHandleRm(window);
  }
  SetVideoWatchRm(o.watch ? 1 : 0);
  if (o.volume >= 0) SetVolumeRm(o.volume);

  const int result = OpenFileRm(o.file.c_str(), o.mode);
  int exit_code = 0;
  if (o.info) {
    PrintInfo(o, result);
    exit_code = result < 0 ? 1 : 0;
  } else if (result < 0) {
    std::fprintf(stderr, "vodplay: OpenFileRm(\"%s\", %d) = %d\n", o.file.c_str(), o.mode, result);
    exit_code = 1;
  } else {
    exit_code = Play(o);
  }
  CloseFileRm();
  FreeDriverRm();
  vodplay::StopHost();
  return exit_code;
}
