// What the recipe tests share: a fresh simulated installation per test, small media files whose
// extension decides their kind, the engine started in the wanted driver mode, ways to script pins of
// the world's filters, and the leak audit after a close.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "platform/com/journal.h"
#include "platform/com/live_objects.h"
#include "platform/graph/describe.h"
#include "platform/sim/classes.h"
#include "platform/sim/world.h"
#include "video/video_win.h"
#include "vodengine.h"

namespace recipe_test {

enum class Mode { Soft, Card };

inline const char* ModeName(Mode mode) { return mode == Mode::Card ? "Card" : "Soft"; }
inline void PrintTo(Mode mode, std::ostream* out) { *out << ModeName(mode); }

// A world change a table row applies before the engine starts.
using WorldChange = void (*)(sim::World&);
inline void NoChange(sim::World&) {}

inline sim::PinSpec& Pin(sim::World& world, const CLSID& clsid, const std::wstring& name) {
  for (sim::PinSpec& pin : world.Filter(clsid).pins) {
    if (pin.name == name) return pin;
  }
  throw std::logic_error("the world's filter has no pin " + platform::Narrow(name));
}
inline void Refuse(sim::World& world, const CLSID& clsid, const std::wstring& name) {
  Pin(world, clsid, name).refuses_connections = true;
}
inline void RenamePin(sim::World& world, const CLSID& clsid, const std::wstring& from, const std::wstring& to) {
  Pin(world, clsid, from).name = to;
}
inline void RemovePin(sim::World& world, const CLSID& clsid, const std::wstring& name) {
  auto& pins = world.Filter(clsid).pins;
  std::erase_if(pins, [&](const sim::PinSpec& pin) { return pin.name == name; });
}
inline void FailLoad(sim::World& world, const CLSID& clsid) { world.Filter(clsid).file_source_load = E_FAIL; }
// Output pins of `clsid` named `names` offering `types`, replacing every output pin it had.
inline void SetOutputs(sim::World& world, const CLSID& clsid, std::initializer_list<const wchar_t*> names,
                       std::vector<platform::MediaType> types) {
  auto& pins = world.Filter(clsid).pins;
  std::erase_if(pins, [](const sim::PinSpec& pin) { return pin.direction == PINDIR_OUTPUT; });
  for (const wchar_t* name : names) pins.push_back({name, PINDIR_OUTPUT, types});
}
// Offers pins named `names` where the filter had `pin`, each with that pin's direction and types.
inline void OfferInstead(sim::World& world, const CLSID& clsid, const std::wstring& pin,
                         const std::vector<std::wstring>& names) {
  const sim::PinSpec model = Pin(world, clsid, pin);
  RemovePin(world, clsid, pin);
  for (const std::wstring& name : names) {
    sim::PinSpec copy = model;
    copy.name = name;
    world.Filter(clsid).pins.push_back(copy);
  }
}
inline void RemoveVideoRenderers(sim::World& world) {
  world.Remove(sim::classes::VideoMixingRenderer9);
  world.Remove(sim::classes::VideoMixingRenderer);
  world.Remove(sim::classes::VideoRenderer);
}
inline void TwoMonitors(sim::World& world) { world.SetMonitors({{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}); }

class RecipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_ = &sim::ResetWorld();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("vod_recipes_") + test->test_suite_name() + "_" + test->name() + "_" +
                       std::to_string(::getpid());
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir_);
  }

  void TearDown() override {
    CloseFileRm();
    FreeDriverRm();
    vod::DiscardSecondScreen();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  sim::World& World() { return *world_; }

  // Zero bytes match no header signature, so the extension alone decides the kind.
  std::string MediaFile(const std::string& name) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << std::string(64, '\0');
    return path.string();
  }

  // Starts the engine, in Card mode with the card installed (unless the test installed it to script
  // it). What is alive then is the leak audit's baseline.
  void Start(Mode mode) {
    if (mode == Mode::Card && !World().IsInstalled(sim::classes::CardFilter)) World().InstallCard();
    ASSERT_EQ(InitDriverRm(), mode == Mode::Card ? VOD_INIT_CARD : VOD_INIT_SOFT);
    baseline_ = platform::LiveObjectKinds();
  }
  // A host window with watch mode on, after Start.
  void WatchInHostWindow() {
    SetVideoHandleRm(World().CreateHostWindow(640, 480));
    SetVideoWatchRm(1);
  }

  std::int32_t Open(const std::string& name) { return OpenFileRm(MediaFile(name).c_str(), 1); }

  static platform::GraphDescription Graph() { return platform::DescribeGraph(vod::EngineState.Graph.Get()); }

  // Closes the file: what is alive afterwards is what was alive once the engine had started (the card
  // filter in Card mode, replaced by a fresh one at every open).
  void ExpectCloseReleasesEverything() {
    CloseFileRm();
    EXPECT_EQ(platform::LiveObjectKinds(), baseline_);
  }

 private:
  sim::World* world_ = nullptr;
  std::filesystem::path dir_;
  std::vector<std::string> baseline_;
};

// One row of a recipe's table of codes: a world change and the code OpenFileRm passes on, with the
// AudioTrackCount that is left (starting from 0 after InitDriverRm) where the row fixes it.
struct CodeCase {
  const char* name;
  WorldChange change;
  std::int32_t expected;
  std::optional<std::int32_t> tracks = std::nullopt;
  bool watch = false;  // a host window with watch mode on
};

inline void PrintTo(const CodeCase& row, std::ostream* out) { *out << row.name; }
inline std::string CaseName(const ::testing::TestParamInfo<CodeCase>& info) { return info.param.name; }

// Runs one row against a recipe: change, start, open, compare, then the leak audit after the close.
class RecipeCodes : public RecipeTest, public ::testing::WithParamInterface<CodeCase> {
 protected:
  void Run(Mode mode, const std::string& file) {
    const CodeCase& row = GetParam();
    if (mode == Mode::Card) World().InstallCard();
    row.change(World());
    Start(mode);
    if (row.watch) WatchInHostWindow();
    EXPECT_EQ(Open(file), row.expected) << Graph().Text();
    if (row.tracks) {
      EXPECT_EQ(vod::EngineState.AudioTrackCount, *row.tracks);
    }
    ExpectCloseReleasesEverything();
  }
};

// One row of a recipe's table of links: the world, the windows and monitors, and what the open asks
// of the graph manager in order: each connection, direct ("ConnectDirect") or intelligent ("Connect"),
// with its result, and each filter taken out again. Connections that an intelligent Connect makes on
// its own through inserted filters would appear too; the rows choose worlds that need none.
struct LinkCase {
  const char* name;
  Mode mode;
  const char* file;
  std::vector<std::string> links;
  std::int32_t expected = 0;
  WorldChange change = NoChange;
  bool watch = false;  // a host window with watch mode on
  bool two_monitors = false;
};

inline void PrintTo(const LinkCase& row, std::ostream* out) { *out << row.name; }
inline std::string LinkCaseName(const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; }

class RecipeLinks : public RecipeTest, public ::testing::WithParamInterface<LinkCase> {
 protected:
  void Run() {
    const LinkCase& row = GetParam();
    if (row.mode == Mode::Card) World().InstallCard();
    row.change(World());
    if (row.two_monitors) TwoMonitors(World());
    Start(row.mode);
    if (row.watch) WatchInHostWindow();
    platform::TheJournal().Clear();
    EXPECT_EQ(Open(row.file), row.expected) << Graph().Text();
    std::vector<std::string> links;
    for (const std::string& entry : platform::TheJournal().Entries()) {
      if (entry.starts_with("ConnectDirect ") || entry.starts_with("Connect ") || entry.starts_with("RemoveFilter ")) {
        links.push_back(entry);
      }
    }
    EXPECT_EQ(links, row.links);
    ExpectCloseReleasesEverything();
  }
};

// The name under which a filter of `clsid` sits in `graph`, or "" when there is none.
inline std::string NameOfClass(const platform::GraphDescription& graph, const CLSID& clsid) {
  for (const auto& filter : graph.filters) {
    if (filter.clsid == clsid) return filter.name;
  }
  return "";
}

// The video window ("First Video Window" or "Second Video Window") that the output `filter`.`pin`
// leads to, through the filters intelligent Connect inserted; "" when it leads to none.
inline std::string WindowReachedFrom(const platform::GraphDescription& graph, std::string filter, std::string pin) {
  for (std::size_t hop = 0; hop <= graph.filters.size(); ++hop) {
    const auto link = std::find_if(graph.connections.begin(), graph.connections.end(), [&](const auto& c) {
      return c.from_filter == filter && c.from_pin == pin;
    });
    if (link == graph.connections.end()) return "";
    if (link->to_filter == "First Video Window" || link->to_filter == "Second Video Window") return link->to_filter;
    const auto onward = std::find_if(graph.connections.begin(), graph.connections.end(),
                                     [&](const auto& c) { return c.from_filter == link->to_filter; });
    if (onward == graph.connections.end()) return "";
    filter = onward->from_filter;
    pin = onward->from_pin;
  }
  return "";
}

}  // namespace recipe_test
