// The multi-track audio stage that the software MPEG, the card's demultiplexer and the Matroska
// recipes share: the switcher's inputs are taken by their place among its input pins, whatever they are
// called, and the first input that refuses its track ends the build.
#include <gtest/gtest.h>

#include "mpeg_graph_support.h"

namespace mpeg_test {
namespace {

namespace classes = sim::classes;

// Input pins of the switcher in its own order; none of them has a name the recipes know.
const std::vector<std::wstring> kInputNames = {L"Bus C", L"Bus A", L"Bus B"};

struct StageCase {
  const char* name;
  Mode mode;
  const char* file;
  int mpeg_mode;
  CLSID tracks_from;          // the filter whose audio outputs are the tracks
  const char* tracks_filter;  // its graph name
  // The tracks behind switcher inputs 1, 2 and 3.
  std::vector<std::string> feeds;
};
void PrintTo(const StageCase& row, std::ostream* out) { *out << row.name; }

const StageCase kStages[] = {
    {"MpegSoft", Mode::Soft, "movie.vob", VOD_MPEG_CARD_DIRECT, classes::MainConceptDemux, "MainConcept_Demultiplexer",
     {"Audio 3", "Audio 2", "Audio 1"}},
    {"CardPcm", Mode::Card, "movie.vob", VOD_MPEG_CARD_PCM, classes::MainConceptDemux, "MainConcept_Demultiplexer",
     {"Audio 3", "Audio 2", "Audio 1"}},
    {"CardDirectSound", Mode::Card, "movie.vob", VOD_MPEG_CARD_DIRECTSOUND, classes::MainConceptDemux,
     "MainConcept_Demultiplexer", {"Audio 1", "Audio 2", "Audio 3"}},
    {"Matroska", Mode::Soft, "clip.mkv", 1, classes::MatroskaSource, "MPG_Source_0",
     {"Audio 3", "Audio 2", "Audio 1"}},
};

class SwitcherInputs : public MpegTest, public testing::WithParamInterface<StageCase> {
 protected:
  // Three tracks, and a switcher whose three inputs carry kInputNames; `refusing` (1-based, 0 for
  // none) refuses every connection.
  void Prepare(int refusing) {
    const StageCase& row = GetParam();
    SetAudioOutputs(World(), row.tracks_from, 3);
    std::vector<sim::PinSpec>& pins = World().Filter(classes::StreamSwitcher).pins;
    const sim::PinSpec model = *std::find_if(pins.begin(), pins.end(),
                                             [](const sim::PinSpec& pin) { return pin.direction == PINDIR_INPUT; });
    std::erase_if(pins, [](const sim::PinSpec& pin) { return pin.direction == PINDIR_INPUT; });
    for (std::size_t i = 0; i < kInputNames.size(); ++i) {
      sim::PinSpec input = model;
      input.name = kInputNames[i];
      input.refuses_connections = static_cast<int>(i) + 1 == refusing;
      pins.insert(pins.begin() + static_cast<std::ptrdiff_t>(i), input);
    }
    Start(row.mode);
    platform::TheJournal().Clear();
  }

  // What the recipe asked of the switcher's inputs, in order: "<track> -> <input> = <result>".
  static std::vector<std::string> SwitcherConnections() {
    const std::string tracks = std::string("\"") + GetParam().tracks_filter + "\".\"";
    const std::string switcher = " -> \"Track Switcher\".\"";
    std::vector<std::string> asked;
    for (const std::string& entry : platform::TheJournal().Matching("Connect " + tracks)) {
      const std::size_t to = entry.find(switcher);
      if (to == std::string::npos) continue;
      const std::size_t track = entry.find(tracks) + tracks.size();
      const std::size_t input = to + switcher.size();
      const std::size_t result = entry.find("\" = ", input);
      asked.push_back(entry.substr(track, entry.find('"', track) - track) + " -> " +
                      entry.substr(input, result - input) +
                      (entry.ends_with(" = S_OK") ? " = S_OK" : " = failed"));
    }
    return asked;
  }

  static std::string Asked(std::size_t input, bool ok) {
    return GetParam().feeds[input] + " -> " + platform::Narrow(kInputNames[input]) + (ok ? " = S_OK" : " = failed");
  }
};

TEST_P(SwitcherInputs, AreTakenByTheirPlaceWhateverTheirNames) {
  Prepare(0);
  ASSERT_EQ(OpenFileRm(MediaFile(GetParam().file).c_str(), GetParam().mpeg_mode), 0) << Graph().Text();
  EXPECT_EQ(SwitcherConnections(), (std::vector<std::string>{Asked(0, true), Asked(1, true), Asked(2, true)}));
  const platform::GraphDescription graph = Graph();
  for (std::size_t i = 0; i < kInputNames.size(); ++i) {
    EXPECT_EQ(OriginPin(graph, "Track Switcher", platform::Narrow(kInputNames[i]), GetParam().tracks_filter),
              GetParam().feeds[i])
        << graph.Text();
  }
  EXPECT_EQ(vod::EngineState.AudioTrackCount, 3);
  ExpectCloseReleasesEverything();
}

TEST_P(SwitcherInputs, TheFirstInputThatRefusesEndsTheBuildWithMinus416) {
  Prepare(2);
  EXPECT_EQ(OpenFileRm(MediaFile(GetParam().file).c_str(), GetParam().mpeg_mode), -416) << Graph().Text();
  // The first input took its track, the second refused, and the third was never tried.
  EXPECT_EQ(SwitcherConnections(), (std::vector<std::string>{Asked(0, true), Asked(1, false)}));
  EXPECT_FALSE(Graph().HasFilter("Default_DirectSound_Device"));
  EXPECT_FALSE(Graph().HasFilter("Sigma_Pcm_Swapper"));
  EXPECT_EQ(vod::EngineState.AudioTrackCount, 3);
  ExpectCloseReleasesEverything();
}

INSTANTIATE_TEST_SUITE_P(Stages, SwitcherInputs, testing::ValuesIn(kStages), RowName<StageCase>);

}  // namespace
}  // namespace mpeg_test
