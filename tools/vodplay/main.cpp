// vodplay: a host program that drives the engine's exports the way the installation's host does.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include "engine/engine_state.h"
#include "engine/recipe_dispatch.h"
#include "api_names.h"
#include "deployment_check.h"
#include "graph_report.h"
#include "host.h"
#include "keys.h"
#include "options.h"
#include "result_codes.h"
#include "vodengine.h"

namespace {

using vod::EngineState;
using vodplay::Options;

constexpr int kPollMs = 100;
constexpr int kIdleLimitMs = 2000;  // a graph neither playing nor paused this long ends the run
constexpr int kScriptedPauseMs = 1000;
constexpr int kDesktopWindowWidth = 640, kDesktopWindowHeight = 480;

// --- Interruption: the handler only records the signal; the play loop and Run act on it ---------------

volatile std::sig_atomic_t interrupt_signal = 0;

bool Interrupted() { return interrupt_signal != 0; }

#ifdef _WIN32
// Ctrl-C and Ctrl-Break reach a console program as control events, on a thread of their own.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interrupt_signal = SIGINT;
  return TRUE;
}

void CatchInterrupts() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }
#else
void OnSignal(int signal_number) { interrupt_signal = signal_number; }

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART, so a wait in progress ends at once; a second signal, should closing hang, ends
  // vodplay the ordinary way.
  action.sa_flags = SA_RESETHAND;
  for (int signal_number : {SIGINT, SIGTERM}) sigaction(signal_number, &action, nullptr);
}
#endif

// --- Words for the engine's numbers -------------------------------------------------------------------

std::string Text(std::string_view view) { return std::string(view); }

const char* KindName(vod::MediaKind kind) { return vodplay::KindName(static_cast<int>(kind)); }

std::string Clock(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d.%d", ms / 60000, (ms / 1000) % 60, (ms / 100) % 10);
  return text;
}

// With two or more tracks SelectAudioChannelRm's number is a track, counted from 0 by the engine and
// from 1 by people; otherwise it is a channel code.
std::string AudioChoice(std::int32_t track_count, std::int32_t channel) {
  if (track_count >= 2) return "track " + std::to_string(channel + 1) + "/" + std::to_string(track_count);
  return "channel " + std::to_string(channel) + " (" +
         vodplay::NameOf(vodplay::kChannelNames, channel, "not a channel code") + ")";
}

std::string CurrentAudioChoice() { return AudioChoice(EngineState.AudioTrackCount, EngineState.AudioChannel); }

// The recipe OpenFileRm ran; none ran when it answered VOD_NO_SUCH_FILE before detecting anything.
std::string RecipeThatRan(std::int32_t result, std::int32_t mpeg_mode) {
  if (result == VOD_NO_SUCH_FILE) return "none";
  return vod::ChooseRecipe(EngineState.CurrentKind, EngineState.DriverMode, mpeg_mode).name;
}

std::string OpenResultText(std::string_view recipe, std::int32_t result) {
  return "OpenFileRm = " + std::to_string(result) + " (" + Text(vodplay::OpenFileMeaning(recipe, result)) + ")";
}

// --- Messages ------------------------------------------------------------------------------------------

void Say(std::FILE* to, const std::string& line) {
  std::fflush(stdout);
  std::fprintf(to, "%s\n", line.c_str());
  std::fflush(to);
}

void Note(const std::string& line) { Say(stderr, "vodplay: note: " + line); }

void Complain(const std::string& line) { Say(stderr, "vodplay: " + line); }

// Where the lines about the set-up go: with --json, standard output carries the one object only.
std::FILE* Chatter(const Options& o) { return o.json ? stderr : stdout; }

void ReportDriver(const Options& o, std::int32_t driver) {
  const std::string line =
      "InitDriverRm = " + std::to_string(driver) + " (" + Text(vodplay::InitDriverMeaning(driver)) + ")";
  if (driver < 0) Complain(line);
  else Say(Chatter(o), line);
}

// Options the engine takes without acting on them in this set-up: say so, so that nobody reads an
// effect into them.
void NoteIdleOptions(const Options& o) {
  if (o.mode && EngineState.DriverMode == vod::DriverMode::Soft)
    Note("--mode " + std::to_string(*o.mode) +
         ": soft mode ignores the MPEG output mode in choosing the recipe; OpenFileRm still receives it, and "
         "modes 3 and 4 put an MPEG program stream's graph on the system clock");
  if (o.window_width > 0 && !o.watch)
    Note("--window without --watch: watch mode is off, so no video window is built in the host window");
  if (o.watch && o.window_width == 0)
    Note("--watch without --window: there is no host window, so no video window is built in one");
}

// What --info prints, as one object; the field names are documented in the README and do not change.
void PrintJson(const Options& o, std::int32_t result, const std::string& recipe, bool detected,
               const vodplay::GraphModel& graph) {
  using vodplay::JsonString;
  std::printf("{\"file\": %s, \"driver_mode\": %s, ", JsonString(o.file).c_str(),
              JsonString(EngineState.DriverMode == vod::DriverMode::Card ? "card" : "soft").c_str());
  if (detected)
    std::printf("\"kind\": %d, \"kind_name\": %s, ", static_cast<int>(EngineState.CurrentKind),
                JsonString(vod::KindName(EngineState.CurrentKind)).c_str());
  else
    std::printf("\"kind\": null, \"kind_name\": null, ");
  std::printf("\"recipe\": %s, \"result\": %d, \"meaning\": %s, \"tracks\": %d, \"length_ms\": %d, ",
              JsonString(recipe).c_str(), result, JsonString(Text(vodplay::OpenFileMeaning(recipe, result))).c_str(),
              GetAudioTrackRm(), GetMediaLengthRm());
  std::printf("%s}\n", vodplay::GraphJsonMembers(graph).c_str());
}

// The graph as DOT, and rendered beside it when asked and Graphviz is there.
void WriteDot(const Options& o, const vodplay::GraphModel& graph) {
  if (std::FILE* file = std::fopen(o.dot_file.c_str(), "w")) {
    const std::string dot = vodplay::GraphDot(graph);
    const bool written = std::fwrite(dot.data(), 1, dot.size(), file) == dot.size();
    if (std::fclose(file) != 0 || !written) Complain("could not write " + o.dot_file);
  } else {
    Complain("could not write " + o.dot_file);
    return;
  }
  if (o.render_as.empty()) return;
  const std::string picture = o.dot_file.substr(0, o.dot_file.rfind('.')) + "." + o.render_as;
  if (vodplay::RenderDot(o.dot_file, o.render_as, picture)) Note("graph drawn in " + picture);
  else Note("the graph was not drawn: Graphviz's dot is not installed (the DOT file is " + o.dot_file + ")");
}

void PrintInfo(const Options& o, std::int32_t result) {
  const bool detected = result != VOD_NO_SUCH_FILE;
  const std::string recipe = RecipeThatRan(result, o.MpegOutputMode());
  const vodplay::GraphModel graph = vodplay::ReadGraph(EngineState.Graph.Get());
  if (o.json) {
    PrintJson(o, result, recipe, detected, graph);
  } else {
    std::printf("file:         %s\n", o.file.c_str());
    std::printf("driver mode:  %s\n", EngineState.DriverMode == vod::DriverMode::Card ? "card" : "soft");
    if (detected)
      std::printf("media kind:   %d (%s)\n", static_cast<int>(EngineState.CurrentKind),
                  vod::KindName(EngineState.CurrentKind));
    else
      std::printf("media kind:   not detected\n");
    std::printf("recipe:       %s\n", recipe.c_str());
    std::printf("result:       %d\n", result);
    std::printf("meaning:      %s\n", Text(vodplay::OpenFileMeaning(recipe, result)).c_str());
    std::printf("audio tracks: %d\n", GetAudioTrackRm());
    std::printf("audio:        %s\n", CurrentAudioChoice().c_str());
    std::printf("volume:       %d\n", EngineState.Volume);
    std::printf("length:       %d ms\n", GetMediaLengthRm());
    std::printf("graph:\n%s", vodplay::GraphText(graph).c_str());
  }
  if (!o.dot_file.empty()) WriteDot(o, graph);
}

// --- The progress line ---------------------------------------------------------------------------------

// One line: redrawn in place on a terminal, else a new line for each second of media time and for each
// change of what it shows.
class ProgressLine {
 public:
  explicit ProgressLine(bool quiet) : quiet_(quiet), terminal_(vodplay::OutputIsTerminal()) {}

  // `last` ends the line for good.
  void Show(int state, int position, bool muted, bool last = false) {
    if (quiet_) return;
    const Shown now{state, position / 1000, EngineState.Volume, muted, CurrentAudioChoice()};
    if (terminal_) {
      Redraw(Line(state, position, now), last);
    } else if (now != shown_) {
      std::printf("%s\n", Line(state, position, now).c_str());
    }
    shown_ = now;
    std::fflush(stdout);
  }

 private:
  struct Shown {
    int state = -1;
    int second = -1;
    int volume = -1;
    bool muted = false;
    std::string audio;
    bool operator==(const Shown&) const = default;
  };

  static std::string Line(int state, int position, const Shown& now) {
    char head[64];
    std::snprintf(head, sizeof head, "[%-8s] %s / %s  ", vodplay::StateName(state), Clock(position).c_str(),
                  Clock(GetMediaLengthRm()).c_str());
    char volume[16];
    if (now.muted) std::snprintf(volume, sizeof volume, "%-10s  ", "muted");
    else std::snprintf(volume, sizeof volume, "volume %3d  ", now.volume);
    return head + std::string(volume) + now.audio;
  }

  // A shorter line is padded with blanks, so nothing of the longer one before it stays on screen.
  void Redraw(const std::string& line, bool last) {
    const std::size_t blanks = width_ > line.size() ? width_ - line.size() : 0;
    std::printf("\r%s%s%s", line.c_str(), std::string(blanks, ' ').c_str(), last ? "\n" : "");
    width_ = line.size();
  }

  bool quiet_;
  bool terminal_;
  Shown shown_;
  std::size_t width_ = 0;
};

// --- Playing -------------------------------------------------------------------------------------------

// What --seek and --pause ask of the play loop, each done once.
class Script {
 public:
  explicit Script(const Options& o) : seek_ms_(o.seek_ms.value_or(kDone)), pause_at_ms_(o.pause_ms.value_or(kDone)) {}

  void Act(int position) {
    if (seek_ms_ != kDone) SetPositionRm(std::exchange(seek_ms_, kDone));
    if (pause_at_ms_ != kDone && position >= pause_at_ms_) {
      pause_at_ms_ = kDone;
      PauseFileRm();
      resume_in_ms_ = kScriptedPauseMs;
    }
  }

  void Elapse(int ms) {
    if (resume_in_ms_ > 0 && (resume_in_ms_ -= ms) <= 0) PlayFileRm();
  }

 private:
  static constexpr std::int32_t kDone = -1;  // the command line lets no position be negative
  std::int32_t seek_ms_;
  std::int32_t pause_at_ms_;
  int resume_in_ms_ = 0;
};

// What the person does while the media plays acts on the engine exactly as a host's buttons would.
class Controls {
 public:
  explicit Controls(const Options& o) : watch_(o.watch) {}

  bool Muted() const { return muted_; }

  // False asks to quit.
  bool Handle(const vodplay::Input& input) {
    switch (input.kind) {
      case vodplay::Input::Kind::None:
        return true;
      case vodplay::Input::Kind::Key:
        return Act(vodplay::ActionFor(input.key));
      case vodplay::Input::Kind::CloseRequest:
        StopFileRm();
        return false;
      case vodplay::Input::Kind::Resized:
        // As a Windows host does on WM_SIZE: the engine places the picture in the new client area.
        SetVideoWatchRm(watch_ ? 1 : 0);
        return true;
    }
    return true;
  }

 private:
  bool Act(vodplay::KeyAction action) {
    using vodplay::Command;
    switch (action.command) {
      case Command::Nothing:
        break;
      case Command::Quit:
        return false;
      case Command::PauseOrResume:
        if (GetMediaStateRm() == VOD_STATE_PLAYING) PauseFileRm();
        else PlayFileRm();
        break;
      case Command::Stop:
        StopFileRm();
        break;
      case Command::Seek:
        SetPositionRm(std::max(0, GetPositionRm() + action.amount));
        break;
      case Command::Volume:
        // A step from silence starts from the volume muting took away.
        SetVolumeRm(std::clamp((muted_ ? volume_before_mute_ : EngineState.Volume) + action.amount, 0, 100));
        muted_ = false;
        break;
      case Command::Mute:
        if (!muted_) volume_before_mute_ = EngineState.Volume;
        SetVolumeRm(muted_ ? volume_before_mute_ : 0);
        muted_ = !muted_;
        break;
      case Command::FullScreen:
        vodplay::ToggleFullScreen();
        break;
      case Command::ChooseAudio:
        SelectAudioChannelRm(action.amount);
        break;
    }
    return true;
  }

  bool watch_;
  bool muted_ = false;
  int volume_before_mute_ = 0;
};

int Play(const Options& o) {
  if (o.track) SelectAudioChannelRm(*o.track);
  PlayFileRm();
  ProgressLine progress(o.quiet);
  Script script(o);
  Controls controls(o);
  int state = GetMediaStateRm();
  // A stopped graph ends the run unless someone at a terminal starts it again soon.
  for (int idle_ms = 0; state != VOD_STATE_FINISHED && idle_ms < kIdleLimitMs && !Interrupted();) {
    const int position = GetPositionRm();
    progress.Show(state, position, controls.Muted());
    script.Act(position);
    // Input ends the wait early; counting the whole step then errs by less than one poll.
    if (!controls.Handle(vodplay::WaitForInput(kPollMs))) break;
    script.Elapse(kPollMs);
    state = GetMediaStateRm();
    idle_ms = (state == VOD_STATE_PLAYING || state == VOD_STATE_PAUSED) ? 0 : idle_ms + kPollMs;
  }
  if (Interrupted()) StopFileRm();
  state = GetMediaStateRm();
  progress.Show(state, GetPositionRm(), controls.Muted(), true);
  return state == VOD_STATE_FINISHED ? vodplay::kPlayedToTheEnd : vodplay::kStoppedEarly;
}

// --- The run -------------------------------------------------------------------------------------------

// The file's name first, as a task bar has room for little.
std::string WindowTitle(const std::string& file) {
  const std::size_t slash = file.find_last_of("/\\");
  return (slash == std::string::npos ? file : file.substr(slash + 1)) + " - vodplay";
}

void GiveWindows(const Options& o) {
  if (o.window_width > 0) {
    void* window = vodplay::CreateHostWindow(o.window_width, o.window_height, WindowTitle(o.file));
    if (!window) Complain("no host window could be made; playing without one");
    SetVideoHandleRm(window);
  }
  SetVideoWatchRm(o.watch ? 1 : 0);
}

struct Ending {
  int exit_code = vodplay::kEngineRefused;
  bool played = false;
};

Ending OpenAndPlay(const Options& o) {
  NoteIdleOptions(o);
  GiveWindows(o);
  if (o.volume) SetVolumeRm(*o.volume);
  if (Interrupted()) return {};

  const std::int32_t result = OpenFileRm(o.file.c_str(), o.MpegOutputMode());
  const std::string recipe = RecipeThatRan(result, o.MpegOutputMode());
  if (o.info) {
    PrintInfo(o, result);
    return {result < 0 ? vodplay::kEngineRefused : vodplay::kPlayedToTheEnd, false};
  }
  if (result < 0) {
    const std::string who = result == VOD_NO_SUCH_FILE ? "cannot open " : recipe + " could not build a graph for ";
    Complain(who + o.file + ": " + OpenResultText(recipe, result));
    return {};
  }
  Say(stdout, "opened " + o.file + " with " + recipe + ": " + OpenResultText(recipe, result));
  if (Interrupted()) return {};
  return {Play(o), true};
}

// Where sound and picture went, read while the installation still runs.
struct Outputs {
  std::string installation;
  std::string audio;
  std::string picture;
};

void ReportOutputs(const Options& o, const Outputs& written) {
  if (!written.audio.empty()) Say(stdout, "sound written to " + written.audio);
  else if (!o.host.audio_out.empty()) Note("the " + written.installation + " installation wrote no sound file");
  if (!written.picture.empty()) Say(stdout, "picture written to " + written.picture);
  else if (!o.host.picture_out.empty()) Note("the " + written.installation + " installation wrote no picture");
}

int Run(Options o) {
  vodplay::StartHost(o.host);
  Say(Chatter(o), vodplay::InstallationSummary());
  // On a desktop the player is the host: its own window shows the picture, as watch mode puts it there.
  if (o.window_width == 0 && !o.watch && vodplay::OnDisplay()) {
    o.window_width = kDesktopWindowWidth;
    o.window_height = kDesktopWindowHeight;
    o.watch = true;
  }
  // The check runs on whatever serves, even nothing, so that an integrator sees what is missing.
  if (o.check) {
    InitDriverRm();  // enters the COM apartment the creations need
    const bool all_play = vodplay::RunDeploymentCheck();
    FreeDriverRm();
    vodplay::StopHost();
    return all_play ? vodplay::kPlayedToTheEnd : vodplay::kEngineRefused;
  }
  // The environment named no installation: nothing could play, and the reason was given already.
  if (vodplay::InstallationName().empty()) {
    vodplay::StopHost();
    return vodplay::kEngineRefused;
  }
  const std::int32_t driver = InitDriverRm();
  ReportDriver(o, driver);
  if (driver < 0) {
    vodplay::StopHost();
    return vodplay::kEngineRefused;
  }
  const Ending ending = OpenAndPlay(o);
  CloseFileRm();
  FreeDriverRm();
  const Outputs written{vodplay::InstallationName(), vodplay::AudioOutput(), vodplay::PictureOutput()};
  vodplay::StopHost();
  // Reported once the installation has closed its files.
  if (ending.played) ReportOutputs(o, written);
  return Interrupted() ? vodplay::kInterruptedBase + interrupt_signal : ending.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const vodplay::CommandLine line = vodplay::ParseCommandLine(args);
  switch (line.outcome) {
    case vodplay::CommandLine::Outcome::Help:
      std::fputs(vodplay::UsageText().c_str(), stdout);
      return 0;
    case vodplay::CommandLine::Outcome::Refused:
      std::fprintf(stderr, "vodplay: %s\nusage: vodplay [options] [--] FILE; vodplay --help lists the options\n",
                   line.error.c_str());
      return vodplay::kBadCommandLine;
    case vodplay::CommandLine::Outcome::Run:
      break;
  }
  // The reference needs no installation: it is the recipes' descriptors in words.
  if (line.options.codes) {
    std::fputs(vodplay::CodesReference().c_str(), stdout);
    return 0;
  }
  CatchInterrupts();
  return Run(line.options);
}
