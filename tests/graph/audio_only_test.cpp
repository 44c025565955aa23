// MP3 and WAV graphs, to the card and to the DirectSound renderer.
#include "graph/recipes.h"
#include "recipe_harness.h"

namespace recipe_test {
namespace {

namespace classes = sim::classes;

// Source "Output" that the file source no longer offers once it failed to load the file.
void UnloadableFile(sim::World& world, const CLSID& source) {
  // The failed load has no code of its own; it shows at the step that connects the source. An MP3
  // gives -3, as when the splitter refuses, and a WAV gives -6 to the card but 0 in soft mode.
  FailLoad(world, source);
  RemovePin(world, source, L"Output");
}

// Each table has its own empty class, because googletest ties parameters to a suite by its class;
// sharing one would run every table in both modes and with both files.
class Mp3CardCodes : public RecipeCodes {};
TEST_P(Mp3CardCodes, OpenGivesTheFailingStepsCode) { Run(Mode::Card, "song.mp3"); }
// Each row changes the simulated world before the file is opened and names the code expected. A
// decoder that can't be created ends the build with -4, while one that refuses its input does not:
// the recipe then goes on without it, as the link case Mp3CardDecoderRefuses shows.
const CodeCase kMp3CardCases[] = {
    {"Built", NoChange, 0},
    {"NoFileSource", [](sim::World& w) { w.Remove(classes::PrimaryFileSource); }, -1},
    {"NoSplitter", [](sim::World& w) { w.Remove(classes::MPEG1Splitter); }, -2},
    {"SplitterRefusesSource", [](sim::World& w) { Refuse(w, classes::MPEG1Splitter, L"Input"); }, -3},
    {"UnloadableFile", [](sim::World& w) { UnloadableFile(w, classes::PrimaryFileSource); }, -3},
    {"NoAudioDecoder", [](sim::World& w) { w.FailCreation(classes::AudioDecoderFilter); }, -4},
    {"NoPcmSwapper", [](sim::World& w) { w.Remove(classes::PcmSwapper); }, -5},
    {"SwapperRefusesDecoder", [](sim::World& w) { Refuse(w, classes::PcmSwapper, L"Input"); }, -6},
    {"CardRefusesAudio", [](sim::World& w) { Refuse(w, classes::CardFilter, L"Audio In"); }, -7},
};
INSTANTIATE_TEST_SUITE_P(Mp3Card, Mp3CardCodes, ::testing::ValuesIn(kMp3CardCases), CaseName);

class Mp3SoftCodes : public RecipeCodes {};
TEST_P(Mp3SoftCodes, OpenGivesTheFailingStepsCode) { Run(Mode::Soft, "song.mp3"); }
// The codes match the card table down to -4. After that a refusing decoder still counts as
// success, with 0, and a missing renderer gives -17.
const CodeCase kMp3SoftCases[] = {
    {"Built", NoChange, 0},
    {"NoFileSource", [](sim::World& w) { w.Remove(classes::PrimaryFileSource); }, -1},
    {"NoSplitter", [](sim::World& w) { w.Remove(classes::MPEG1Splitter); }, -2},
    {"SplitterRefusesSource", [](sim::World& w) { Refuse(w, classes::MPEG1Splitter, L"Input"); }, -3},
    {"UnloadableFile", [](sim::World& w) { UnloadableFile(w, classes::PrimaryFileSource); }, -3},
    {"NoAudioDecoder", [](sim::World& w) { w.FailCreation(classes::AudioDecoderFilter); }, -4},
    {"DecoderRefusesAudio", [](sim::World& w) { Refuse(w, classes::AudioDecoderFilter, L"In"); }, 0},
    {"NoAudioRenderer", [](sim::World& w) { w.Remove(classes::DSoundRender); }, -17},
};
INSTANTIATE_TEST_SUITE_P(Mp3Soft, Mp3SoftCodes, ::testing::ValuesIn(kMp3SoftCases), CaseName);

class WavCardCodes : public RecipeCodes {};
TEST_P(WavCardCodes, OpenGivesTheFailingStepsCode) { Run(Mode::Card, "tone.wav"); }
// The last number, where given, is the track count expected after the open. The parser's input is
// accepted under the name "input pin" or "input", so renaming it to "sink" makes it count as
// absent, with -5. A missing swapper gives -18, out of sequence with the neighbouring -7 and -8.
const CodeCase kWavCardCases[] = {
    {"Built", NoChange, 0, 1},
    {"NoFileSource", [](sim::World& w) { w.Remove(classes::SecondaryFileSource); }, -1},
    {"NoWaveParser", [](sim::World& w) { w.Remove(classes::WAVEParser); }, -4},
    {"ParserInputNamedInput", [](sim::World& w) { RenamePin(w, classes::WAVEParser, L"input pin", L"input"); }, 0},
    {"ParserWithoutInput", [](sim::World& w) { RenamePin(w, classes::WAVEParser, L"input pin", L"sink"); }, -5},
    {"ParserRefusesSource", [](sim::World& w) { Refuse(w, classes::WAVEParser, L"input pin"); }, -6},
    {"UnloadableFile", [](sim::World& w) { UnloadableFile(w, classes::SecondaryFileSource); }, -6},
    {"ParserWithoutOutput", [](sim::World& w) { RemovePin(w, classes::WAVEParser, L"output"); }, -7},
    // The one track is counted just before the swapper meets the card: not sooner, and also when that fails.
    {"NoPcmSwapper", [](sim::World& w) { w.Remove(classes::PcmSwapper); }, -18, 0},
    {"SwapperRefusesParser", [](sim::World& w) { Refuse(w, classes::PcmSwapper, L"Input"); }, -8, 0},
    {"CardRefusesAudio", [](sim::World& w) { Refuse(w, classes::CardFilter, L"Audio In"); }, -9, 1},
};
INSTANTIATE_TEST_SUITE_P(WavCard, WavCardCodes, ::testing::ValuesIn(kWavCardCases), CaseName);

class WavSoftCodes : public RecipeCodes {};
TEST_P(WavSoftCodes, OpenGivesTheFailingStepsCode) { Run(Mode::Soft, "tone.wav"); }
// Soft mode is more lenient than the card recipe: when the parser can't be joined to the source
// the open still gives 0 instead of -6. A parser without an output gives -17, the same code as a
// missing renderer, where the card recipe has -7.
const CodeCase kWavSoftCases[] = {
    {"Built", NoChange, 0},
    {"NoFileSource", [](sim::World& w) { w.Remove(classes::SecondaryFileSource); }, -1},
    {"NoWaveParser", [](sim::World& w) { w.Remove(classes::WAVEParser); }, -4},
    {"ParserInputNamedInput", [](sim::World& w) { RenamePin(w, classes::WAVEParser, L"input pin", L"input"); }, 0},
    {"ParserWithoutInput", [](sim::World& w) { RenamePin(w, classes::WAVEParser, L"input pin", L"sink"); }, -5},
    {"ParserRefusesSource", [](sim::World& w) { Refuse(w, classes::WAVEParser, L"input pin"); }, 0},
    {"UnloadableFile", [](sim::World& w) { UnloadableFile(w, classes::SecondaryFileSource); }, 0},
    {"ParserWithoutOutput", [](sim::World& w) { RemovePin(w, classes::WAVEParser, L"output"); }, -17},
    {"NoAudioRenderer", [](sim::World& w) { w.Remove(classes::DSoundRender); }, -17},
};
INSTANTIATE_TEST_SUITE_P(WavSoft, WavSoftCodes, ::testing::ValuesIn(kWavSoftCases), CaseName);

// Filters added with no name carry the name the graph manager made up from their class. Two monitors:
// the sound-only graphs leave the second screen alone.
class AudioOnlyLinks : public RecipeLinks {};
TEST_P(AudioOnlyLinks, JoinThePinsInTheStepsOrderAndManner) { Run(); }
// The method is part of what is compared. ConnectDirect joins exactly the two pins named, while
// Connect allows the graph manager to put other filters between them. In the refusal row the
// decoder has to be removed after the failed connection and before the splitter is joined to the
// card, and no link to the swapper may appear.
const LinkCase kAudioOnlyLinks[] = {
    {"Mp3Card",
     Mode::Card,
     "song.mp3",
     {
         R"-(ConnectDirect "PrimaryFileSource"."Output" -> "Track Switcher"."Input" = S_OK)-",
         R"-(ConnectDirect "Track Switcher"."Audio" -> "AudioDecoderFilter"."In" = S_OK)-",
         R"-(ConnectDirect "AudioDecoderFilter"."Out" -> "PcmSwapper"."Input" = S_OK)-",
         R"-(ConnectDirect "PcmSwapper"."Output" -> "CardFilter"."Audio In" = S_OK)-",
     },
     0, NoChange, false, true},
    {"Mp3CardDecoderRefuses",
     Mode::Card,
     "song.mp3",
     {
         R"-(ConnectDirect "PrimaryFileSource"."Output" -> "Track Switcher"."Input" = S_OK)-",
         R"-(ConnectDirect "Track Switcher"."Audio" -> "AudioDecoderFilter"."In" = 0x80040207)-",
         R"-(RemoveFilter "AudioDecoderFilter")-",
         R"-(ConnectDirect "Track Switcher"."Audio" -> "CardFilter"."Audio In" = S_OK)-",
     },
     0, [](sim::World& w) { Refuse(w, classes::AudioDecoderFilter, L"In"); }},
    {"Mp3Soft",
     Mode::Soft,
     "song.mp3",
     {
         R"-(ConnectDirect "PrimaryFileSource"."Output" -> "Track Switcher"."Input" = S_OK)-",
         R"-(ConnectDirect "Track Switcher"."Audio" -> "AudioDecoderFilter"."In" = S_OK)-",
         R"-(Connect "AudioDecoderFilter"."Out" -> "Default_DirectSound_Device"."Audio Input pin (rendered)" = S_OK)-",
     },
     0, NoChange, false, true},
    {"WavCard",
     Mode::Card,
     "tone.wav",
     {
         R"-(ConnectDirect "SecondaryFileSource"."Output" -> "WAVE Parser"."input pin" = S_OK)-",
         R"-(Connect "WAVE Parser"."output" -> "Sigma_Pcm_Swapper"."Input" = S_OK)-",
         R"-(ConnectDirect "Sigma_Pcm_Swapper"."Output" -> "FSigmaMpegDecoder"."Audio In" = S_OK)-",
     },
     0, NoChange, false, true},
    {"WavSoft",
     Mode::Soft,
     "tone.wav",
     {
         R"-(ConnectDirect "SecondaryFileSource"."Output" -> "WAVE Parser"."input pin" = S_OK)-",
         R"-(Connect "WAVE Parser"."output" -> "Default_DirectSound_Device"."Audio Input pin (rendered)" = S_OK)-",
     },
     0, NoChange, false, true},
};
// With an empty prefix the tests are named by suite and case alone.
INSTANTIATE_TEST_SUITE_P(, AudioOnlyLinks, ::testing::ValuesIn(kAudioOnlyLinks), LinkCaseName);

class AudioOnlyGraphs : public RecipeTest {};

TEST_F(AudioOnlyGraphs, Mp3ReachesTheCardThroughDecoderAndSwapper) {
  Start(Mode::Card);
  ASSERT_EQ(Open("song.mp3"), 0);
  const auto graph = Graph();
  // These filters were added without a name, so they are looked up by class rather than by a fixed
  // string that depends on the graph manager.
  const std::string source = NameOfClass(graph, classes::PrimaryFileSource);
  const std::string decoder = NameOfClass(graph, classes::AudioDecoderFilter);
  const std::string swapper = NameOfClass(graph, classes::PcmSwapper);
  const std::string card = NameOfClass(graph, classes::CardFilter);
  // The splitter does get its name from the recipe, so the checks below can use it directly.
  EXPECT_EQ(NameOfClass(graph, classes::MPEG1Splitter), "Track Switcher");
  EXPECT_TRUE(graph.HasConnection(source, "Output", "Track Switcher", "Input")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("Track Switcher", "Audio", decoder, "In")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection(decoder, "Out", swapper, "Input")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection(swapper, "Output", card, "Audio In")) << graph.Text();
  // An empty peer means the pin is unconnected: sound alone must leave the card's video input
  // free.
  EXPECT_EQ(graph.PeerOf(card, "Video In"), "");
  EXPECT_FALSE(graph.HasClass(classes::DSoundRender));
  // Comes last in each test, because it closes the graph that the checks before it describe.
  ExpectCloseReleasesEverything();
}

TEST_F(AudioOnlyGraphs, Mp3CardDecodesItselfWhenTheDecoderRefuses) {
  // The refusal has to be in place before the file is opened, since the recipe tries the decoder
  // only while building.
  Refuse(World(), classes::AudioDecoderFilter, L"In");
  Start(Mode::Card);
  ASSERT_EQ(Open("song.mp3"), 0);
  const auto graph = Graph();
  EXPECT_FALSE(graph.HasClass(classes::AudioDecoderFilter)) << graph.Text();
  // The swapper sits behind the decoder in the normal chain, so without the decoder it must be
  // absent too, and the splitter's audio goes straight to the card.
  EXPECT_FALSE(graph.HasClass(classes::PcmSwapper));
  EXPECT_TRUE(graph.HasConnection("Track Switcher", "Audio", NameOfClass(graph, classes::CardFilter), "Audio In"))
      << graph.Text();
  ExpectCloseReleasesEverything();
}

TEST_F(AudioOnlyGraphs, Mp3SoftOpensSilentlyWhenTheDecoderRefuses) {
  Refuse(World(), classes::AudioDecoderFilter, L"In");
  Start(Mode::Soft);
  ASSERT_EQ(Open("song.mp3"), 0);
  const auto graph = Graph();
  // Unlike in card mode, the refusing decoder stays in the graph; the build just stops short of
  // the renderer.
  EXPECT_TRUE(graph.HasClass(classes::AudioDecoderFilter));
  EXPECT_FALSE(graph.HasClass(classes::DSoundRender)) << graph.Text();
  // The open counts as a full success for the caller: the state is ready even though nothing will
  // be heard.
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_READY);
  ExpectCloseReleasesEverything();
}

TEST_F(AudioOnlyGraphs, Mp3SoftEndsAtTheDirectSoundRenderer) {
  Start(Mode::Soft);
  ASSERT_EQ(Open("song.mp3"), 0);
  const auto graph = Graph();
  EXPECT_TRUE(graph.HasConnection(NameOfClass(graph, classes::AudioDecoderFilter), "Out", "Default_DirectSound_Device",
                                  "Audio Input pin (rendered)"))
      << graph.Text();
  // The swapper belongs to the card chain only; here the decoder's output goes to the renderer.
  EXPECT_FALSE(graph.HasClass(classes::PcmSwapper));
  ExpectCloseReleasesEverything();
}

TEST_F(AudioOnlyGraphs, WavReachesTheCardThroughTheNamedSwapper) {
  Start(Mode::Card);
  ASSERT_EQ(Open("tone.wav"), 0);
  const auto graph = Graph();
  const std::string parser = NameOfClass(graph, classes::WAVEParser);
  EXPECT_TRUE(graph.HasConnection(NameOfClass(graph, classes::SecondaryFileSource), "Output", parser, "input pin"))
      << graph.Text();
  // The WAV recipe names its swapper, unlike the MP3 recipe, so the fixed name is itself part of
  // what is checked.
  EXPECT_TRUE(graph.HasConnection(parser, "output", "Sigma_Pcm_Swapper", "Input")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("Sigma_Pcm_Swapper", "Output", "FSigmaMpegDecoder", "Audio In")) << graph.Text();
  EXPECT_EQ(graph.PeerOf("FSigmaMpegDecoder", "Video In"), "");
  // A WAV file is taken apart by the wave parser, so the splitter that carries this name for MP3
  // must not be there.
  EXPECT_FALSE(graph.HasFilter("Track Switcher"));
  ExpectCloseReleasesEverything();
}

TEST_F(AudioOnlyGraphs, WavSoftOpensSilentlyWhenTheParserRefusesTheSource) {
  Refuse(World(), classes::WAVEParser, L"input pin");
  Start(Mode::Soft);
  ASSERT_EQ(Open("tone.wav"), 0);
  const auto graph = Graph();
  // The parser is left in the graph unconnected, and no renderer is added behind it.
  EXPECT_TRUE(graph.HasClass(classes::WAVEParser));
  EXPECT_FALSE(graph.HasClass(classes::DSoundRender)) << graph.Text();
  ExpectCloseReleasesEverything();
}

TEST_F(AudioOnlyGraphs, WavSoftEndsAtTheDirectSoundRenderer) {
  Start(Mode::Soft);
  ASSERT_EQ(Open("tone.wav"), 0);
  const auto graph = Graph();
  // The parser feeds the renderer without a decoder or a swapper named in between.
  EXPECT_TRUE(graph.HasConnection(NameOfClass(graph, classes::WAVEParser), "output", "Default_DirectSound_Device",
                                  "Audio Input pin (rendered)"))
      << graph.Text();
  ExpectCloseReleasesEverything();
}

// Called with no card filter, a card recipe fails at the card's pin instead of calling into nothing.
struct CardlessCase {
  const char* name;
  // Points straight at a recipe function, so that it can be called without the usual open, which
  // would pick the recipe by mode.
  std::int32_t (*recipe)(vod::BuildContext&, const std::string&);
  const char* file;
  // For MP3 and WAV this is the code the tables above give when the card refuses audio, -7 and -9:
  // a missing card and a refusing one look the same to the caller.
  std::int32_t expected;
};
void PrintTo(const CardlessCase& row, std::ostream* out) { *out << row.name; }
const CardlessCase kCardlessCases[] = {
    {"Mp3Card", vod::BuildMp3Card, "song.mp3", -7},
    {"WavCard", vod::BuildWavCard, "tone.wav", -9},
    {"AviCard", vod::BuildAviCard, "film.avi", -8},
};

class CardRecipeWithoutCard : public RecipeTest, public ::testing::WithParamInterface<CardlessCase> {};

TEST_P(CardRecipeWithoutCard, StopsAtTheCardStep) {
  // Soft mode is what leaves the engine without a card filter.
  Start(Mode::Soft);
  // Stops the test if a card is present after all, since the recipe could then succeed and the
  // case would prove nothing.
  ASSERT_FALSE(vod::EngineState.CardFilter);
  // The context is made from the engine's own state, so what the recipe builds can be seen through
  // Graph() and is released by the normal close.
  vod::BuildContext context = vod::EngineBuildContext(vod::EngineState);
  EXPECT_EQ(GetParam().recipe(context, MediaFile(GetParam().file)), GetParam().expected) << Graph().Text();
  // The recipe stopped partway and left filters behind; closing must release such an unfinished
  // graph as well.
  ExpectCloseReleasesEverything();
}
INSTANTIATE_TEST_SUITE_P(, CardRecipeWithoutCard, ::testing::ValuesIn(kCardlessCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace recipe_test
