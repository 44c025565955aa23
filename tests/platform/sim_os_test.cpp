// The simulated installation's OS services and virtual clock, as the engine's OS rules meet them.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "os/os.h"
#include "platform/com/clock.h"
#include "platform/com/journal.h"
#include "platform/start/start_installation.h"
#include "platform/com/runtime.h"
#include "platform/sim/classes.h"
#include "platform/sim/world.h"

namespace {

using platform::TheJournal;

// RECT is a plain Windows struct without a comparison operator, so the sides are compared one by
// one.
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class SimOsTest : public testing::Test {
 protected:
  // Tests that reset the world again keep using this pointer, so they rely on the world staying at
  // the same address across a reset. Some also compare journal entries without clearing first and
  // count on starting with an empty journal.
  void SetUp() override { world_ = &sim::ResetWorld(); }

  vod::os::Services& Os() { return vod::os::Current(); }
  sim::World& World() { return *world_; }

 private:
  sim::World* world_ = nullptr;
};

// --- registry -------------------------------------------------------------------------------------------

TEST_F(SimOsTest, RegistryWritesAreStoredUnderTheKeyAsPassedAndJournalled) {
  const std::string key = "Software\\Vendor\\preset\\Default\\";
  {
    // The opened key goes out of scope with this block, so the values read afterwards are shown to
    // outlast it.
    auto opened = Os().OpenCurrentUserKey(key);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->WriteDword("format", 2));
    EXPECT_TRUE(opened->WriteDword("formats", 30204));
    EXPECT_TRUE(opened->WriteDword("format", 7));  // a later write overwrites
  }
  EXPECT_EQ(World().RegistryValue(key, "format"), std::optional<std::uint32_t>(7));
  EXPECT_EQ(World().RegistryValue(key, "formats"), std::optional<std::uint32_t>(30204));
  // The trailing backslash is part of the key, and names are not shared between keys.
  EXPECT_EQ(World().RegistryValue("Software\\Vendor\\preset\\Default", "format"), std::nullopt);
  EXPECT_EQ(World().RegistryValue(key, "mask"), std::nullopt);

  // The journal keeps all three writes in call order, so format appears twice although the
  // registry holds only the last value, 7. In the literals, the three backslashes before a quote
  // stand for the key's trailing backslash and an escaped closing quote.
  const std::vector<std::string> expected = {
      "RegSetValue \"Software\\Vendor\\preset\\Default\\\" \"format\" 2",
      "RegSetValue \"Software\\Vendor\\preset\\Default\\\" \"formats\" 30204",
      "RegSetValue \"Software\\Vendor\\preset\\Default\\\" \"format\" 7",
  };
  EXPECT_EQ(TheJournal().Matching("RegSetValue"), expected);
}

TEST_F(SimOsTest, LockedKeyCannotBeOpenedWhileOthersStillCan) {
  World().LockRegistryKey("SOFTWARE\\Locked\\");
  EXPECT_EQ(Os().OpenCurrentUserKey("SOFTWARE\\Locked\\"), nullptr);

  auto other = Os().OpenCurrentUserKey("SOFTWARE\\Open\\");
  ASSERT_NE(other, nullptr);
  // Zero is a stored value like any other: it must come back as 0, not as the nullopt that marks a
  // name never written.
  other->WriteDword("ShowTrayIcon", 0);
  EXPECT_EQ(World().RegistryValue("SOFTWARE\\Open\\", "ShowTrayIcon"), std::optional<std::uint32_t>(0));
  EXPECT_EQ(World().RegistryValue("SOFTWARE\\Locked\\", "ShowTrayIcon"), std::nullopt);
}

TEST_F(SimOsTest, ResetEmptiesTheRegistryAndUnlocksKeys) {
  {
    auto opened = Os().OpenCurrentUserKey("K\\");
    ASSERT_NE(opened, nullptr);
    opened->WriteDword("v", 1);
  }
  World().LockRegistryKey("L\\");
  sim::ResetWorld();
  EXPECT_EQ(World().RegistryValue("K\\", "v"), std::nullopt);
  EXPECT_NE(Os().OpenCurrentUserKey("L\\"), nullptr);
}

// --- files ----------------------------------------------------------------------------------------------

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sim_os_test_XXXXXX").string();
    // mkdtemp replaces the X characters in place, which is why the pattern is a writable string
    // that holds the real name afterwards. On failure the path stays empty, which SimFilesTest
    // checks before it writes anything.
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchDir() {
    // The overload with an error code reports a failed removal instead of throwing, as an
    // exception must not leave a destructor. An empty path means there is no directory to remove.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is returned. Binary mode keeps the bytes as given.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  std::string path_;
};

class SimFilesTest : public SimOsTest {
 protected:
  void SetUp() override {
    // The base fixture must reset the world first. A fatal failure in the next check keeps the
    // test body from running without a directory.
    SimOsTest::SetUp();
    ASSERT_FALSE(dir_.Path().empty());
    file_ = dir_.Write("clip.vob", "0123456789");
  }

  ScratchDir dir_;
  std::string file_;
};

TEST_F(SimFilesTest, OnlyReadableRegularFilesOpen) {
  const std::string fifo = dir_.Path() + "/pipe.mpg";
  // An ordinary open of a pipe for reading waits for a writer, and there is none here, so opening
  // it that way would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string locked = dir_.Write("locked.avi", "data");
  World().MakeUnreadable(locked);
  // Another spelling of a path made unreadable is the same file.
  World().MakeUnreadable(dir_.Path() + "/sub/../other.avi");
  // The file is written only after its path was marked, and the folder sub never exists, so the
  // mark has to work from the path alone.
  const std::string other = dir_.Write("other.avi", "data");

  struct Case {
    const char* what;
    std::string path;
    // False for a directory and a pipe, which count as missing because they are not regular files;
    // a file made unreadable still exists but does not open.
    bool exists;
    bool opens;
  };
  // The path with a NUL byte would name clip.vob if it were cut at the NUL as a C string, so
  // refusing it shows that the whole string counts.
  const Case cases[] = {
      {"regular file", file_, true, true},
      {"directory", dir_.Path(), false, false},
      {"missing file", dir_.Path() + "/missing.vob", false, false},
      {"named pipe", fifo, false, false},
      {"unreadable file", locked, true, false},
      {"unreadable file under another spelling", dir_.Path() + "/./other.avi", true, false},
      {"unreadable file as first written", other, true, false},
      {"empty path", "", false, false},
      {"path with a NUL byte", file_ + std::string(1, '\0') + "x", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Os().FileExists(c.path), c.exists);
    EXPECT_EQ(Os().OpenForReading(c.path) != nullptr, c.opens);
  }
}

TEST_F(SimFilesTest, ReaderReadsAtOffsetsAndStopsAtTheEnd) {
  auto reader = Os().OpenForReading(file_);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Size(), 10u);

  struct Case {
    std::uint64_t offset;
    std::size_t count;
    std::string expected;
  };
  // The file has 10 bytes, so a read of 32 at offset 8 gives 2. The largest offset plus 4 wraps
  // round to 3 in 64 bits, which would look like a position inside the file if the end were
  // computed by a plain sum.
  const Case cases[] = {
      {0, 4, "0123"},
      {6, 4, "6789"},
      {8, 32, "89"},  // a short read at the end
      {10, 4, ""},
      {1000, 4, ""},
      {std::numeric_limits<std::uint64_t>::max(), 4, ""},
      {3, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("offset " + std::to_string(c.offset) + " count " + std::to_string(c.count));
    // One byte more than asked for, so buffer[got] exists even when the read is full, and also
    // when count is 0.
    std::string buffer(c.count + 1, '#');
    const std::size_t got = reader->ReadAt(c.offset, buffer.data(), c.count);
    EXPECT_EQ(buffer.substr(0, got), c.expected);
    EXPECT_EQ(buffer[got], '#');  // nothing written past what was reported
  }
  EXPECT_EQ(reader->ReadAt(0, nullptr, 4), 0u);
}

TEST_F(SimFilesTest, ResetMakesUnreadablePathsReadableAgain) {
  World().MakeUnreadable(file_);
  // Confirms that the mark took effect; otherwise the last check would pass without a reset. The
  // scratch file is on the real disk, so it is still there after the reset.
  ASSERT_EQ(Os().OpenForReading(file_), nullptr);
  sim::ResetWorld();
  EXPECT_NE(Os().OpenForReading(file_), nullptr);
}

// --- monitors and windows -------------------------------------------------------------------------------

TEST_F(SimOsTest, MonitorsComeInTheOrderTheyWereSet) {
  const std::vector<RECT> defaults = Os().Monitors();
  ASSERT_EQ(defaults.size(), 1u);
  EXPECT_TRUE(SameRect(defaults[0], RECT{0, 0, 1920, 1080}));

  // Ordered neither by position nor with the monitor at the origin first, so sorting would show.
  // Coordinates are negative for a monitor to the left of the origin.
  const std::vector<RECT> monitors = {{1920, 0, 3200, 1024}, {0, 0, 1920, 1080}, {-1024, 0, 0, 768}};
  World().SetMonitors(monitors);
  const std::vector<RECT> reported = Os().Monitors();
  ASSERT_EQ(reported.size(), monitors.size());
  for (std::size_t i = 0; i < monitors.size(); ++i) EXPECT_TRUE(SameRect(reported[i], monitors[i])) << i;

  // An empty list is kept as it is and does not fall back to the default monitor.
  World().SetMonitors({});
  EXPECT_TRUE(Os().Monitors().empty());
}

TEST_F(SimOsTest, HostWindowsHaveDistinctHandlesAndTheirClientSize) {
  const HWND wide = World().CreateHostWindow(1915, 1080);
  const HWND small = World().CreateHostWindow(640, 480);
  ASSERT_NE(wide, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_NE(wide, small);

  const std::optional<RECT> wide_client = Os().ClientRect(wide);
  const std::optional<RECT> small_client = Os().ClientRect(small);
  ASSERT_TRUE(wide_client && small_client);
  EXPECT_TRUE(SameRect(*wide_client, RECT{0, 0, 1915, 1080}));
  EXPECT_TRUE(SameRect(*small_client, RECT{0, 0, 640, 480}));

  EXPECT_EQ(Os().ClientRect(nullptr), std::nullopt);
  // An unknown handle gives no rectangle rather than an empty one, so a caller can tell a missing
  // window from one of size zero.
  EXPECT_EQ(Os().ClientRect(reinterpret_cast<HWND>(std::uintptr_t{0x7})), std::nullopt);
}

TEST_F(SimOsTest, WindowsFromBeforeAResetAreGoneAndTheirHandlesNotReused) {
  const HWND before = World().CreateHostWindow(640, 480);
  sim::ResetWorld();
  EXPECT_EQ(Os().ClientRect(before), std::nullopt);
  // A stale handle kept across a reset must not start to name a new window, so the new world may
  // not hand out the same value again.
  EXPECT_NE(World().CreateHostWindow(640, 480), before);
}

// --- forms ----------------------------------------------------------------------------------------------

vod::os::FormDescription Description() {
  // The four numbers all differ, so a value stored in the wrong field would be noticed.
  vod::os::FormDescription description;
  description.caption = "VideoWinFrm";
  description.left = 582;
  description.top = 275;
  description.client_width = 630;
  description.client_height = 451;
  description.borderless = true;
  return description;
}

TEST_F(SimOsTest, NewFormTakesTheDescriptionAndStaysHidden) {
  auto form = Os().CreateForm(Description());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(TheJournal().Matching("CreateForm"), std::vector<std::string>{"CreateForm \"VideoWinFrm\""});

  const std::vector<sim::World::FormState> forms = World().Forms();
  ASSERT_EQ(forms.size(), 1u);
  const sim::World::FormState& state = forms[0];
  EXPECT_EQ(state.handle, form->Handle());
  EXPECT_NE(state.handle, nullptr);
  EXPECT_EQ(state.caption, "VideoWinFrm");
  EXPECT_TRUE(state.borderless);
  EXPECT_FALSE(state.visible);
  EXPECT_FALSE(state.black);
  EXPECT_EQ(state.left, 582);
  EXPECT_EQ(state.top, 275);
  EXPECT_EQ(state.width, 630);
  EXPECT_EQ(state.height, 451);
  EXPECT_EQ(state.shown_count, 0);
  EXPECT_TRUE(SameRect(form->ClientRect(), RECT{0, 0, 630, 451}));
}

TEST_F(SimOsTest, FormPlacementAndShowingAreKept) {
  auto form = Os().CreateForm(Description());
  form->SetBlackBackground();
  form->SetLeft(1920);
  form->SetTop(-200);
  form->SetHeight(1024);
  form->SetWidth(1280);
  form->ShowAndBringToFront();
  form->ShowAndBringToFront();

  const sim::World::FormState state = World().Forms().at(0);
  EXPECT_TRUE(state.black);
  EXPECT_TRUE(state.visible);
  EXPECT_EQ(state.shown_count, 2);
  EXPECT_EQ(state.left, 1920);
  EXPECT_EQ(state.top, -200);
  EXPECT_EQ(state.width, 1280);
  EXPECT_EQ(state.height, 1024);
  // The form has no frame: the window's size is its client area, seen alike by the form and the OS.
  EXPECT_TRUE(SameRect(form->ClientRect(), RECT{0, 0, 1280, 1024}));
  const std::optional<RECT> by_handle = Os().ClientRect(form->Handle());
  ASSERT_TRUE(by_handle);
  EXPECT_TRUE(SameRect(*by_handle, RECT{0, 0, 1280, 1024}));
}

TEST_F(SimOsTest, FormPlacementIsJournalledInTheOrderOfTheCalls) {
  auto form = Os().CreateForm(Description());
  TheJournal().Clear();
  form->SetWidth(1280);
  form->SetTop(-200);
  form->SetLeft(1920);
  form->SetHeight(1024);
  const std::vector<std::string> expected = {
      "\"VideoWinFrm\".SetWidth(1280)", "\"VideoWinFrm\".SetTop(-200)", "\"VideoWinFrm\".SetLeft(1920)",
      "\"VideoWinFrm\".SetHeight(1024)"};
  EXPECT_EQ(TheJournal().Entries(), expected);
}

TEST_F(SimOsTest, FormsAreListedInCreationOrderWithTheirOwnState) {
  auto first = Os().CreateForm(Description());
  vod::os::FormDescription other = Description();
  other.caption = "Other";
  auto second = Os().CreateForm(other);
  // Bringing the second form to the front must not change the listing, which follows creation, nor
  // make the first form visible.
  second->ShowAndBringToFront();

  const std::vector<sim::World::FormState> forms = World().Forms();
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[0].handle, first->Handle());
  EXPECT_EQ(forms[1].handle, second->Handle());
  EXPECT_NE(forms[0].handle, forms[1].handle);
  EXPECT_FALSE(forms[0].visible);
  EXPECT_TRUE(forms[1].visible);
}

TEST_F(SimOsTest, PaintRunsTheHandlerAndJournalsWhatItDraws) {
  auto form = Os().CreateForm(Description());
  form->SetWidth(1280);
  form->SetHeight(1024);
  HDC seen_dc = nullptr;
  int paints = 0;
  vod::os::Form* raw = form.get();
  form->SetPaintHandler([&](vod::os::PaintSurface& surface) {
    ++paints;
    seen_dc = surface.Dc();
    const RECT client = raw->ClientRect();
    surface.FillRegionWithSysColor(client, COLOR_BTNFACE);
    // A brush value is the system colour index plus one by Windows convention. COLOR_BTNFACE is
    // 15, so the two calls are journalled with 15 and 16 for the same colour.
    surface.FillRectWithBrushValue(client, COLOR_BTNFACE + 1);
  });
  TheJournal().Clear();

  World().PaintForm(form->Handle());
  EXPECT_EQ(paints, 1);
  EXPECT_NE(seen_dc, nullptr);
  const std::vector<std::string> expected = {
      "FillRegionWithSysColor(0, 0, 1280, 1024, 15)",
      "FillRectWithBrushValue(0, 0, 1280, 1024, 16)",
  };
  EXPECT_EQ(TheJournal().Entries(), expected);

  World().PaintForm(World().CreateHostWindow(10, 10));  // not a form
  World().PaintForm(nullptr);
  EXPECT_EQ(paints, 1);
}

TEST_F(SimOsTest, DestroyedFormIsGoneAndNeverPainted) {
  auto form = Os().CreateForm(Description());
  const HWND handle = form->Handle();
  int paints = 0;
  form->SetPaintHandler([&](vod::os::PaintSurface&) { ++paints; });
  form.reset();

  EXPECT_TRUE(World().Forms().empty());
  EXPECT_EQ(Os().ClientRect(handle), std::nullopt);
  World().PaintForm(handle);
  EXPECT_EQ(paints, 0);
}

TEST_F(SimOsTest, FormKeptFromBeforeAResetIsNotInTheNewWorld) {
  auto form = Os().CreateForm(Description());
  int paints = 0;
  form->SetPaintHandler([&](vod::os::PaintSurface&) { ++paints; });
  sim::ResetWorld();

  // The form object outlives its world: calls on it must still be accepted, yet they must not add
  // it to the world that replaced its own.
  form->ShowAndBringToFront();
  EXPECT_TRUE(World().Forms().empty());
  EXPECT_EQ(Os().ClientRect(form->Handle()), std::nullopt);
  World().PaintForm(form->Handle());
  EXPECT_EQ(paints, 0);
}

// --- speaker and clock ----------------------------------------------------------------------------------

TEST_F(SimOsTest, BeepIsJournalledWithToneAndLength) {
  Os().Beep(2000, 1000);
  Os().Beep(2000, 200);
  EXPECT_EQ(TheJournal().Matching("Beep"), (std::vector<std::string>{"Beep(2000, 1000)", "Beep(2000, 200)"}));
}

TEST_F(SimOsTest, VirtualClockIsTheTimeSourceAndMovesOnlyWhenTold) {
  EXPECT_EQ(World().Time(), 0);
  EXPECT_EQ(platform::Time().Now(), 0);
  EXPECT_EQ(platform::Time().Now(), 0);  // no real time passes

  // Reference time counts 100-nanosecond units, so this is 8.999 seconds, and the 10'000 added
  // next is one millisecond, which makes 9 seconds.
  World().SetTime(89'990'000);
  EXPECT_EQ(platform::Time().Now(), 89'990'000);
  World().AdvanceTime(10'000);
  EXPECT_EQ(platform::Time().Now(), 90'000'000);
  EXPECT_EQ(World().Time(), 90'000'000);

  sim::ResetWorld();
  EXPECT_EQ(platform::Time().Now(), 0);
}

TEST_F(SimOsTest, VirtualClockSaturatesInsteadOfWrapping) {
  constexpr REFERENCE_TIME kMax = std::numeric_limits<REFERENCE_TIME>::max();
  constexpr REFERENCE_TIME kMin = std::numeric_limits<REFERENCE_TIME>::min();
  World().SetTime(kMax - 5);
  // Only 5 units are left below the maximum, so adding 10 has to stop there; a plain signed
  // addition would overflow. The same holds downwards from kMin + 5.
  World().AdvanceTime(10);
  EXPECT_EQ(World().Time(), kMax);
  World().SetTime(kMin + 5);
  World().AdvanceTime(-10);
  EXPECT_EQ(World().Time(), kMin);
}

// --- starting an installation ---------------------------------------------------------------------------

class InstallationTest : public testing::Test {
 protected:
  // The environment variable and the simulated world belong to the whole process, so both are
  // cleared for the tests that follow.
  void TearDown() override {
    ::unsetenv("VODENGINE_INSTALLATION");
    sim::ResetWorld();
  }
};

TEST_F(InstallationTest, StartsTheNamedInstallationAndRefusesAnUnknownNameLoudly) {
  struct Case {
    const char* value;     // nullptr: unset
    const char* starts;    // nullptr: none
  };
  // Names are matched exactly, so SIM is refused, and a variable set to an empty string is refused
  // too. The name with a line break checks that the message stays on one line.
  const Case cases[] = {{"sim", "sim"}, {"gst-not-here", nullptr}, {"", nullptr}, {"SIM", nullptr},
                        {"two\nlines", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : std::string("unset"));
    if (c.value) ::setenv("VODENGINE_INSTALLATION", c.value, 1);
    else ::unsetenv("VODENGINE_INSTALLATION");

    // A world left in another state, to see that starting replaces it.
    sim::World& before = sim::ResetWorld();
    // No monitors and a time of 5 differ from a new world, so the one monitor and time 0 found
    // later have to come from the start.
    before.SetMonitors({});
    before.SetTime(5);

    // The capture surrounds only the start call, so the message holds nothing else.
    testing::internal::CaptureStderr();
    const char* started = platform::StartDefaultInstallation();
    const std::string message = testing::internal::GetCapturedStderr();

    if (c.starts) {
      ASSERT_NE(started, nullptr);
      EXPECT_STREQ(started, c.starts);
      EXPECT_TRUE(message.empty()) << message;
      EXPECT_EQ(vod::os::Current().Monitors().size(), 1u);
      EXPECT_EQ(platform::Time().Now(), 0);
      continue;
    }
    EXPECT_EQ(started, nullptr);
    EXPECT_NE(message.find("VODENGINE_INSTALLATION"), std::string::npos) << message;
    EXPECT_NE(message.find(platform::InstallationNames()), std::string::npos) << "names the valid values: " << message;
    // The first line break must be the last character. For an empty message both sides would be
    // npos and agree, so this check leans on the ones above, which need text in the message.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
    // Nothing serves: no class can be created and no file exists, so the engine answers with its codes.
    EXPECT_FALSE(vod::os::Current().FileExists(VOD_SOURCE_DIR "/README.md"));
    EXPECT_EQ(platform::com::Classes().Find(sim::classes::DSoundRender), nullptr);
  }
}

}  // namespace
