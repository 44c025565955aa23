// Matroska graphs, and the audio track count and "Track Switcher" that each recipe leaves behind.
#include "recipe_harness.h"

namespace recipe_test {
namespace {

namespace classes = sim::classes;

// The source's outputs: "Video 1" as it is, then audio outputs named `names`.
void SourceAudio(sim::World& w, std::vector<std::wstring> names, platform::MediaType type = sim::types::kMpegAudio) {
  // Bound by reference, so the edits below change the source's description in the world itself and
  // not a copy of it.
  auto& pins = w.Filter(classes::MatroskaSource).pins;
  // Only outputs are dropped, so input pins survive. Clearing first makes the call repeatable:
  // after `ThreeTracks`, a call with two names leaves two audio outputs, not five.
  std::erase_if(pins, [](const sim::PinSpec& pin) { return pin.direction == PINDIR_OUTPUT && pin.name != L"Video 1"; });
  for (std::wstring& name : names) pins.push_back({std::move(name), PINDIR_OUTPUT, {type}});
}
// An empty list leaves "Video 1" as the one output. The recipe treats that as a picture without
// sound: code 0 and a track count of 0.
void NoSound(sim::World& w) { SourceAudio(w, {}); }
// The order of the names is the order of the pins, and the tests depend on it: the recipe hands
// out tracks from the back, so "Audio 2" lands on the switcher's "Input 1".
void TwoTracks(sim::World& w) { SourceAudio(w, {L"Audio 1", L"Audio 2"}); }
void ThreeTracks(sim::World& w) { SourceAudio(w, {L"Audio 1", L"Audio 2", L"Audio 3"}); }
// The decoder stays installed and only turns down its input. That is what brings in the DivX
// decoder; a RealVideo decoder that is missing altogether ends the open with -404 instead.
void RealDecoderRefuses(sim::World& w) { Refuse(w, classes::RealVideoDecoder, L"In"); }

class MkvSoftCodes : public RecipeCodes {};
// Each row changes the simulated world, opens the file and compares the return code and the track
// count. Several codes differ in just one step, so a row has to break that step and leave the
// earlier ones working.
TEST_P(MkvSoftCodes, OpenGivesTheFailingStepsCode) { Run(Mode::Soft, "clip.mkv"); }
// The number after the code is the track count left behind, which also shows how far the recipe
// got. Failures up to -414 leave 0, the host window's renderer included, because the tracks are
// counted after the picture is joined. From -415 on, the count is already set: 2 for two tracks, 1
// for one. The optional last value asks for a host window, without which the renderer steps behind
// -413 and -414 are not reached.
const CodeCase kMkvSoftCases[] = {
    {"Built", NoChange, 0, 1},
    {"BuiltInHostWindow", NoChange, 0, 1, true},
    {"NoSource", [](sim::World& w) { w.Remove(classes::MatroskaSource); }, -401, 0},
    {"UnloadableFile", [](sim::World& w) { FailLoad(w, classes::MatroskaSource); }, -402, 0},
    {"SourceWithoutFileSourceInterface",
     [](sim::World& w) { w.Filter(classes::MatroskaSource).file_source_load = std::nullopt; }, -402, 0},
    {"NoVideo1", [](sim::World& w) { RenamePin(w, classes::MatroskaSource, L"Video 1", L"Video 2"); }, -403, 0},
    {"NoRealVideoDecoder", [](sim::World& w) { w.Remove(classes::RealVideoDecoder); }, -404, 0},
    {"RealVideoDecoderWithoutIn", [](sim::World& w) { RenamePin(w, classes::RealVideoDecoder, L"In", L"Sink"); }, -110,
     0},
    {"DivxDecoderTakesOver", RealDecoderRefuses, 0, 1},
    {"NoDivxDecoderToTakeOver",
     [](sim::World& w) {
       // The refusal has to come along with the removal: with a willing RealVideo decoder the DivX
       // decoder is not asked for, and its absence would go unnoticed.
       RealDecoderRefuses(w);
       w.Remove(classes::DivxVideoDecoder);
     },
     -405, 0},
    {"BothDecodersRefuse",
     [](sim::World& w) {
       // Both must refuse to reach -406. With the first refusal alone the open succeeds, as the
       // row "DivxDecoderTakesOver" shows.
       RealDecoderRefuses(w);
       Refuse(w, classes::DivxVideoDecoder, L"In");
     },
     -406, 0},
    {"NoTee", [](sim::World& w) { w.Remove(classes::InfTee); }, -408, 0},
    {"TeeRefusesDecoder", [](sim::World& w) { Refuse(w, classes::RealVideoDecoder, L"Out"); }, -409, 0},
    {"HostWindowWithoutRenderer", RemoveVideoRenderers, -413, 0, true},
    {"HostWindowRefusesPicture",
     [](sim::World& w) { Pin(w, classes::RealVideoDecoder, L"Out").types = {sim::types::kAc3Audio}; }, -414, 0, true},
    {"WithoutSound", NoSound, 0, 0},
    {"TwoTracks", TwoTracks, 0, 2},
    {"TwoTracksNoSwitcher",
     [](sim::World& w) {
       // Two tracks are needed for the stream switcher to matter. A single track goes through the
       // channel selector, so removing the switcher would then change nothing.
       TwoTracks(w);
       w.Remove(classes::StreamSwitcher);
     },
     -415, 2},
    {"TwoTracksSwitcherRefuses",
     [](sim::World& w) {
       TwoTracks(w);
       // The assignment covers the whole pin list: inputs are set to refuse, and the output is set
       // to accept. The failure therefore comes from joining a track to an input, which is -416,
       // and not from the output side.
       for (auto& pin : w.Filter(classes::StreamSwitcher).pins) pin.refuses_connections = pin.direction == PINDIR_INPUT;
     },
     -416, 2},
    {"TwoTracksSwitcherWithoutOutput",
     [](sim::World& w) {
       TwoTracks(w);
       // "Pass" is not a name the recipe takes for the output. The result is -17, the same code as
       // for a missing audio renderer, while the channel selector without a usable output gives
       // -2222 on the one-track path.
       RenamePin(w, classes::StreamSwitcher, L"Out", L"Pass");
     },
     -17, 2},
    {"NoAudioDecoder", [](sim::World& w) { w.Remove(classes::MatroskaAudioDecoder); }, -417, 1},
    {"DecoderRefusesAudio", [](sim::World& w) { Refuse(w, classes::MatroskaAudioDecoder, L"In"); }, -418, 1},
    {"NoChannelSelector", [](sim::World& w) { w.Remove(classes::ChannelSelector); }, -419, 1},
    {"SelectorRefusesDecoder", [](sim::World& w) { Refuse(w, classes::ChannelSelector, L"In"); }, -420, 1},
    {"SelectorOutputNamedOutput", [](sim::World& w) { RenamePin(w, classes::ChannelSelector, L"Out", L"Output"); }, 0,
     1},
    {"SelectorWithoutOutput", [](sim::World& w) { RenamePin(w, classes::ChannelSelector, L"Out", L"Pass"); }, -2222,
     1},
    {"NoAudioRenderer", [](sim::World& w) { w.Remove(classes::DSoundRender); }, -17, 1},
};
INSTANTIATE_TEST_SUITE_P(MkvSoft, MkvSoftCodes, ::testing::ValuesIn(kMkvSoftCases), CaseName);

// The video chain is joined directly, the audio chain intelligently; the switcher's inputs take the
// tracks last first. PCM tracks need no decoder inserted in front of the switcher.
class MkvLinks : public RecipeLinks {};
// Compares the journal's connection and removal lines with the row's list, so a changed order, or
// a `Connect` where `ConnectDirect` is expected, shows up even if the finished graph looks the
// same.
TEST_P(MkvLinks, JoinThePinsInTheStepsOrderAndManner) { Run(); }
// The two closing flags of the first row go with its two window lines; the second row leaves them
// out, so its tee gets no renderer joined. A refused join is listed with its error code, followed
// by the removal of the decoder that refused.
const LinkCase kMkvLinks[] = {
    {"OneTrack",
     Mode::Soft,
     "clip.mkv",
     {
         R"-(ConnectDirect "MPG_Source_0"."Video 1" -> "RMVB_Video_Decoder"."In" = S_OK)-",
         R"-(ConnectDirect "RMVB_Video_Decoder"."Out" -> "VideoTee"."Input" = S_OK)-",
         R"-(Connect "VideoTee"."Output1" -> "First Video Window"."VMR Input0" = S_OK)-",
         R"-(Connect "VideoTee"."Output2" -> "Second Video Window"."VMR Input0" = S_OK)-",
         R"-(Connect "MPG_Source_0"."Audio 1" -> "AudioDecoder"."In" = S_OK)-",
         R"-(Connect "AudioDecoder"."Out" -> "Track Switcher"."In" = S_OK)-",
         R"-(Connect "Track Switcher"."Out" -> "Default_DirectSound_Device"."Audio Input pin (rendered)" = S_OK)-",
     },
     0, NoChange, true, true},
    {"DivxDecoderTakesOverWithTwoTracks",
     Mode::Soft,
     "clip.mkv",
     {
         R"-(ConnectDirect "MPG_Source_0"."Video 1" -> "RMVB_Video_Decoder"."In" = 0x80040207)-",
         R"-(RemoveFilter "RMVB_Video_Decoder")-",
         R"-(ConnectDirect "MPG_Source_0"."Video 1" -> "DivX_Viedo_Decoder"."In" = S_OK)-",
         R"-(ConnectDirect "DivX_Viedo_Decoder"."Out" -> "VideoTee"."Input" = S_OK)-",
         R"-(Connect "MPG_Source_0"."Audio 2" -> "Track Switcher"."Input 1" = S_OK)-",
         R"-(Connect "MPG_Source_0"."Audio 1" -> "Track Switcher"."Input 2" = S_OK)-",
         R"-(Connect "Track Switcher"."Out" -> "Default_DirectSound_Device"."Audio Input pin (rendered)" = S_OK)-",
     },
     0,
     [](sim::World& w) {
       RealDecoderRefuses(w);
       // With PCM the journal pairs the source's outputs directly with the switcher: two tracks
       // give "Audio 2" to "Input 1" and "Audio 1" to "Input 2".
       SourceAudio(w, {L"Audio 1", L"Audio 2"}, sim::types::kPcm);
     }},
};
INSTANTIATE_TEST_SUITE_P(, MkvLinks, ::testing::ValuesIn(kMkvLinks), LinkCaseName);

class MatroskaGraphs : public RecipeTest {};

TEST_F(MatroskaGraphs, DivxDecoderReplacesTheRefusingRealVideoDecoder) {
  RealDecoderRefuses(World());
  Start(Mode::Soft);
  // Drops what start-up wrote, so that the list of removals checked further down comes from this
  // one open.
  platform::TheJournal().Clear();
  ASSERT_EQ(Open("clip.mkv"), 0);
  const auto graph = Graph();
  EXPECT_FALSE(graph.HasFilter("RMVB_Video_Decoder")) << graph.Text();
  // Asked by class as well as by name, since a decoder left in the graph under another name would
  // pass the name check.
  EXPECT_FALSE(graph.HasClass(classes::RealVideoDecoder));
  EXPECT_TRUE(graph.HasConnection("MPG_Source_0", "Video 1", "DivX_Viedo_Decoder", "In")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("DivX_Viedo_Decoder", "Out", "VideoTee", "Input")) << graph.Text();
  // The whole list is compared, so a second removal would fail the test just as a missing one
  // would.
  EXPECT_EQ(platform::TheJournal().Matching("RemoveFilter"),
            std::vector<std::string>{"RemoveFilter \"RMVB_Video_Decoder\""});
  ExpectCloseReleasesEverything();
}

// Only the first decoder is taken out after a refusal. When the second refuses too, the recipe
// returns -406 and leaves it in the graph, unconnected.
TEST_F(MatroskaGraphs, BothDecodersRefusingLeavesTheDivxDecoderIn) {
  RealDecoderRefuses(World());
  Refuse(World(), classes::DivxVideoDecoder, L"In");
  Start(Mode::Soft);
  ASSERT_EQ(Open("clip.mkv"), -406);
  const auto graph = Graph();
  EXPECT_TRUE(graph.HasFilter("DivX_Viedo_Decoder")) << graph.Text();
  EXPECT_FALSE(graph.HasFilter("RMVB_Video_Decoder"));
  // An empty string means that the pin has no partner: the failed attempts left the source's video
  // output free.
  EXPECT_EQ(graph.PeerOf("MPG_Source_0", "Video 1"), "");
  // A failed open leaves a partly built graph behind, and closing has to release that as well.
  ExpectCloseReleasesEverything();
}

TEST_F(MatroskaGraphs, OneTrackGoesThroughDecoderAndChannelSelector) {
  Start(Mode::Soft);
  ASSERT_EQ(Open("clip.mkv"), 0);
  const auto graph = Graph();
  EXPECT_TRUE(graph.HasConnection("MPG_Source_0", "Video 1", "RMVB_Video_Decoder", "In")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("MPG_Source_0", "Audio 1", "AudioDecoder", "In")) << graph.Text();
  // The name "AudioDecoder" is checked against its class, because filter names here are labels
  // given by the recipe and say nothing certain about what was created.
  EXPECT_EQ(NameOfClass(graph, classes::MatroskaAudioDecoder), "AudioDecoder");
  EXPECT_TRUE(graph.HasConnection("AudioDecoder", "Out", "Track Switcher", "In")) << graph.Text();
  // With one track the label "Track Switcher" sits on the channel selector; with several it sits
  // on the stream switcher. Code that looks the filter up by name can meet either class.
  EXPECT_EQ(NameOfClass(graph, classes::ChannelSelector), "Track Switcher");
  EXPECT_TRUE(graph.HasConnection("Track Switcher", "Out", "Default_DirectSound_Device", "Audio Input pin (rendered)"));
  EXPECT_FALSE(graph.HasClass(classes::StreamSwitcher));
  ExpectCloseReleasesEverything();
}

TEST_F(MatroskaGraphs, FileWithoutSoundPlaysPictureOnly) {
  NoSound(World());
  Start(Mode::Soft);
  ASSERT_EQ(Open("clip.mkv"), 0);
  const auto graph = Graph();
  EXPECT_TRUE(graph.HasFilter("VideoTee"));
  // Without audio outputs the whole sound chain is left out, not just left unconnected.
  EXPECT_FALSE(graph.HasFilter("Track Switcher")) << graph.Text();
  EXPECT_FALSE(graph.HasFilter("Default_DirectSound_Device"));
  EXPECT_EQ(vod::EngineState.AudioTrackCount, 0);
  ExpectCloseReleasesEverything();
}

TEST_F(MatroskaGraphs, SwitcherInputsTakeTheTracksLastFirst) {
  // PCM needs no decoder in front of the switcher, so each track meets its input directly.
  SourceAudio(World(), {L"Audio 1", L"Audio 2", L"Audio 3"}, sim::types::kPcm);
  Start(Mode::Soft);
  ASSERT_EQ(Open("clip.mkv"), 0);
  const auto graph = Graph();
  EXPECT_EQ(NameOfClass(graph, classes::StreamSwitcher), "Track Switcher");
  // With n tracks, "Input k" gets track n + 1 - k. Here n is 3, so input 1 gets "Audio 3", input 2
  // gets "Audio 2" and input 3 gets "Audio 1".
  EXPECT_EQ(graph.PeerOf("Track Switcher", "Input 1"), "MPG_Source_0.Audio 3") << graph.Text();
  EXPECT_EQ(graph.PeerOf("Track Switcher", "Input 2"), "MPG_Source_0.Audio 2");
  EXPECT_EQ(graph.PeerOf("Track Switcher", "Input 3"), "MPG_Source_0.Audio 1");
  EXPECT_EQ(graph.PeerOf("Track Switcher", "Input 4"), "");
  EXPECT_TRUE(graph.HasConnection("Track Switcher", "Out", "Default_DirectSound_Device", "Audio Input pin (rendered)"));
  EXPECT_EQ(vod::EngineState.AudioTrackCount, 3);
  ExpectCloseReleasesEverything();
}

TEST_F(MatroskaGraphs, AudioOutputsAreRecognisedWhateverTheirCase) {
  // The three outputs share the PCM type, so the recipe can tell them apart by name alone. The
  // lower-case "ac3" and the mixed-case "Pcm" must count as audio, and "Subtitles" must not.
  SourceAudio(World(), {L"ac3 main", L"Subtitles", L"Pcm commentary"}, sim::types::kPcm);
  Start(Mode::Soft);
  ASSERT_EQ(Open("clip.mkv"), 0);
  const auto graph = Graph();
  EXPECT_EQ(vod::EngineState.AudioTrackCount, 2);
  // The reversed order applies to the recognised outputs only: "Subtitles" lies between them but
  // takes up no input.
  EXPECT_EQ(graph.PeerOf("Track Switcher", "Input 1"), "MPG_Source_0.Pcm commentary") << graph.Text();
  EXPECT_EQ(graph.PeerOf("Track Switcher", "Input 2"), "MPG_Source_0.ac3 main");
  EXPECT_EQ(graph.PeerOf("MPG_Source_0", "Subtitles"), "");
  EXPECT_TRUE(graph.HasConnection("MPG_Source_0", "Video 1", "RMVB_Video_Decoder", "In"));
  ExpectCloseReleasesEverything();
}

// What each recipe leaves for the audio controls: AudioTrackCount right after InitDriverRm and after an
// earlier open of a two-track file, and the class of the filter named "Track Switcher".
struct TrackCase {
  const char* name;
  const char* file;
  Mode mode;
  WorldChange change;  // must be repeatable: it is applied again after the two-track open
  // Expected from both opens of the file, so an earlier two-track file must not change the
  // outcome.
  std::int32_t code;
  // The count after a first open. A 0 can mean that the recipe wrote 0 or that it wrote nothing;
  // the next field tells the two apart.
  std::int32_t tracks_after_init;
  // A 2 here is the earlier file's count still standing. "Mp3Soft" has 0 and then 2, so its recipe
  // leaves the count alone; "MkvWithoutSound" has 0 and 0, so that recipe writes it.
  std::int32_t tracks_after_two;
  const CLSID* track_switcher;  // nullptr: no filter of that name
};
// GoogleTest finds this overload by argument lookup and prints the row's name in failure messages
// in place of its raw bytes.
void PrintTo(const TrackCase& row, std::ostream* out) { *out << row.name; }
// Missing sound is no single case: the RealMedia and WMV recipes fail with -17, while the AVI
// recipe in card mode still returns 0.
void NoRealSound(sim::World& w) { RemovePin(w, classes::RealMediaSplitter, L"Output 00 (Audio Stream)"); }
void NoWmvSound(sim::World& w) { RemovePin(w, classes::WMAsfReader, L"Raw Audio 0"); }
void NoAviSound(sim::World& w) { RemovePin(w, classes::DivxSplitter, L"Audio 1"); }
// The same -17 can leave different counts: "RealWithoutSound" ends with 1 both times, so its count
// is written before the failure, whereas "WmvWithoutSound" keeps whatever was there, 0 and then 2.
const TrackCase kTrackCases[] = {
    {"Mp3Card", "song.mp3", Mode::Card, NoChange, 0, 0, 2, &classes::MPEG1Splitter},
    {"Mp3Soft", "song.mp3", Mode::Soft, NoChange, 0, 0, 2, &classes::MPEG1Splitter},
    {"WavCard", "tone.wav", Mode::Card, NoChange, 0, 1, 2, nullptr},
    {"WavSoft", "tone.wav", Mode::Soft, NoChange, 0, 0, 2, nullptr},
    {"AviCard", "film.avi", Mode::Card, NoChange, 0, 1, 1, nullptr},
    {"AviCardWithoutSound", "film.avi", Mode::Card, NoAviSound, 0, 1, 1, nullptr},
    {"DivxCard", "film.divx", Mode::Card, NoChange, 0, 1, 1, nullptr},
    {"AviSoft", "film.avi", Mode::Soft, NoChange, 0, 1, 1, &classes::ChannelSelector},
    {"RealSoft", "clip.rm", Mode::Soft, NoChange, 0, 1, 1, &classes::ChannelSelector},
    {"RealWithoutSound", "clip.rm", Mode::Soft, NoRealSound, -17, 1, 1, nullptr},
    {"WmvSoft", "clip.wmv", Mode::Soft, NoChange, 0, 1, 1, &classes::ChannelSelector},
    {"WmvWithoutSound", "clip.wmv", Mode::Soft, NoWmvSound, -17, 0, 2, nullptr},
    {"MkvOneTrack", "clip.mkv", Mode::Soft, NoChange, 0, 1, 1, &classes::ChannelSelector},
    {"MkvThreeTracks", "clip.mkv", Mode::Soft, ThreeTracks, 0, 3, 3, &classes::StreamSwitcher},
    {"MkvWithoutSound", "clip.mkv", Mode::Soft, NoSound, 0, 0, 0, nullptr},
    {"MkvInCardMode", "clip.mkv", Mode::Card, NoChange, 0, 1, 1, &classes::ChannelSelector},
};

class TracksLeftBehind : public RecipeTest, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(TracksLeftBehind, AsTheRecipeWritesThem) {
  const TrackCase& row = GetParam();
  Start(row.mode);
  // A copy, not a reference, because `row.change` and `TwoTracks` edit the source's pins and the
  // original is needed twice below.
  const sim::FilterSpec matroska = World().Filter(classes::MatroskaSource);

  row.change(World());
  ASSERT_EQ(Open(row.file), row.code);
  EXPECT_EQ(vod::EngineState.AudioTrackCount, row.tracks_after_init);
  const auto graph = Graph();
  const auto* switcher = graph.FindFilter("Track Switcher");
  // A null pointer in the row is an expectation of its own: no filter may carry the name at all.
  if (row.track_switcher) {
    ASSERT_NE(switcher, nullptr) << graph.Text();
    EXPECT_EQ(switcher->clsid, *row.track_switcher);
  } else {
    EXPECT_EQ(switcher, nullptr) << graph.Text();
  }
  CloseFileRm();

  // Undoes the row's change to this one source before the two-track file is set up. Changes to
  // other filters stay in force.
  World().Filter(classes::MatroskaSource) = matroska;
  TwoTracks(World());
  ASSERT_EQ(Open("two.mkv"), 0);
  // An assertion that stops the test, since the last comparison means something only if the count
  // really stands at 2 beforehand.
  ASSERT_EQ(vod::EngineState.AudioTrackCount, 2);
  // Takes the two tracks away again. Without this "MkvOneTrack", whose change does nothing, would
  // open with two tracks and report 2 instead of 1.
  World().Filter(classes::MatroskaSource) = matroska;
  row.change(World());
  // Nothing has closed "two.mkv" at this point, so this open also covers replacing a file that is
  // still open.
  EXPECT_EQ(Open(row.file), row.code);
  EXPECT_EQ(vod::EngineState.AudioTrackCount, row.tracks_after_two);
  ExpectCloseReleasesEverything();
}
// The row's name becomes part of the test's name. GoogleTest requires those to be unique and made
// of letters, digits and underscores, which new rows must respect.
INSTANTIATE_TEST_SUITE_P(, TracksLeftBehind, ::testing::ValuesIn(kTrackCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace recipe_test
