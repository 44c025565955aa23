// The second-screen form (creation, placement, painting) and the host window's picture rules.
#include "engine_fixture.h"
#include "graph/catalogue.h"
#include "platform/graph/describe.h"
#include "video/video_win.h"

namespace engine_test {
namespace {

using vod::EngineState;

// Runs the second-screen form and the host window's picture against a simulated world of monitors,
// forms and filters, then checks that world's state and the journal of calls it recorded. A test
// first sets the monitors or takes the fixture's own, since both the form and the graph depend on
// them, then starts the engine, gives it a host window and opens media. The journal is usually
// cleared just before the step under test, so that only the calls of that step are compared. The
// engine's settings are read back from the global EngineState.
const RECT kPrimary{0, 0, 1920, 1080};

class VideoWinTest : public EngineTest {
 protected:
  // Collects the entries method by method, so position calls come before full-screen calls in the
  // result whatever their order in the journal. A comparison with this list says nothing about the
  // order between the two.
  std::vector<std::string> WindowCalls() const {
    std::vector<std::string> calls;
    for (const char* method : {".SetWindowPosition(", ".put_FullScreenMode("})
      for (const std::string& entry : EntriesWith(method)) calls.push_back(entry);
    return calls;
  }
};

// --- The form ------------------------------------------------------------------------------------------------

struct PlacementCase {
  const char* name;
  // In enumeration order. At least two are needed, because the test reads index 1 without a check.
  std::vector<RECT> monitors;
};
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class PlacementTest : public VideoWinTest, public testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, TheFormCoversTheMonitorWithIndexOneOnceAndForAll) {
  const std::vector<RECT>& monitors = GetParam().monitors;
  // Second means second in the enumeration, not "other than the primary": for
  // EnumeratedBeforeThePrimary this is kPrimary itself, and the form must cover 1920 x 1080 at 0,
  // 0.
  const RECT& second = monitors[1];
  World().SetMonitors(monitors);

  ASSERT_TRUE(vod::ShowSecondScreen());
  ASSERT_EQ(World().Forms().size(), 1u);
  const sim::World::FormState form = World().Forms()[0];
  EXPECT_EQ(form.caption, "VideoWinFrm");
  EXPECT_TRUE(form.borderless);
  EXPECT_TRUE(form.black);
  EXPECT_TRUE(form.visible);
  EXPECT_EQ(form.left, second.left);
  EXPECT_EQ(form.top, second.top);
  // Sizes are differences of edges, which matters with negative coordinates: {-1280, -200, 0, 824}
  // gives width 0 - (-1280) = 1280 and height 824 - (-200) = 1024.
  EXPECT_EQ(form.width, second.right - second.left);
  EXPECT_EQ(form.height, second.bottom - second.top);
  EXPECT_EQ(form.shown_count, 1);
  EXPECT_EQ(vod::SecondScreenWindow(), form.handle);
  const RECT client = vod::SecondScreenClientRect();
  EXPECT_EQ(client.right - client.left, second.right - second.left);
  EXPECT_EQ(client.bottom - client.top, second.bottom - second.top);

  // Shown again, never created again nor moved, also when the monitors change.
  World().SetMonitors({kPrimary, {0, 1080, 800, 1680}, {800, 1080, 1600, 1680}});
  EXPECT_TRUE(vod::ShowSecondScreen());
  ASSERT_EQ(World().Forms().size(), 1u);
  EXPECT_EQ(World().Forms()[0].shown_count, 2);
  EXPECT_EQ(World().Forms()[0].left, second.left);
  // The left edge alone can't show a move for EnumeratedBeforeThePrimary, where the old and the
  // new second monitor both start at 0. The width can: 1920 against 800.
  EXPECT_EQ(World().Forms()[0].width, second.right - second.left);
  // The journal has not been cleared in this test, so a single entry covers both successful calls.
  EXPECT_EQ(Journal().Matching("CreateForm"), std::vector<std::string>{"CreateForm \"VideoWinFrm\""});

  // With one monitor left the form stays as it is.
  World().SetMonitors({kPrimary});
  EXPECT_FALSE(vod::ShowSecondScreen());
  // The failed call neither shows the form again nor hides it, so the count stays at 2.
  EXPECT_EQ(World().Forms()[0].shown_count, 2);
  EXPECT_TRUE(World().Forms()[0].visible);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PlacementTest,
    testing::Values(PlacementCase{"RightOfThePrimary", {kPrimary, {1920, 0, 3200, 1024}}},
                    PlacementCase{"LeftAndAboveThePrimary", {kPrimary, {-1280, -200, 0, 824}}},
                    PlacementCase{"SecondOfThree", {kPrimary, {1920, 0, 3840, 1200}, {3840, 0, 5120, 1024}}},
                    PlacementCase{"EnumeratedBeforeThePrimary", {{1920, 0, 3200, 1024}, kPrimary}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST_F(VideoWinTest, TheFormTakesLeftTopHeightAndWidthInThatOrder) {
  World().SetMonitors({kPrimary, {1920, -200, 3200, 824}});
  Journal().Clear();
  ASSERT_TRUE(vod::ShowSecondScreen());
  // The recorded calls take sizes, not right and bottom edges: 824 - (-200) = 1024 and 3200 - 1920
  // = 1280.
  const std::vector<std::string> expected = {
      "\"VideoWinFrm\".SetLeft(1920)", "\"VideoWinFrm\".SetTop(-200)", "\"VideoWinFrm\".SetHeight(1024)",
      "\"VideoWinFrm\".SetWidth(1280)"};
  EXPECT_EQ(EntriesWith("\"VideoWinFrm\".Set"), expected);
}

TEST_F(VideoWinTest, OneMonitorMakesNoFormAndNoSecondWindow) {
  // No monitors are set here, so the test rests on the fixture's default layout.
  StartEngine(false);
  EXPECT_FALSE(vod::ShowSecondScreen());
  EXPECT_TRUE(World().Forms().empty());
  EXPECT_EQ(vod::SecondScreenWindow(), nullptr);
  WatchInHostWindow();
  OpenMedia(".vob");
  EXPECT_TRUE(platform::DescribeGraph(EngineState.Graph.Get()).HasFilter("First Video Window"));
  EXPECT_FALSE(platform::DescribeGraph(EngineState.Graph.Get()).HasFilter("Second Video Window"));
  EXPECT_TRUE(World().Forms().empty());
}

// --- Painting -------------------------------------------------------------------------------------------------

enum class SecondWindow { Windowless, Fallback, NoGraph, NotInGraph };

class PaintTest : public VideoWinTest, public testing::WithParamInterface<SecondWindow> {};

TEST_P(PaintTest, FillsTheClientAreaAndRepaintsOnlyAWindowlessPicture) {
  World().SetMonitors({kPrimary, {1920, 0, 3200, 1024}});
  StartEngine(false);
  // Starting the engine with two monitors has already made the form, as this test never calls
  // ShowSecondScreen itself.
  const HWND form = World().Forms().at(0).handle;
  switch (GetParam()) {
    case SecondWindow::Windowless:
      OpenMedia(".vob");
      break;
    case SecondWindow::Fallback:
      // The renderer must be gone before the media is opened, because the build chooses the second
      // window's renderer at that point.
      World().Remove(vod::clsid::VideoMixingRenderer9);
      OpenMedia(".vob");
      break;
    case SecondWindow::NotInGraph:
      // The form already exists from the start with two monitors. Dropping to one before the build
      // gives a graph without a second window while the form is still there to be painted.
      World().SetMonitors({kPrimary});
      OpenMedia(".vob");
      break;
    case SecondWindow::NoGraph:
      break;
  }
  Journal().Clear();

  World().PaintForm(form);
  // Stays empty for NoGraph and NotInGraph, where painting must not fill anything. In the other
  // two cases the area is the whole client area, 3200 - 1920 = 1280 wide and 1024 high.
  std::vector<std::string> expected;
  if (GetParam() == SecondWindow::Windowless) expected = {"FillRegionWithSysColor(0, 0, 1280, 1024, 15)"};
  if (GetParam() == SecondWindow::Fallback) expected = {"FillRectWithBrushValue(0, 0, 1280, 1024, 16)"};
  EXPECT_EQ(EntriesWith("Fill"), expected);
  const std::vector<std::string> repaints = EntriesWith(".RepaintVideo(");
  if (GetParam() == SecondWindow::Windowless) {
    ASSERT_EQ(repaints.size(), 1u);
    // Searching backwards from position 0 is a prefix test, so the call's arguments are left
    // unchecked.
    EXPECT_EQ(repaints[0].rfind("\"Second Video Window\".RepaintVideo(", 0), 0u) << repaints[0];
    // The fill has to come first, or it would cover the picture just repainted.
    EXPECT_GT(Journal().Find(repaints[0]), Journal().Find(expected[0]));
  } else {
    EXPECT_TRUE(repaints.empty());
  }
}

std::string SecondWindowName(const testing::TestParamInfo<SecondWindow>& info) {
  switch (info.param) {
    case SecondWindow::Windowless: return "Windowless";
    case SecondWindow::Fallback: return "Fallback";
    case SecondWindow::NoGraph: return "NoGraph";
    case SecondWindow::NotInGraph: return "NotInGraph";
  }
  return "Unknown";
}
// Reuses the name generator, which looks only at the parameter, so the index 0 is arbitrary.
void PrintTo(SecondWindow value, std::ostream* out) { *out << SecondWindowName(testing::TestParamInfo<SecondWindow>(value, 0)); }

INSTANTIATE_TEST_SUITE_P(Renderers, PaintTest,
                         testing::Values(SecondWindow::Windowless, SecondWindow::Fallback, SecondWindow::NoGraph,
                                         SecondWindow::NotInGraph),
                         SecondWindowName);

// --- The host window ----------------------------------------------------------------------------------------

TEST_F(VideoWinTest, OnlyTheLowestByteOfWatchCounts) {
  StartEngine(false);
  struct Case {
    std::int32_t watch;
    bool on;
  };
  for (const Case& c : {Case{1, true}, Case{256, false}, Case{0x101, true}, Case{0, false}, Case{-256, false},
                        Case{-1, true}}) {
    SCOPED_TRACE(c.watch);
    EXPECT_EQ(SetVideoWatchRm(c.watch), 0);
    // 256 is 0x100 and -256 is 0xFFFFFF00, both with a lowest byte of 0, hence off. 0x101 ends in
    // 01 and -1 in FF, hence on.
    EXPECT_EQ(EngineState.VideoWatch, c.on);
  }
}

TEST_F(VideoWinTest, WatchWithoutAHandleOnlyStoresTheFlagForTheNextBuild) {
  StartEngine(false);
  OpenMedia(".avi");
  Journal().Clear();
  EXPECT_EQ(SetVideoWatchRm(1), 0);
  EXPECT_TRUE(WindowCalls().empty());
  EXPECT_TRUE(EngineState.VideoWatch);

  SetVideoHandleRm(World().CreateHostWindow(640, 480));
  OpenMedia(".avi");
  // Watch is not set again after the handle arrives, so the window can only come from the flag
  // stored earlier.
  EXPECT_EQ(GraphNameOf(vod::clsid::VideoMixingRenderer9), "First Video Window");
}

TEST_F(VideoWinTest, WatchOnFillsTheHostWindowAndOffShrinksTheFirstWindow) {
  StartEngine(false);
  WatchInHostWindow(640, 480);
  OpenMedia(".vob");
  Journal().Clear();

  SetVideoWatchRm(0);
  // Off is done with an empty rectangle; the window stays in the graph, and the next call can
  // enlarge it again.
  EXPECT_EQ(WindowCalls(), std::vector<std::string>{"\"First Video Window\".SetWindowPosition(0, 0, 0, 0)"});
  Journal().Clear();
  SetVideoWatchRm(1);
  EXPECT_EQ(WindowCalls(), std::vector<std::string>{"\"First Video Window\".SetWindowPosition(0, 0, 640, 480)"});
}

struct FullScreenCase {
  const char* extension;
  LONG margin;                    // the first monitor's width minus the host window's client width
  const char* full_screen_mode;   // nullptr: full-screen mode is not touched
};
std::string FullScreenName(const FullScreenCase& c) {
  // Test names may not hold a dot or a minus sign, so the dot is skipped and the sign spelled out:
  // ".avi" with -40 becomes "avi_marginMinus40".
  return std::string(c.extension + 1) + "_margin" + (c.margin < 0 ? "Minus" + std::to_string(-c.margin) : std::to_string(c.margin));
}
void PrintTo(const FullScreenCase& c, std::ostream* out) { *out << FullScreenName(c); }

class FullScreenTest : public VideoWinTest, public testing::WithParamInterface<FullScreenCase> {};

TEST_P(FullScreenTest, AviAndDivxGoFullScreenWithinFivePixelsOfTheFirstMonitor) {
  const FullScreenCase& c = GetParam();
  // The monitors differ in width, 1600 and 1920, so measuring against the wrong one would change
  // the outcome.
  World().SetMonitors({{0, 0, 1600, 900}, {1600, 0, 3520, 1080}});
  StartEngine(false);
  // A margin of 5 gives a window 1595 wide, 6 gives 1594, and -40 gives 1640, wider than the
  // monitor.
  const LONG width = 1600 - c.margin;
  WatchInHostWindow(width, 700);
  OpenMedia(c.extension);
  Journal().Clear();

  EXPECT_EQ(SetVideoWatchRm(1), 0);
  std::vector<std::string> expected = {"\"First Video Window\".SetWindowPosition(0, 0, " + std::to_string(width) +
                                       ", 700)"};
  // For AVI and DivX the mode is set either way, to -1 (OATRUE) or explicitly to 0, rather than
  // left alone when the window is too narrow.
  if (c.full_screen_mode)
    expected.push_back("\"First Video Window\".put_FullScreenMode(" + std::string(c.full_screen_mode) + ")");
  EXPECT_EQ(WindowCalls(), expected);

  // Off shrinks the picture and leaves full-screen mode as it was.
  Journal().Clear();
  SetVideoWatchRm(0);
  EXPECT_EQ(WindowCalls(), std::vector<std::string>{"\"First Video Window\".SetWindowPosition(0, 0, 0, 0)"});
}

// Margins 5 and 6 sit on either side of the limit. The -40 case shows that the difference is
// signed: a window wider than the monitor still goes full screen. The other kinds use margin 0,
// which would qualify if their extension did.
INSTANTIATE_TEST_SUITE_P(Kinds, FullScreenTest,
                         testing::Values(FullScreenCase{".avi", 5, "-1"}, FullScreenCase{".avi", 6, "0"},
                                         FullScreenCase{".divx", 0, "-1"}, FullScreenCase{".divx", 6, "0"},
                                         FullScreenCase{".avi", -40, "-1"}, FullScreenCase{".vob", 0, nullptr},
                                         FullScreenCase{".wmv", 0, nullptr}, FullScreenCase{".rm", 0, nullptr},
                                         FullScreenCase{".mkv", 0, nullptr}),
                         [](const testing::TestParamInfo<FullScreenCase>& info) { return FullScreenName(info.param); });

TEST_F(VideoWinTest, ANewHandleWaitsForTheNextBuild) {
  StartEngine(false);
  WatchInHostWindow(640, 480);
  OpenMedia(".vob");
  PlayFileRm();
  const HWND other = World().CreateHostWindow(320, 240);
  Journal().Clear();

  EXPECT_EQ(SetVideoHandleRm(other), 0);
  EXPECT_EQ(EngineState.VideoHandle, other);
  // Not a single call of any kind is recorded, although a picture is playing in the old window.
  EXPECT_TRUE(Journal().Entries().empty());

  SetVideoHandleRm(nullptr);
  Journal().Clear();
  EXPECT_EQ(SetVideoWatchRm(1), 0);
  // Without a handle, switching watch on moves nothing even though the graph with its first window
  // is still open.
  EXPECT_TRUE(WindowCalls().empty());
}

}  // namespace
}  // namespace engine_test
