// The order in which the recipes take things: the filters they create, so that two failures at once
// end the build with the earlier step's code, and the first of two pin names a step knows when a
// filter offers both.
#include <gtest/gtest.h>

#include <string_view>

#include "mpeg_graph_support.h"

namespace recipe_test {
namespace {

namespace classes = sim::classes;

// --- Creation order ----------------------------------------------------------------------------------------

// The classes an open creates, in order, as the journal names them: the card afresh in Card mode, the
// recipe's own, and the system clock that an AVI open on the card installs afterwards.
std::vector<std::string> Creations() {
  constexpr std::string_view kCreate = "CoCreateInstance ";
  std::vector<std::string> created;
  for (const std::string& entry : platform::TheJournal().Matching(kCreate)) {
    // Cuts the class name out of the entry. kCreate is 17 characters long, so in "CoCreateInstance
    // PcmSwapper ctx=..." the marker " ctx=" stands at 27 and 27 - 17 = 10 characters are kept.
    // The cut is made at the marker and not at the next space, because names such as "Filter Graph
    // Manager" hold spaces themselves. If the marker were absent, substr would keep the rest of
    // the entry.
    created.push_back(entry.substr(kCreate.size(), entry.find(" ctx=") - kCreate.size()));
  }
  return created;
}

// One open and the complete list it must leave in the journal. The lists are compared whole, so a
// missing, extra or swapped class fails the row, and a class created twice must be listed twice.
struct CreationCase {
  const char* name;
  Mode mode;
  const char* file;
  std::vector<std::string> classes;  // created by the open, in order
  bool watch = false;                // a host window with watch mode on
  bool two_monitors = false;
};
// GoogleTest finds this overload by the row's namespace and prints the row's name in a failure
// message instead of its raw bytes.
void PrintTo(const CreationCase& row, std::ostream* out) { *out << row.name; }

// A new step in a recipe needs its class added here at the right place. The same classes can come
// in a different order by mode: AviCardWithPreview creates the tee before the video decoder,
// AviSoft the decoder before the tee. In the rows with two monitors the renderer appears twice,
// once for each window. Wmv lists no video decoder, although its finished graph holds one for each
// window, as WmvPictureIsDecodedOnceForEachWindow shows: connecting the windows inserts them, and
// the recipe does not ask for them by class.
const CreationCase kCreationCases[] = {
    {"Mp3Card",
     Mode::Card,
     "song.mp3",
     {"CardFilter", "Filter Graph Manager", "PrimaryFileSource", "MPEG-1 Stream Splitter", "AudioDecoderFilter",
      "PcmSwapper"}},
    {"Mp3Soft",
     Mode::Soft,
     "song.mp3",
     {"Filter Graph Manager", "PrimaryFileSource", "MPEG-1 Stream Splitter", "AudioDecoderFilter",
      "DirectSound Renderer"}},
    {"WavCard",
     Mode::Card,
     "tone.wav",
     {"CardFilter", "Filter Graph Manager", "SecondaryFileSource", "WAVE Parser", "PcmSwapper"}},
    {"WavSoft",
     Mode::Soft,
     "tone.wav",
     {"Filter Graph Manager", "SecondaryFileSource", "WAVE Parser", "DirectSound Renderer"}},
    {"AviCard",
     Mode::Card,
     "film.avi",
     {"CardFilter", "Filter Graph Manager", "PrimaryFileSource", "DivxSplitter", "AudioDecoderFilter", "PcmSwapper",
      "System Clock"}},
    {"AviCardWithPreview",
     Mode::Card,
     "film.avi",
     {"CardFilter", "Filter Graph Manager", "PrimaryFileSource", "DivxSplitter", "Infinite Pin Tee",
      "DivxVideoDecoder", "Video Mixing Renderer 9", "AudioDecoderFilter", "PcmSwapper", "System Clock"},
     true},
    {"AviSoft",
     Mode::Soft,
     "film.avi",
     {"Filter Graph Manager", "PrimaryFileSource", "DivxSplitter", "DivxVideoDecoder", "Infinite Pin Tee",
      "Video Mixing Renderer 9", "Video Mixing Renderer 9", "AudioDecoderFilter", "ChannelSelector",
      "DirectSound Renderer"},
     true, true},
    {"Real",
     Mode::Soft,
     "clip.rm",
     {"Filter Graph Manager", "PrimaryFileSource", "RealMediaSplitter", "RealVideoDecoder", "Infinite Pin Tee",
      "Video Mixing Renderer 9", "Video Mixing Renderer 9", "RealAudioDecoder", "ChannelSelector",
      "DirectSound Renderer"},
     true, true},
    {"Wmv",
     Mode::Soft,
     "clip.wmv",
     {"Filter Graph Manager", "Windows Media ASF Reader", "DMO Wrapper Filter", "ChannelSelector", "DirectSound Renderer",
      "Infinite Pin Tee", "Video Mixing Renderer 9", "Video Mixing Renderer 9"},
     true, true},
    {"Matroska",
     Mode::Soft,
     "clip.mkv",
     {"Filter Graph Manager", "MatroskaSource", "RealVideoDecoder", "Infinite Pin Tee", "Video Mixing Renderer 9",
      "Video Mixing Renderer 9", "MatroskaAudioDecoder", "ChannelSelector", "DirectSound Renderer"},
     true, true},
};

class CreationOrder : public RecipeTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(CreationOrder, FollowsTheRecipesSteps) {
  const CreationCase& row = GetParam();
  // The monitors have to be in place before Start, and watch mode before the open, since the
  // recipe decides from them which windows to create.
  if (row.two_monitors) TwoMonitors(World());
  Start(row.mode);
  if (row.watch) WatchInHostWindow();
  // Anything journalled by Start or by setting up the host window is dropped here, so that
  // Creations sees the open alone.
  platform::TheJournal().Clear();
  // An open that fails stops part of the way through its steps, so the comparison below would only
  // repeat that failure with a shorter list. The assertion ends the test here and prints the graph
  // instead.
  ASSERT_EQ(Open(row.file), 0) << Graph().Text();
  EXPECT_EQ(Creations(), row.classes);
  ExpectCloseReleasesEverything();
}
// The row's name becomes the last part of the test's name, so it must be unique in the table and
// hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Recipes, CreationOrder, ::testing::ValuesIn(kCreationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two classes that cannot be created: the open ends with the code of the step that comes first, which
// is not always the lower code.
struct TwoFailuresCase {
  const char* name;
  Mode mode;
  const char* file;
  // Both classes fail in the same open. Had the recipe created `later` first, the open would end
  // with that class's code, so the expected code pins the order of the two steps.
  CLSID earlier;
  CLSID later;
  std::int32_t expected;  // the earlier creation's code
  // Needed by the two AviCard rows: without a watched host window that recipe creates neither tee
  // nor video decoder, as the AviCard row of kCreationCases shows, and their failures would go
  // unnoticed.
  bool watch = false;
};
void PrintTo(const TwoFailuresCase& row, std::ostream* out) { *out << row.name; }

// A code belongs to a step of a recipe and not to a class: a missing RealVideoDecoder gives -411
// for clip.rm but -404 for clip.mkv. The tee and the video decoder show the order best. The card's
// AVI recipe ends with the tee's -408 when both fail, the software one with the decoder's -411.
const TwoFailuresCase kTwoFailuresCases[] = {
    {"Mp3CardDecoderBeforeSwapper", Mode::Card, "song.mp3", classes::AudioDecoderFilter, classes::PcmSwapper, -4},
    {"Mp3SoftSplitterBeforeDecoder", Mode::Soft, "song.mp3", classes::MPEG1Splitter, classes::AudioDecoderFilter, -2},
    {"WavCardParserBeforeSwapper", Mode::Card, "tone.wav", classes::WAVEParser, classes::PcmSwapper, -4},
    {"WavSoftSourceBeforeParser", Mode::Soft, "tone.wav", classes::SecondaryFileSource, classes::WAVEParser, -1},
    {"AviCardTeeBeforeVideoDecoder", Mode::Card, "film.avi", classes::InfTee, classes::DivxVideoDecoder, -408, true},
    {"AviCardVideoDecoderBeforeAudioDecoder", Mode::Card, "film.avi", classes::DivxVideoDecoder,
     classes::AudioDecoderFilter, -411, true},
    {"AviSoftVideoDecoderBeforeTee", Mode::Soft, "film.avi", classes::DivxVideoDecoder, classes::InfTee, -411},
    {"RealVideoDecoderBeforeTee", Mode::Soft, "clip.rm", classes::RealVideoDecoder, classes::InfTee, -411},
    {"RealAudioDecoderBeforeSelector", Mode::Soft, "clip.rm", classes::RealAudioDecoder, classes::ChannelSelector,
     -503},
    {"WmvSoundBeforeTee", Mode::Soft, "clip.wmv", classes::DMOWrapperFilter, classes::InfTee, -503},
    {"MatroskaVideoDecoderBeforeTee", Mode::Soft, "clip.mkv", classes::RealVideoDecoder, classes::InfTee, -404},
    {"MatroskaTeeBeforeAudioDecoder", Mode::Soft, "clip.mkv", classes::InfTee, classes::MatroskaAudioDecoder, -408},
};

class TwoFailures : public RecipeTest, public ::testing::WithParamInterface<TwoFailuresCase> {};

TEST_P(TwoFailures, TheEarlierCreationsCodeWins) {
  const TwoFailuresCase& row = GetParam();
  if (row.mode == Mode::Card) World().InstallCard();
  // The order of these two calls has no bearing on the result; what counts is which class the
  // recipe asks for first.
  World().FailCreation(row.earlier);
  World().FailCreation(row.later);
  Start(row.mode);
  if (row.watch) WatchInHostWindow();
  // An expectation and not an assertion, so that the check below also runs after the failed open:
  // the filters created before the failing step must be released as well.
  EXPECT_EQ(Open(row.file), row.expected) << Graph().Text();
  ExpectCloseReleasesEverything();
}
INSTANTIATE_TEST_SUITE_P(Recipes, TwoFailures, ::testing::ValuesIn(kTwoFailuresCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Two pin names for one step ----------------------------------------------------------------------------

// A filter that offers both names a step knows, the later one first in its own order: the step takes
// the name it tries first and leaves the other unconnected.
struct PinNamesCase {
  const char* name;
  Mode mode;
  const char* file;
  // Handed to OpenFileRm as its second argument. The rows for movie.vob choose a card mode with
  // it; the other rows pass 1.
  int mpeg_mode;
  CLSID filter;
  std::wstring replaced;              // the filter's pin that the offered pins take the place of
  std::vector<std::wstring> offered;  // in the filter's order
  std::string used;
  // Applied before the pins are swapped, for rows whose filter the recipe would otherwise have no
  // use for.
  WorldChange change = NoChange;
};
void PrintTo(const PinNamesCase& row, std::ostream* out) { *out << row.name; }

// The two StreamSwitcher rows need this: the switcher belongs to the stage for several tracks, so
// the demultiplexer must offer more than one audio output for it to be in the graph.
void TwoTracks(sim::World& w) { mpeg_test::SetAudioOutputs(w, classes::MainConceptDemux, 2); }

// The preferred name stands last on purpose. A step that simply took the filter's first matching
// pin would end up with "MPEG-2 Stream" and fail the row.
const std::vector<std::wstring> kStreamInputs = {L"MPEG-2 Stream", L"Input"};
const std::vector<std::wstring> kOutOrOutput = {L"Output", L"Out"};

// In each row the expected pin is the last one offered, for the same reason as in kStreamInputs.
// The two CardSplitter video rows work together to rank three names: with all of them offered
// "Video" is taken, and with "Video" gone "Video 0" goes before the program's pin.
const PinNamesCase kPinNamesCases[] = {
    {"DemultiplexerInputSoft", Mode::Soft, "movie.vob", VOD_MPEG_CARD_DIRECT, classes::MainConceptDemux, L"Input",
     kStreamInputs, "Input"},
    {"DemultiplexerInputCard", Mode::Card, "movie.vob", VOD_MPEG_CARD_PCM, classes::MainConceptDemux, L"Input",
     kStreamInputs, "Input"},
    {"DivxSplitterInputSoft", Mode::Soft, "film.avi", 1, classes::DivxSplitter, L"Input", kStreamInputs, "Input"},
    {"DivxSplitterInputCard", Mode::Card, "film.avi", 1, classes::DivxSplitter, L"Input", kStreamInputs, "Input"},
    {"RealSplitterInput", Mode::Soft, "clip.rm", 1, classes::RealMediaSplitter, L"Input", kStreamInputs, "Input"},
    {"CardSplitterInput", Mode::Card, "movie.vob", VOD_MPEG_CARD_PREVIEW, classes::CardSplitter, L"Input",
     kStreamInputs, "Input"},
    {"SwitcherOutputMpeg", Mode::Soft, "movie.vob", VOD_MPEG_CARD_DIRECT, classes::StreamSwitcher, L"Out",
     kOutOrOutput, "Out", TwoTracks},
    {"SwitcherOutputCard", Mode::Card, "movie.vob", VOD_MPEG_CARD_DIRECTSOUND, classes::StreamSwitcher, L"Out",
     kOutOrOutput, "Out", TwoTracks},
    {"SelectorOutputMpeg", Mode::Soft, "movie.vob", VOD_MPEG_CARD_DIRECT, classes::ChannelSelector, L"Out",
     kOutOrOutput, "Out"},
    {"SelectorOutputAvi", Mode::Soft, "film.avi", 1, classes::ChannelSelector, L"Out", kOutOrOutput, "Out"},
    {"SelectorOutputWmv", Mode::Soft, "clip.wmv", 1, classes::ChannelSelector, L"Out", kOutOrOutput, "Out"},
    {"SelectorOutputMatroska", Mode::Soft, "clip.mkv", 1, classes::ChannelSelector, L"Out", kOutOrOutput, "Out"},
    {"CardSplitterAudioBeforeAc3", Mode::Card, "movie.vob", VOD_MPEG_CARD_PREVIEW, classes::CardSplitter, L"Audio",
     {L"AC3", L"Audio"}, "Audio"},
    {"CardSplitterVideoFirst", Mode::Card, "movie.vob", VOD_MPEG_CARD_PREVIEW, classes::CardSplitter, L"Video",
     {L"Video (ID 224 @ Prog# 0)", L"Video 0", L"Video"}, "Video"},
    {"CardSplitterVideo0BeforeProgramVideo", Mode::Card, "movie.vob", VOD_MPEG_CARD_PREVIEW, classes::CardSplitter,
     L"Video", {L"Video (ID 224 @ Prog# 0)", L"Video 0"}, "Video 0"},
    {"WaveParserInputPinSoft", Mode::Soft, "tone.wav", 1, classes::WAVEParser, L"input pin",
     {L"input", L"input pin"}, "input pin"},
    {"WaveParserInputPinCard", Mode::Card, "tone.wav", 1, classes::WAVEParser, L"input pin",
     {L"input", L"input pin"}, "input pin"},
};

class FirstOfTwoPinNames : public RecipeTest, public ::testing::WithParamInterface<PinNamesCase> {};

TEST_P(FirstOfTwoPinNames, IsTakenWhenTheFilterOffersBoth) {
  const PinNamesCase& row = GetParam();
  if (row.mode == Mode::Card) World().InstallCard();
  row.change(World());
  // The filter is changed before Start and the open, so that the recipe meets the offered pins
  // when it creates the filter.
  OfferInstead(World(), row.filter, row.replaced, row.offered);
  Start(row.mode);
  ASSERT_EQ(OpenFileRm(MediaFile(row.file).c_str(), row.mpeg_mode), 0) << Graph().Text();
  const platform::GraphDescription graph = Graph();
  // The graph knows a filter by the name the recipe gave it, which can differ between recipes, so
  // the row holds the class and the name is looked up. An empty name means that the filter is not
  // in the graph, and the pin checks would then say nothing.
  const std::string filter = NameOfClass(graph, row.filter);
  ASSERT_NE(filter, "") << graph.Text();
  for (const std::wstring& offered : row.offered) {
    const std::string name = platform::Narrow(offered);
    // Both sides are truth values that must agree. With "Input" expected, the offered "MPEG-2
    // Stream" gives true on the right, so it must have no peer; "Input" gives false, so it must
    // have one.
    EXPECT_EQ(graph.PeerOf(filter, name).empty(), name != row.used) << name << "\n" << graph.Text();
  }
  ExpectCloseReleasesEverything();
}
INSTANTIATE_TEST_SUITE_P(Steps, FirstOfTwoPinNames, ::testing::ValuesIn(kPinNamesCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace recipe_test
