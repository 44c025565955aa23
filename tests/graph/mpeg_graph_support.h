// What the MPEG program stream tests add to the recipe harness: several audio outputs on a
// demultiplexer, opens with an MPEG output mode, and ways to follow a stream back through the graph.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "graph/recipes.h"
#include "recipe_harness.h"

namespace mpeg_test {

using recipe_test::CodeCase;
using recipe_test::Mode;
using recipe_test::NoChange;
using recipe_test::WorldChange;

// Names of the rows of a table of cases that carries them.
template <class Row>
std::string RowName(const testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

inline bool IsAudioOutput(const sim::PinSpec& pin) {
  return pin.direction == PINDIR_OUTPUT && pin.name.find(L"Audio") != std::wstring::npos;
}

// Replaces the filter's audio outputs by "Audio 1" to "Audio <count>", each offering what its first
// audio output offered; the other pins keep their places.
inline void SetAudioOutputs(sim::World& world, const CLSID& clsid, int count) {
  std::vector<sim::PinSpec>& pins = world.Filter(clsid).pins;
  const auto first = std::find_if(pins.begin(), pins.end(), IsAudioOutput);
  if (first == pins.end()) throw std::logic_error("the world's filter has no audio output to copy");
  const sim::PinSpec model = *first;
  std::erase_if(pins, IsAudioOutput);
  for (int i = 1; i <= count; ++i) {
    sim::PinSpec pin = model;
    pin.name = L"Audio " + std::to_wstring(i);
    pins.push_back(pin);
  }
}

inline void RefuseInputs(sim::World& world, const CLSID& clsid) {
  for (sim::PinSpec& pin : world.Filter(clsid).pins) {
    if (pin.direction == PINDIR_INPUT) pin.refuses_connections = true;
  }
}

inline std::vector<std::string> InputPinNames(sim::World& world, const CLSID& clsid) {
  std::vector<std::string> names;
  for (const sim::PinSpec& pin : world.Filter(clsid).pins) {
    if (pin.direction == PINDIR_INPUT) names.push_back(platform::Narrow(pin.name));
  }
  return names;
}

// The output pin of `origin` whose stream reaches the input `filter`.`pin`, followed back through the
// filters that intelligent connect inserted on the way; "" when it comes from elsewhere.
inline std::string OriginPin(const platform::GraphDescription& graph, std::string filter, std::string pin,
                             const std::string& origin) {
  for (int hops = 0; hops < 8; ++hops) {
    const auto feeding = std::find_if(graph.connections.begin(), graph.connections.end(),
                                      [&](const auto& c) { return c.to_filter == filter && c.to_pin == pin; });
    if (feeding == graph.connections.end()) return "";
    if (feeding->from_filter == origin) return feeding->from_pin;
    const auto inserted_input = std::find_if(graph.connections.begin(), graph.connections.end(),
                                             [&](const auto& c) { return c.to_filter == feeding->from_filter; });
    if (inserted_input == graph.connections.end()) return "";
    filter = inserted_input->to_filter;
    pin = inserted_input->to_pin;
  }
  return "";
}

// The connections by class and pin, sorted, so that graphs whose unnamed filters were named
// differently compare equal.
inline std::vector<std::string> ConnectionsByClass(const platform::GraphDescription& graph) {
  const auto class_of = [&](const std::string& name) {
    const platform::FilterDescription* filter = graph.FindFilter(name);
    return filter ? filter->class_name : std::string("?");
  };
  std::vector<std::string> lines;
  for (const platform::ConnectionDescription& c : graph.connections) {
    lines.push_back(class_of(c.from_filter) + "." + c.from_pin + " -> " + class_of(c.to_filter) + "." + c.to_pin);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// What a build asked of the platform, in order: each creation, each file load (the path written as
// <path>), each filter added under its final name (the graph manager's own, the class name, for one
// added with no name), each connection, direct or intelligent, and each filter taken out again. What
// an intelligent Connect does on its own through the filters it inserts is left out.
inline std::vector<std::string> BuildSteps() {
  constexpr std::string_view kLoad = ".Load(\"";
  std::vector<std::string> steps;
  for (std::string entry : platform::TheJournal().Entries()) {
    if (entry.find("\"Intermediate ") != std::string::npos) continue;
    const std::size_t load = entry.find(kLoad);
    if (load != std::string::npos) {
      const std::size_t path = load + kLoad.size();
      entry.replace(path, entry.find('"', path) - path, "<path>");
      steps.push_back(entry);
      continue;
    }
    for (const char* kind : {"CoCreateInstance ", "AddFilter ", "ConnectDirect ", "Connect ", "RemoveFilter "}) {
      if (entry.starts_with(kind)) {
        steps.push_back(entry);
        break;
      }
    }
  }
  return steps;
}

// The journal's creation entry for a class that is not installed.
inline std::string NotInstalled(const CLSID& clsid) {
  return "CoCreateInstance " + platform::GuidText(clsid) + " ctx=1 = " + platform::HresultText(REGDB_E_CLASSNOTREG);
}

// Opens a program stream with an MPEG output mode.
class MpegTest : public recipe_test::RecipeTest {
 protected:
  std::int32_t OpenMpeg(int mpeg_mode) { return OpenFileRm(MediaFile("movie.vob").c_str(), mpeg_mode); }
};

// One row of an MPEG recipe's table of codes, run in a driver mode with an MPEG output mode. The card
// is installed before the row's change, so that a row may edit the card's pins; after the close only
// what lived once the engine had started may live.
class MpegCodes : public MpegTest, public testing::WithParamInterface<CodeCase> {
 protected:
  void Run(Mode mode, int mpeg_mode) {
    const CodeCase& row = GetParam();
    if (mode == Mode::Card) World().InstallCard();
    row.change(World());
    ASSERT_EQ(InitDriverRm(), mode == Mode::Card ? VOD_INIT_CARD : VOD_INIT_SOFT);
    const std::vector<std::string> alive = platform::LiveObjectKinds();
    if (row.watch) WatchInHostWindow();
    EXPECT_EQ(OpenMpeg(mpeg_mode), row.expected) << Graph().Text();
    if (row.tracks) {
      EXPECT_EQ(vod::EngineState.AudioTrackCount, *row.tracks);
    }
    CloseFileRm();
    EXPECT_EQ(platform::LiveObjectKinds(), alive);
  }
};

// One main path of a recipe: the world, the windows and monitors, and the steps the recipe takes, run
// on the recipe itself so that only its own work reaches the journal.
struct BuildCase {
  const char* name;
  Mode mode;
  std::int32_t (*recipe)(vod::BuildContext& context, const std::string& path);
  std::vector<std::string> steps;
  WorldChange change = NoChange;
  bool watch = false;  // a host window with watch mode on
  bool two_monitors = false;
};

inline void PrintTo(const BuildCase& row, std::ostream* out) { *out << row.name; }

// The parts of a row's steps, one after the other.
inline std::vector<std::string> Steps(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> steps;
  for (const std::vector<std::string>& part : parts) steps.insert(steps.end(), part.begin(), part.end());
  return steps;
}

class MpegBuildSteps : public MpegTest, public testing::WithParamInterface<BuildCase> {
 protected:
  void Run() {
    const BuildCase& row = GetParam();
    if (row.mode == Mode::Card) World().InstallCard();
    row.change(World());
    if (row.two_monitors) recipe_test::TwoMonitors(World());
    Start(row.mode);
    if (row.watch) WatchInHostWindow();
    const std::string path = MediaFile("movie.vob");
    platform::TheJournal().Clear();
    vod::BuildContext context = vod::EngineBuildContext(vod::EngineState);
    EXPECT_EQ(row.recipe(context, path), 0) << Graph().Text();
    EXPECT_EQ(BuildSteps(), row.steps);
    ExpectCloseReleasesEverything();
  }
};

}  // namespace mpeg_test
