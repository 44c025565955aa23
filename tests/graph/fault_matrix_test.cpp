// Every step a recipe takes, made to fail on its own. The steps are read from the journal of one
// successful build, so a step added to a recipe becomes a case without anyone listing it; what each
// failure must give comes from the recipe's rules, keyed by the kind and the identity of the step, and a
// step no rule covers fails loudly with its name.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/recipe_dispatch.h"
#include "graph/recipe_descriptor.h"
#include "mpeg_graph_support.h"
#include "platform/com/step_faults.h"

namespace recipe_test {
namespace {

namespace classes = sim::classes;

// --- Steps, as the journal names them -------------------------------------------------------------

enum class Kind { Create, Load, FindPin, Query, ConnectDirect, Connect };

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Create: return "creation";
    case Kind::Load: return "Load";
    case Kind::FindPin: return "pin look-up";
    case Kind::Query: return "interface query";
    case Kind::ConnectDirect: return "direct connection";
    case Kind::Connect: return "intelligent connection";
  }
  return "?";
}

struct Step {
  Kind kind;
  std::size_t at;     // its place in the journal of the successful build
  std::string label;  // the journal entry without its result: what StepFaults is told to fail
  int occurrence;     // which time the build took this very step, from 1
  std::string subject;  // the class created; the filter loaded, searched or queried; the output pin
  std::string detail;   // the pin looked up; the interface; the input pin connected to
  std::string subject_class;  // the class of the filter named in `subject`, where the graph holds it
};

std::string Describe(const Step& step) {
  return std::string(KindName(step.kind)) + " #" + std::to_string(step.occurrence) + ": " + step.label;
}

// `"<filter>".<Method>(<argument>)`: the filter and the argument without quotes.
bool SplitCall(std::string_view label, std::string_view method, std::string& filter, std::string& argument) {
  if (!label.starts_with('"')) return false;
  const std::string marker = "\"." + std::string(method) + "(";
  const std::size_t at = label.find(marker);
  if (at == std::string_view::npos || !label.ends_with(')')) return false;
  filter = std::string(label.substr(1, at - 1));
  std::string_view inside = label.substr(at + marker.size());
  inside.remove_suffix(1);
  if (inside.size() >= 2 && inside.front() == '"' && inside.back() == '"') inside = inside.substr(1, inside.size() - 2);
  argument = std::string(inside);
  return true;
}

std::optional<Step> ParseStep(const std::string& entry) {
  constexpr std::string_view kSucceeded = " = S_OK";
  if (entry.starts_with(' ') || !entry.ends_with(kSucceeded)) return std::nullopt;
  const std::string label = entry.substr(0, entry.size() - kSucceeded.size());
  Step step{Kind::Create, 0, label, 0, "", "", ""};
  if (label.starts_with("CoCreateInstance ")) {
    step.subject = label.substr(17, label.rfind(" ctx=") - 17);
    return step;
  }
  for (auto [kind, prefix] : {std::pair{Kind::ConnectDirect, std::string_view("ConnectDirect ")},
                              std::pair{Kind::Connect, std::string_view("Connect ")}}) {
    if (!label.starts_with(prefix)) continue;
    const std::size_t arrow = label.find(" -> ");
    step.kind = kind;
    step.subject = label.substr(prefix.size(), arrow - prefix.size());
    step.detail = label.substr(arrow + 4);
    return step;
  }
  for (auto [kind, method] : {std::pair{Kind::Load, std::string_view("Load")},
                              std::pair{Kind::FindPin, std::string_view("FindPin")},
                              std::pair{Kind::Query, std::string_view("QueryInterface")}}) {
    if (SplitCall(label, method, step.subject, step.detail)) {
      step.kind = kind;
      return step;
    }
  }
  return std::nullopt;
}

// The steps of a successful build, each with its class where the finished graph names the filter.
std::vector<Step> StepsInJournal(const std::vector<std::string>& entries, const platform::GraphDescription& graph) {
  std::vector<Step> steps;
  std::map<std::string, int> taken;
  for (std::size_t at = 0; at < entries.size(); ++at) {
    if (std::optional<Step> step = ParseStep(entries[at])) {
      step->at = at;
      step->occurrence = ++taken[step->label];
      for (const auto& filter : graph.filters) {
        if (filter.name == step->subject) step->subject_class = filter.class_name;
      }
      steps.push_back(*step);
    }
  }
  return steps;
}

// --- Rules: what the failure of a step gives ---------------------------------------------------------

// A step matches a rule of its kind when `who` is part of its subject or is the class of the filter it
// names (empty: any), and `what` is part of its detail (empty: any). 0 is a failure the recipe
// tolerates: it goes on, or takes its second choice, and the open succeeds.
struct Rule {
  Kind kind;
  std::string_view who;
  std::string_view what;
  std::int32_t code;
};
using Rules = std::vector<Rule>;

bool Matches(const Rule& rule, const Step& step) {
  if (rule.kind != step.kind) return false;
  const bool who = rule.who.empty() || step.subject.find(rule.who) != std::string::npos || step.subject_class == rule.who;
  return who && step.detail.find(rule.what) != std::string::npos;
}

Rules operator+(Rules a, const Rules& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr Kind kCreate = Kind::Create, kLoad = Kind::Load, kFind = Kind::FindPin, kQuery = Kind::Query,
               kDirect = Kind::ConnectDirect, kConnect = Kind::Connect;

// What OpenFileRm and the blocks do around every recipe, and how they take failures: the card made
// afresh falls back to Soft mode (whose recipe then builds); the prologue's queries, the duration, the
// volume, the window settings and the system clock are not tested; the video windows take their second
// renderer; the second window's result is ignored; DetachCard's look-ups are not tested.
const Rules kAround = {
    {kCreate, "CardFilter", "", 0},
    {kQuery, "Filter Graph Manager", "", 0},
    {kCreate, "System Clock", "", 0},
    {kQuery, "", "IMediaSeeking", 0},
    {kQuery, "", "IBasicAudio", 0},
    {kQuery, "", "IVideoWindow", 0},
    {kCreate, "Video Mixing Renderer 9", "", 0},
    {kQuery, "Second Video Window", "", 0},
    {kConnect, "", "\"Second Video Window\"", 0},
    {kConnect, "", "\"First Video Window\"", -414},
    {kFind, "CardFilter", "Video In", 0},
    {kFind, "CardFilter", "Audio In", 0},
};

const Rules kRendererCodes = {
    {kCreate, "DirectSound Renderer", "", -17},
    {kConnect, "", "\"Default_DirectSound_Device\"", -17},
};

// The video fan-out after a software decoder, as the MPEG, AVI, RealMedia and Matroska recipes share it.
const Rules kFanOut = {
    {kCreate, "Infinite Pin Tee", "", -408},
    {kDirect, "", "\"VideoTee\".\"Input\"", -409},
};

// The multi-track and single-track audio stage of the software MPEG and Matroska recipes.
const Rules kTrackStage = {
    {kCreate, "StreamSwitcher", "", -415},
    {kConnect, "", "\"Track Switcher\".\"Input ", -416},
    {kConnect, "", "\"AudioDecoder\".\"In\"", -418},
    {kCreate, "ChannelSelector", "", -419},
    {kConnect, "", "\"Track Switcher\".\"In\"", -420},
    {kFind, "ChannelSelector", "Out", -2222},
};

// The single-track chain after a decoder of the AVI, RealMedia and Windows Media recipes.
const Rules kSelectorChain = {
    {kCreate, "ChannelSelector", "", -505},
    {kConnect, "", "\"Track Switcher\".\"In\"", -506},
    {kFind, "ChannelSelector", "Out", -507},
};

// Without a graph manager nothing connects: a recipe ends at its first connection, with that step's
// code (a tolerated one included).
const Rules kMpegSoft = Rules{
    {kCreate, "Filter Graph Manager", "", -406},
    {kCreate, "PrimaryFileSource", "", -401},
    {kQuery, "PrimaryFileSource", "IFileSourceFilter", -403},
    {kLoad, "PrimaryFileSource", "", -403},
    {kCreate, "MainConceptDemux", "", -404},
    {kFind, "MainConceptDemux", "Input", -405},
    {kDirect, "", "\"MainConcept_Demultiplexer\"", -406},
    {kCreate, "ElecardVideoDecoder", "", -411},
    {kDirect, "", "\"Elecard_Video_Decoder\"", -412},
    {kCreate, "AudioDecoderFilter", "", -417},
} + kFanOut + kTrackStage + kRendererCodes;

// Modes 1 and 2: the card splitter feeds the card; mode 2 adds a software preview.
const Rules kMpegCardSplitter = {
    {kCreate, "Filter Graph Manager", "", -3},
    {kFind, "CardFilter", "Audio In", -5},
    {kCreate, "PrimaryFileSource", "", -1},
    {kCreate, "CardSplitter", "", -2},
    {kDirect, "", "\"Track Switcher\".\"Input\"", -3},
    {kQuery, "CardSplitter", "IAMStreamSelect", 0},
    {kFind, "CardSplitter", "Audio", -4},
    {kDirect, "", "\"CardFilter\".\"Audio In\"", -6},
    {kFind, "CardSplitter", "Video", -7},
};
const Rules kMpegCardDirect = Rules{
    {kQuery, "PrimaryFileSource", "IFileSourceFilter", 0},
    {kLoad, "PrimaryFileSource", "", 0},
    {kDirect, "", "\"CardFilter\".\"Video In\"", -8},
} + kMpegCardSplitter;
const Rules kMpegCardPreview = Rules{
    {kQuery, "PrimaryFileSource", "IFileSourceFilter", -1},
    {kLoad, "PrimaryFileSource", "", -1},
    {kCreate, "Infinite Pin Tee", "", 0},
    {kDirect, "", "\"Infinite Pin Tee\".\"Input\"", -9},
    {kDirect, "", "\"CardFilter\".\"Video In\"", -10},
    {kCreate, "ElecardVideoDecoder", "", 0},
    {kDirect, "", "\"ElecardVideoDecoder\".\"In\"", -12},
    {kCreate, "Video Mixing Renderer 7", "", 0},
    {kConnect, "", "\"Video Mixing Renderer 7\"", 0},
} + kMpegCardSplitter;

// Modes 3 and 4: the software demultiplexer, the tee to the card, and the preview after the audio.
const Rules kMpegCardDemux = {
    {kCreate, "Filter Graph Manager", "", -406},
    {kCreate, "SecondaryFileSource", "", -1},
    {kQuery, "SecondaryFileSource", "IFileSourceFilter", 0},
    {kLoad, "SecondaryFileSource", "", 0},
    {kCreate, "MainConceptDemux", "", -404},
    {kFind, "MainConceptDemux", "Input", -405},
    {kDirect, "", "\"MainConcept_Demultiplexer\"", -406},
    {kCreate, "Infinite Pin Tee", "", -408},
    {kDirect, "", "\"VideoTee\".\"Input\"", -409},
    {kDirect, "", "\"Sigma_Designs_MPEG_2_hardware\".\"Video In\"", -410},
    {kCreate, "StreamSwitcher", "", -415},
    {kConnect, "", "\"Track Switcher\".\"Input ", -416},
    {kCreate, "ElecardVideoDecoder", "", -411},
    {kDirect, "", "\"Elecard_Video_Decoder\"", -412},
    {kCreate, "Video Renderer", "", -413},
    {kConnect, "", "\"Vod_Video_VMRRender\"", -414},
};
const Rules kMpegCardPcm = Rules{
    {kCreate, "PcmSwapper", "", -18},
    {kConnect, "", "\"Sigma_Pcm_Swapper\".\"Input\"", -17},
    {kDirect, "", "\"Sigma_Designs_MPEG_2_hardware\".\"Audio In\"", -417},
} + kMpegCardDemux;
// Mode 4's sound goes to the DirectSound renderer without a test.
const Rules kMpegCardDirectSound = Rules{
    {kCreate, "DirectSound Renderer", "", 0},
    {kConnect, "", "\"Default_DirectSound_Device\"", 0},
} + kMpegCardDemux;

const Rules kMp3Front = {
    {kCreate, "Filter Graph Manager", "", -3},
    {kCreate, "PrimaryFileSource", "", -1},
    {kQuery, "PrimaryFileSource", "IFileSourceFilter", 0},
    {kLoad, "PrimaryFileSource", "", 0},
    {kCreate, "MPEG-1 Stream Splitter", "", -2},
    {kDirect, "", "\"Track Switcher\".\"Input\"", -3},
    {kCreate, "AudioDecoderFilter", "", -4},
};
// A decoder that refuses the stream: the card decodes it itself.
const Rules kMp3Card = Rules{
    {kDirect, "\"Track Switcher\".\"Audio\"", "\"In\"", 0},
    {kFind, "MPEG-1 Stream Splitter", "Audio", -7},
    {kCreate, "PcmSwapper", "", -5},
    {kDirect, "", "\"PcmSwapper\".\"Input\"", -6},
    {kDirect, "", "\"CardFilter\".\"Audio In\"", -7},
} + kMp3Front;
// A decoder that refuses the stream: the open succeeds without a renderer.
const Rules kMp3Soft = Rules{
    {kDirect, "\"Track Switcher\".\"Audio\"", "\"In\"", 0},
    {kFind, "MPEG-1 Stream Splitter", "Audio", 0},
} + kMp3Front + kRendererCodes;

const Rules kWavFront = {
    {kCreate, "SecondaryFileSource", "", -1},
    {kQuery, "SecondaryFileSource", "IFileSourceFilter", 0},
    {kLoad, "SecondaryFileSource", "", 0},
    {kCreate, "WAVE Parser", "", -4},
    {kFind, "WAVE Parser", "input pin", -5},
};
const Rules kWavCard = Rules{
    {kCreate, "Filter Graph Manager", "", -6},
    {kDirect, "", "\"WAVE Parser\"", -6},
    {kFind, "WAVE Parser", "output", -7},
    {kCreate, "PcmSwapper", "", -18},
    {kConnect, "", "\"Sigma_Pcm_Swapper\".\"Input\"", -8},
    {kDirect, "", "\"FSigmaMpegDecoder\".\"Audio In\"", -9},
} + kWavFront;
// A parser that refuses the source: the open succeeds without a renderer.
const Rules kWavSoft = Rules{
    {kCreate, "Filter Graph Manager", "", 0},
    {kDirect, "", "\"WAVE Parser\"", 0},
} + kWavFront + kRendererCodes;

const Rules kAviFront = {
    {kCreate, "Filter Graph Manager", "", -406},
    {kCreate, "PrimaryFileSource", "", -401},
    {kQuery, "PrimaryFileSource", "IFileSourceFilter", -403},
    {kLoad, "PrimaryFileSource", "", -403},
    {kCreate, "DivxSplitter", "", -404},
    {kFind, "DivxSplitter", "Input", -405},
    {kDirect, "", "\"DIVX_Splitter\"", -406},
    {kFind, "DivxSplitter", "Video 0", -407},
    {kCreate, "DivxVideoDecoder", "", -411},
    {kDirect, "", "\"DIVX_Video_Decoder\"", -412},
    {kCreate, "AudioDecoderFilter", "", -503},
    {kConnect, "", "\"DIVX_Audio_Decorder\"", -504},
};
// On the card a file without sound opens; the swapper's creation is ours to code.
const Rules kAviCard = Rules{
    {kFind, "DivxSplitter", "Audio 1", 0},
    {kDirect, "", "\"FSigmaMpegDecoder\".\"Video In\"", -8},
    {kCreate, "PcmSwapper", "", -18},
    {kConnect, "", "\"Sigma_Pcm_Swapper\".\"Input\"", -17},
    {kDirect, "", "\"FSigmaMpegDecoder\".\"Audio In\"", -417},
} + kAviFront + kFanOut;
// Without sound the renderer has nothing to connect.
const Rules kAviSoft = Rules{
    {kFind, "DivxSplitter", "Audio 1", -17},
} + kAviFront + kFanOut + kSelectorChain + kRendererCodes;

const Rules kReal = Rules{
    {kCreate, "Filter Graph Manager", "", -406},
    {kCreate, "PrimaryFileSource", "", -401},
    {kQuery, "PrimaryFileSource", "IFileSourceFilter", -403},
    {kLoad, "PrimaryFileSource", "", -403},
    {kCreate, "RealMediaSplitter", "", -404},
    {kFind, "RealMediaSplitter", "Input", -405},
    {kDirect, "", "\"RMVB_Splitter\"", -406},
    {kFind, "RealMediaSplitter", "(Video Stream)", -407},
    {kCreate, "RealVideoDecoder", "", -411},
    {kDirect, "", "\"RMVB_Video_Decoder\"", -412},
    {kFind, "RealMediaSplitter", "(Audio Stream)", -17},
    {kCreate, "RealAudioDecoder", "", -503},
    {kConnect, "", "\"Real_Audio_Decorder\"", -504},
} + kFanOut + kSelectorChain + kRendererCodes;

// Without the wrapper's set-up its pins never appear, so the sound cannot reach it.
const Rules kWmv = Rules{
    {kCreate, "Filter Graph Manager", "", -504},
    {kCreate, "Windows Media ASF Reader", "", -501},
    {kQuery, "Windows Media ASF Reader", "IFileSourceFilter", -502},
    {kLoad, "Windows Media ASF Reader", "", -502},
    {kFind, "Windows Media ASF Reader", "Raw Audio 0", -17},
    {kCreate, "DMO Wrapper Filter", "", -503},
    {kQuery, "DMO Wrapper Filter", "IDMOWrapperFilter", -504},
    {kConnect, "", "\"g_AudioDecoder\"", -504},
    {kFind, "Windows Media ASF Reader", "Raw Video 1", 0},
    {kCreate, "Infinite Pin Tee", "", -511},
    {kDirect, "", "\"VideoTee\".\"Input\"", -512},
} + kSelectorChain + kRendererCodes;

// The DivX decoder takes the video that the first decoder refuses.
const Rules kMkv = Rules{
    {kCreate, "Filter Graph Manager", "", -406},
    {kCreate, "MatroskaSource", "", -401},
    {kQuery, "MatroskaSource", "IFileSourceFilter", -402},
    {kLoad, "MatroskaSource", "", -402},
    {kFind, "MatroskaSource", "Video 1", -403},
    {kCreate, "RealVideoDecoder", "", -404},
    {kFind, "RealVideoDecoder", "In", -110},
    {kDirect, "", "\"RMVB_Video_Decoder\"", 0},
    {kCreate, "MatroskaAudioDecoder", "", -417},
} + kFanOut + kTrackStage + kRendererCodes;

// --- Recipes and worlds ----------------------------------------------------------------------------

struct Recipe {
  const char* name;
  Mode mode;
  const char* file;
  int mpeg_mode;
  const Rules* rules;
  WorldChange change = NoChange;
  bool watch = true;  // a host window with watch mode on
  bool two_monitors = true;
};
void PrintTo(const Recipe& recipe, std::ostream* out) { *out << recipe.name; }

void TwoMpegTracks(sim::World& w) { mpeg_test::SetAudioOutputs(w, classes::MainConceptDemux, 2); }
void TwoMatroskaTracks(sim::World& w) { mpeg_test::SetAudioOutputs(w, classes::MatroskaSource, 2); }

// Every recipe in every mode that runs it, in the world where it takes the most steps: a host window
// with watch mode on and two monitors, with one and with two audio tracks where the count decides.
const Recipe kRecipes[] = {
    {"MpegSoft", Mode::Soft, "movie.vob", VOD_MPEG_CARD_DIRECT, &kMpegSoft},
    {"MpegSoftTwoTracks", Mode::Soft, "movie.vob", VOD_MPEG_CARD_DIRECT, &kMpegSoft, TwoMpegTracks},
    {"MpegCardDirect", Mode::Card, "movie.vob", VOD_MPEG_CARD_DIRECT, &kMpegCardDirect},
    {"MpegCardPreview", Mode::Card, "movie.vob", VOD_MPEG_CARD_PREVIEW, &kMpegCardPreview},
    {"MpegCardPcm", Mode::Card, "movie.vob", VOD_MPEG_CARD_PCM, &kMpegCardPcm},
    {"MpegCardPcmTwoTracks", Mode::Card, "movie.vob", VOD_MPEG_CARD_PCM, &kMpegCardPcm, TwoMpegTracks},
    {"MpegCardDirectSound", Mode::Card, "movie.vob", VOD_MPEG_CARD_DIRECTSOUND, &kMpegCardDirectSound},
    {"MpegCardDirectSoundTwoTracks", Mode::Card, "movie.vob", VOD_MPEG_CARD_DIRECTSOUND, &kMpegCardDirectSound,
     TwoMpegTracks},
    {"Mp3Card", Mode::Card, "song.mp3", 1, &kMp3Card},
    {"Mp3Soft", Mode::Soft, "song.mp3", 1, &kMp3Soft},
    {"WavCard", Mode::Card, "tone.wav", 1, &kWavCard},
    {"WavSoft", Mode::Soft, "tone.wav", 1, &kWavSoft},
    {"AviCard", Mode::Card, "film.avi", 1, &kAviCard, NoChange, false},
    {"AviCardPreview", Mode::Card, "film.avi", 1, &kAviCard},
    {"AviSoft", Mode::Soft, "film.avi", 1, &kAviSoft},
    {"DivxSoft", Mode::Soft, "film.divx", 1, &kAviSoft},
    {"RealSoft", Mode::Soft, "clip.rm", 1, &kReal},
    {"RealSoftInCardMode", Mode::Card, "clip.rmvb", 1, &kReal},
    {"WmvSoft", Mode::Soft, "clip.wmv", 1, &kWmv},
    {"WmvSoftInCardMode", Mode::Card, "clip.wmv", 1, &kWmv},
    {"MkvSoft", Mode::Soft, "clip.mkv", 1, &kMkv},
    {"MkvSoftTwoTracks", Mode::Soft, "clip.mkv", 1, &kMkv, TwoMatroskaTracks},
    {"MkvSoftInCardMode", Mode::Card, "clip.mkv", 1, &kMkv},
};

// A pin that a look-up finds and a later connection of the recipe takes: the connection that uses the
// found pin, unless the recipe looks the pin up again before it.
std::optional<std::size_t> ConnectionUsing(const std::vector<Step>& steps, std::size_t lookup) {
  const Step& found = steps[lookup];
  const std::string pin = "\"" + found.subject + "\".\"" + found.detail + "\"";
  for (std::size_t i = lookup + 1; i < steps.size(); ++i) {
    if (steps[i].kind == Kind::FindPin && steps[i].label == found.label) return std::nullopt;
    if ((steps[i].kind == Kind::ConnectDirect || steps[i].kind == Kind::Connect) &&
        (steps[i].subject == pin || steps[i].detail == pin)) {
      return i;
    }
  }
  return std::nullopt;
}

// The code the failure of steps[index] gives: the recipe's rule, else the rule around every recipe; for
// a look-up the recipe's rule, else the code of the connection where the missing pin shows up. None
// when no rule says.
std::optional<std::int32_t> Expected(const Rules& rules, const std::vector<Step>& steps, std::size_t index) {
  const auto ruled = [&](const Rules& set) -> std::optional<std::int32_t> {
    for (const Rule& rule : set)
      if (Matches(rule, steps[index])) return rule.code;
    return std::nullopt;
  };
  if (steps[index].kind != Kind::FindPin) {
    if (std::optional<std::int32_t> code = ruled(rules)) return code;
    return ruled(kAround);
  }
  // A look-up that no connection takes up is none of the recipe's own (DetachCard's, say).
  const std::optional<std::size_t> connection = ConnectionUsing(steps, index);
  if (!connection) return ruled(kAround);
  if (std::optional<std::int32_t> code = ruled(rules)) return code;
  return Expected(rules, steps, *connection);
}

class FaultMatrix : public RecipeTest, public ::testing::WithParamInterface<Recipe> {
 protected:
  // The recipe's world with the faults, the engine started in its mode, its windows and monitors.
  void Prepare(const std::vector<const Step*>& faults) {
    const Recipe& recipe = GetParam();
    sim::ResetWorld();
    before_start_ = platform::LiveObjectKinds();
    if (recipe.mode == Mode::Card) World().InstallCard();
    recipe.change(World());
    if (recipe.two_monitors) TwoMonitors(World());
    // Each world starts as after loading the library: no earlier MPEG open chose the system clock.
    vod::EngineState.MpegOutputMode = 0;
    Start(recipe.mode);
    if (recipe.watch) WatchInHostWindow();
    for (const Step* fault : faults) platform::TheStepFaults().Fail(fault->label, fault->occurrence);
  }

  std::int32_t OpenRecipeFile() { return OpenFileRm(MediaFile(GetParam().file).c_str(), GetParam().mpeg_mode); }

  // The open with `faults`: the code, the state it leaves, and, after the close, nothing alive but what
  // the engine held before: the card, unless the open lost it and fell back to Soft mode.
  void OpenWithFaults(const std::vector<const Step*>& faults, std::int32_t expected) {
    Prepare(faults);
    const std::vector<std::string> started = platform::LiveObjectKinds();
    const std::int32_t code = OpenRecipeFile();
    EXPECT_EQ(code, expected) << Graph().Text();
    EXPECT_EQ(GetMediaStateRm(), code < 0 ? VOD_STATE_CLOSED : VOD_STATE_READY);
    ExpectTabled(code);
    const bool lost_card = GetParam().mode == Mode::Card && vod::EngineState.DriverMode != vod::DriverMode::Card;
    platform::TheStepFaults().Clear();
    CloseFileRm();
    EXPECT_EQ(platform::LiveObjectKinds(), lost_card ? before_start_ : started);
    FreeDriverRm();
    vod::DiscardSecondScreen();
  }

  // The code has its row in the table of the recipe that ran, which after a lost card is the soft one.
  void ExpectTabled(std::int32_t code) {
    const vod::Recipe ran =
        vod::ChooseRecipe(vod::EngineState.CurrentKind, vod::EngineState.DriverMode, GetParam().mpeg_mode);
    const vod::RecipeDescriptor* descriptor = vod::FindRecipeDescriptor(ran.name);
    ASSERT_NE(descriptor, nullptr) << ran.name;
    EXPECT_NE(vod::FindCodeRow(*descriptor, code), nullptr) << ran.name << " gave " << code << ", which it does not table";
  }

  // The steps of the build without faults, read from its journal.
  std::vector<Step> DiscoverSteps() {
    Prepare({});
    platform::TheJournal().Clear();
    platform::TheJournal().TraceSteps(true);
    const std::int32_t code = OpenRecipeFile();
    EXPECT_EQ(code, 0) << Graph().Text();
    std::vector<Step> steps = StepsInJournal(platform::TheJournal().Entries(), Graph());
    CloseFileRm();
    FreeDriverRm();
    vod::DiscardSecondScreen();
    return code == 0 ? steps : std::vector<Step>{};
  }

  std::vector<std::string> before_start_;
};

// The number of steps each recipe is tested for, printed for the record.
std::map<std::string, std::size_t>& FaultPointCounts() {
  static std::map<std::string, std::size_t> counts;
  return counts;
}

TEST_P(FaultMatrix, EachStepFailingAloneGivesItsCode) {
  const std::vector<Step> steps = DiscoverSteps();
  ASSERT_FALSE(steps.empty());
  const Rules& rules = *GetParam().rules;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(Describe(steps[i]));
    const std::optional<std::int32_t> expected = Expected(rules, steps, i);
    if (!expected) {
      ADD_FAILURE() << "no rule gives the code for " << Describe(steps[i]);
      continue;
    }
    OpenWithFaults({&steps[i]}, *expected);
  }
  FaultPointCounts()[GetParam().name] = steps.size();
  std::printf("fault points of %s (%s mode): %zu\n", GetParam().name, ModeName(GetParam().mode), steps.size());
}

// Two steps whose failures each end the recipe where they happen: the earlier one's code. Look-ups and
// queries are left out, as their failure shows only at a later step; so are the tolerated failures.
bool EndsTheRecipeAtOnce(const Step& step, std::int32_t code) {
  if (code == 0) return false;
  if (step.kind == Kind::Create) return step.subject != "Filter Graph Manager";
  return step.kind == Kind::Load || step.kind == Kind::ConnectDirect || step.kind == Kind::Connect;
}

TEST_P(FaultMatrix, OfTwoFailingStepsTheEarlierCodeWins) {
  const std::vector<Step> steps = DiscoverSteps();
  ASSERT_FALSE(steps.empty());
  const Rules& rules = *GetParam().rules;
  std::vector<std::pair<std::size_t, std::int32_t>> ending;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::optional<std::int32_t> code = Expected(rules, steps, i);
    if (code && EndsTheRecipeAtOnce(steps[i], *code)) ending.emplace_back(i, *code);
  }
  std::size_t pairs = 0;
  for (std::size_t a = 0; a < ending.size(); ++a) {
    for (std::size_t b = a + 1; b < ending.size(); ++b) {
      const Step& earlier = steps[ending[a].first];
      const Step& later = steps[ending[b].first];
      SCOPED_TRACE(Describe(earlier) + " and " + Describe(later));
      OpenWithFaults({&later, &earlier}, ending[a].second);
      ++pairs;
    }
  }
  std::printf("pairs of ending steps of %s (%s mode): %zu\n", GetParam().name, ModeName(GetParam().mode), pairs);
}

// Once every recipe ran: the fault points of each and their total.
class FaultPointReport : public ::testing::Environment {
 public:
  void TearDown() override {
    if (FaultPointCounts().empty()) return;
    std::size_t total = 0;
    for (const auto& [recipe, count] : FaultPointCounts()) total += count;
    std::printf("fault points in all: %zu over %zu recipes and modes\n", total, FaultPointCounts().size());
  }
};
[[maybe_unused]] ::testing::Environment* const kFaultPointReport =
    ::testing::AddGlobalTestEnvironment(new FaultPointReport);

INSTANTIATE_TEST_SUITE_P(Recipes, FaultMatrix, ::testing::ValuesIn(kRecipes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace recipe_test
