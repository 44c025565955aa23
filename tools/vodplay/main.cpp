// vodplay: a host program that drives the engine's exports the way the installation's host does.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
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
#include "paths.h"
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


std::string Clock(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d.%d", ms / 60000, (ms / 1000) % 60, (ms / 100) % 10);
  return text;
}

// With two or more tracks SelectAudioChannelRm's number is a track code, as the keys and --track give
// it, shown with the file's stream behind it; otherwise it is a channel code.
std::string AudioChoice(std::int32_t track_count, std::int32_t channel, const std::vector<vodplay::TrackSource>& tracks) {
  if (track_count >= 2) {
    std::string choice = "track " + std::to_string(channel);
    for (const vodplay::TrackSource& t : tracks)
      if (t.code == channel) choice += " = " + t.stream + " (" + t.coding + ")";
    return choice + " of codes 0-" + std::to_string(track_count - 1);
  }
  return "channel " + std::to_string(channel) + " (" +
         vodplay::NameOf(vodplay::kChannelNames, channel, "not a channel code") + ")";
}

std::string CurrentAudioChoice(const std::vector<vodplay::TrackSource>& tracks) {
  return AudioChoice(EngineState.AudioTrackCount, EngineState.AudioChannel, tracks);
}

// The recipe OpenFileRm ran; none ran when it answered VOD_NO_SUCH_FILE before detecting anything.
std::string RecipeThatRan(std::int32_t result, std::int32_t mpeg_mode) {
  if (result == VOD_NO_SUCH_FILE) return "none";
  return vod::ChooseRecipe(EngineState.CurrentKind, EngineState.DriverMode, mpeg_mode).name;
}

std::string OpenResultText(std::string_view recipe, std::int32_t result) {
  return "OpenFileRm = " + std::to_string(result) + " (" + Text(vodplay::OpenFileMeaning(recipe, result)) + ")";
}

// --- Messages ------------------------------------------------------------------------------------------

bool errors_only = false;  // --quiet
bool progress_line_open = false;  // the progress line stands on a terminal without its newline yet

void Say(std::FILE* to, const std::string& line) {
  // A message during the play starts a line of its own; the progress line is drawn again below it.
  if (std::exchange(progress_line_open, false)) std::fputs("\n", stdout);
  std::fflush(stdout);
  std::fprintf(to, "%s\n", line.c_str());
  std::fflush(to);
}

// What is not an error, which --quiet leaves out.
void Tell(std::FILE* to, const std::string& line) {
  if (!errors_only) Say(to, line);
}

void Note(const std::string& line) { Tell(stderr, "vodplay: note: " + line); }

void Complain(const std::string& line) { Say(stderr, "vodplay: " + line); }

// Where the lines about the set-up go: with --json, standard output carries the one object only.
std::FILE* Chatter(const Options& o) { return o.json ? stderr : stdout; }

void ReportDriver(const Options& o, std::int32_t driver) {
  const std::string line =
      "InitDriverRm = " + std::to_string(driver) + " (" + Text(vodplay::InitDriverMeaning(driver)) + ")";
  if (driver < 0) Complain(line);
  else Tell(Chatter(o), line);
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
               const vodplay::GraphModel& graph, bool plays) {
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
  std::printf("\"plays\": %s, %s, %s}\n", plays ? "true" : "false",
              vodplay::TrackJsonMember(vodplay::TrackSources(graph)).c_str(), vodplay::GraphJsonMembers(graph).c_str());
}

// The graph as DOT, and drawn beside it when asked; false, with the reason said, when either could not be
// written.
bool WriteDot(const Options& o, const vodplay::GraphModel& graph) {
  std::FILE* file = std::fopen(o.dot_file.c_str(), "w");
  if (!file) {
    Complain("--dot " + o.dot_file + ": cannot be written: " + std::strerror(errno));
    return false;
  }
  const std::string dot = vodplay::GraphDot(graph);
  const bool written = std::fwrite(dot.data(), 1, dot.size(), file) == dot.size();
  if (std::fclose(file) != 0 || !written) {
    Complain("--dot " + o.dot_file + ": cannot be written: " + std::strerror(errno));
    return false;
  }
  if (o.render_as.empty()) return true;
  const std::string picture = o.DrawingFile();
  if (!vodplay::RenderDot(o.dot_file, o.render_as, picture)) {
    Complain("--" + o.render_as + ": " + picture + " was not drawn: Graphviz's dot is not installed or failed (the DOT "
             "file is " + o.dot_file + ")");
    return false;
  }
  Note("graph drawn in " + picture);
  return true;
}

// The --info report; false when a requested file of it could not be written.
bool PrintInfo(const Options& o, std::int32_t result, const vodplay::GraphModel& graph, bool plays) {
  const bool detected = result != VOD_NO_SUCH_FILE;
  const std::string recipe = RecipeThatRan(result, o.MpegOutputMode());
  const std::vector<vodplay::TrackSource> tracks = vodplay::TrackSources(graph);
  if (o.json) {
    PrintJson(o, result, recipe, detected, graph, plays);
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
    std::printf("plays:        %s\n", plays ? "yes" : "no");
    std::printf("audio tracks: %d\n", GetAudioTrackRm());
    if (!tracks.empty()) std::printf("track codes:  %s\n", vodplay::TrackSourcesText(tracks).c_str());
    std::printf("audio:        %s\n", CurrentAudioChoice(tracks).c_str());
    std::printf("volume:       %d\n", EngineState.Volume);
    std::printf("length:       %d ms\n", GetMediaLengthRm());
    std::printf("graph:\n%s", vodplay::GraphText(graph).c_str());
  }
  return o.dot_file.empty() || WriteDot(o, graph);
}

// --- The progress line ---------------------------------------------------------------------------------

// One line: redrawn in place on a terminal, else a new line for each second of media time and for each
// change of what it shows.
class ProgressLine {
 public:
  ProgressLine(bool quiet, std::vector<vodplay::TrackSource> tracks)
      : quiet_(quiet), terminal_(vodplay::OutputIsTerminal()), tracks_(std::move(tracks)) {}

  // `last` ends the line for good.
  void Show(int state, int position, bool muted, bool last = false) {
    if (quiet_) return;
    const Shown now{state, position / 1000, EngineState.Volume, muted, CurrentAudioChoice(tracks_)};
    std::string line = Line(state, position, now);
    // The position stops short of the length, and whoever reads the last line should not take that for
    // a fault (a media whose length was unknown plays to the end of its stream).
    if (last && state == VOD_STATE_FINISHED && position < GetMediaLengthRm())
      line += "  (the engine ends media 1 s before their end)";
    if (terminal_) {
      Redraw(line, last);
    } else if (now != shown_) {
      std::printf("%s\n", line.c_str());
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
    progress_line_open = !last;
  }

  bool quiet_;
  bool terminal_;
  std::vector<vodplay::TrackSource> tracks_;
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

// A key may select what the engine has no use for: a track code past the file's tracks, which the engine
// passes over, or a channel code it does not define, which its selector plays as both channels.
void NoteUndefinedAudioCode(int code) {
  if (EngineState.AudioTrackCount >= 2 && code >= EngineState.AudioTrackCount)
    Note("key " + std::to_string(code) + ": the file's track codes are 0 to " +
         std::to_string(EngineState.AudioTrackCount - 1) + "; the track stays as it was");
  else if (EngineState.AudioTrackCount < 2 && code > vodplay::kLastChannelCode)
    Note("key " + std::to_string(code) + ": not a channel code (0 both channels, 1 left, 2 right); both play");
}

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
        NoteUndefinedAudioCode(action.amount);
        break;
      case Command::NextAudio: {
        // Tracks when the file has two or more, else the three channel codes.
        const int codes =
            EngineState.AudioTrackCount >= 2 ? EngineState.AudioTrackCount : vodplay::kLastChannelCode + 1;
        SelectAudioChannelRm((EngineState.AudioChannel + 1) % codes);
        break;
      }
    }
    return true;
  }

  bool watch_;
  bool muted_ = false;
  int volume_before_mute_ = 0;
};

int Play(const Options& o, std::vector<vodplay::TrackSource> tracks) {
  if (o.track) SelectAudioChannelRm(*o.track);
  PlayFileRm();
  ProgressLine progress(o.quiet, std::move(tracks));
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

// What the decoders refused, in words: each stream's coding once, whether any decoder here takes it, and
// the decoders that refused it.
std::string RefusalsText(const std::vector<vodplay::DecoderRefusal>& refusals) {
  const std::vector<vodplay::DecoderCodings> roles = vodplay::DecodableCodings();
  struct Refused {
    std::string kind, coding, decoders;
  };
  std::vector<Refused> refused;
  for (const vodplay::DecoderRefusal& r : refusals) {
    const std::string coding = r.coding.empty() ? r.media : r.coding;
    const auto same = [&](const Refused& e) { return e.kind == r.kind && e.coding == coding; };
    if (const auto known = std::find_if(refused.begin(), refused.end(), same); known != refused.end())
      known->decoders += ", " + r.decoder;
    else
      refused.push_back({r.kind, coding, r.decoder});
  }
  std::string text;
  for (const Refused& r : refused) {
    std::string takers;
    for (const vodplay::DecoderCodings& role : roles)
      if (std::find(role.codings.begin(), role.codings.end(), r.coding) != role.codings.end())
        takers += (takers.empty() ? "" : ", ") + role.role;
    text += "; " + r.kind + ": " + (r.coding.empty() ? "a stream of an unknown coding" : r.coding);
    if (!roles.empty() && takers.empty()) text += ", which no decoder of this installation takes";
    text += " (refused by " + r.decoders + (takers.empty() ? "" : "; decoded here by " + takers) + ")";
  }
  return text;
}

// Why FILE does not play, "" when it does. A recipe's 0 can also mean that its graph plays nothing,
// which only the graph tells.
std::string WhyItDoesNotPlay(const Options& o, const std::string& path_problem, std::int32_t result,
                             const std::string& recipe, bool plays,
                             const std::vector<vodplay::DecoderRefusal>& refusals) {
  if (!path_problem.empty()) return o.file + ": " + path_problem + "; " + OpenResultText(recipe, result);
  if (result < 0)
    return recipe + " could not build a graph for " + o.file + ": " + OpenResultText(recipe, result) +
           RefusalsText(refusals);
  if (!plays)
    return recipe + " built a graph for " + o.file + " that plays nothing: OpenFileRm = " + std::to_string(result) +
           ", but no sound or picture leaves the source" + RefusalsText(refusals);
  return "";
}

// A --track code the opened file does not have, or "".
std::string TrackCodeProblem(const Options& o) {
  if (!o.track) return "";
  const std::int32_t count = EngineState.AudioTrackCount;
  if (count >= 2 && *o.track >= count)
    return "--track " + std::to_string(*o.track) + ": the file's track codes are 0 to " + std::to_string(count - 1);
  if (count < 2 && *o.track > vodplay::kLastChannelCode)
    return "--track " + std::to_string(*o.track) + ": the file has " + (count == 1 ? "one audio track" : "no audio track") +
           ", so this is a channel code, and the engine defines 0 (both channels), 1 (left) and 2 (right) only";
  return "";
}

Ending OpenAndPlay(const Options& o) {
  NoteIdleOptions(o);
  GiveWindows(o);
  if (o.volume) SetVolumeRm(*o.volume);
  if (Interrupted()) return {};

  // The engine answers -100 alike for every file it cannot load; the path itself says why.
  const std::string path_problem = vodplay::MediaPathProblem(o.file);
  vodplay::TakeDecoderRefusals();  // what earlier graphs refused is not this file's
  const std::int32_t result = OpenFileRm(o.file.c_str(), o.MpegOutputMode());
  const std::string recipe = RecipeThatRan(result, o.MpegOutputMode());
  const vodplay::GraphModel graph = vodplay::ReadGraph(EngineState.Graph.Get(), vodplay::CodingName);
  const bool plays = path_problem.empty() && result >= 0 && vodplay::CarriesMedia(graph);
  const std::string why_not =
      WhyItDoesNotPlay(o, path_problem, result, recipe, plays, vodplay::TakeDecoderRefusals());
  if (o.info) {
    const bool written = PrintInfo(o, result, graph, plays);
    if (!why_not.empty()) Complain(why_not);
    return {why_not.empty() && written ? vodplay::kPlayedToTheEnd : vodplay::kEngineRefused, false};
  }
  if (!why_not.empty()) {
    Complain(why_not);
    return {};
  }
  if (const std::string wrong = TrackCodeProblem(o); !wrong.empty()) {
    Complain(wrong);
    return {vodplay::kBadCommandLine, false};
  }
  // The recipe's 0 covers a graph that plays nothing too; this one plays.
  const std::string meaning = result == 0 ? "the graph is built" : Text(vodplay::OpenFileMeaning(recipe, result));
  Tell(stdout, "opened " + o.file + " with " + recipe + ": OpenFileRm = " + std::to_string(result) + " (" + meaning + ")");
  if (Interrupted()) return {};
  return {Play(o, vodplay::TrackSources(graph)), true};
}

// Why an output the run would write must not or cannot be written, "" when all can: one that is FILE
// (or, for the drawing, the DOT file it is drawn from), or one that cannot be opened for writing.
std::string OutputsProblem(const Options& o) {
  std::vector<vodplay::RequestedOutput> outputs;
  if (!o.host.audio_out.empty()) outputs.push_back({"--audio-out", o.host.audio_out});
  if (!o.host.picture_out.empty()) outputs.push_back({"--picture-out", o.host.picture_out});
  if (!o.host.picture_out.empty() && o.host.with_card)
    outputs.push_back({"--picture-out (the card's)", vodplay::CardPictureFile(o.host.picture_out)});
  // The diagnostic channel appends to its file, which is no less an output.
  if (const char* log = std::getenv("VODENGINE_LOG"); log && *log && std::string_view(log) != "stderr")
    outputs.push_back({"VODENGINE_LOG", log});
  if (!o.dot_file.empty()) outputs.push_back({"--dot", o.dot_file});
  std::string problem = vodplay::OutputProblem(outputs, {o.file});
  if (problem.empty() && !o.render_as.empty())
    problem = vodplay::OutputProblem({{"--" + o.render_as, o.DrawingFile()}}, {o.file, o.dot_file});
  return problem;
}

// Where sound and picture went, read while the installation still runs.
struct Outputs {
  std::string installation;
  std::string audio;
  std::string picture;
};

void ReportOutputs(const Options& o, const Outputs& written) {
  if (!written.audio.empty()) Tell(stdout, "sound written to " + written.audio);
  else if (!o.host.audio_out.empty()) Note("the " + written.installation + " installation wrote no sound file");
  if (!written.picture.empty()) Tell(stdout, "picture written to " + written.picture);
  else if (!o.host.picture_out.empty()) Note("the " + written.installation + " installation wrote no picture");
}

int Run(Options o) {
  vodplay::StartHost(o.host);
  Tell(Chatter(o), vodplay::InstallationSummary());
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
  const Options& o = line.options;
  if (o.version) {
    // vodplay is built with the engine, so the two versions are one.
    std::printf("vodplay %s (vodengine %s)\n", VOD_VERSION, VOD_VERSION);
    vodplay::StartHost(o.host);
    std::printf("%s\n", vodplay::InstallationSummary().c_str());
    vodplay::StopHost();
    return 0;
  }
  errors_only = o.quiet;
  // The check writes nothing and plays nothing; every other run is checked before anything is written,
  // so that it cannot waste an input or the time it takes to play.
  if (const std::string problem = o.check ? "" : OutputsProblem(o); !problem.empty()) {
    Complain(problem);
    return vodplay::kEngineRefused;
  }
  CatchInterrupts();
  return Run(o);
}
