/*
 * Gives each engine test a clean start and short ways to drive the exports and read back what they
 * did. SetUp resets the simulated world and the global EngineState and makes a temporary folder;
 * TearDown undoes this in reverse, releasing the driver first. Between the two, a test starts the
 * engine, opens zero-filled files, and then searches the shared journal or the open graph for the
 * effects.
 */
#include "engine_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/com/runtime.h"
#include "platform/graph/describe.h"
#include "video/video_win.h"

namespace engine_test {

void EngineTest::SetUp() {
  vod::DiscardSecondScreen();
  world_ = &sim::ResetWorld();
  vod::EngineState = vod::TZiDurorPlayer{};
  std::string pattern = (std::filesystem::temp_directory_path() / "vodengine-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so afterwards `pattern` holds the real folder
  // name.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder_ = pattern;
}

void EngineTest::TearDown() {
  // Runs while EngineState still holds what the test left; resetting the state first would take
  // that away from it.
  FreeDriverRm();
  vod::EngineState = vod::TZiDurorPlayer{};
  vod::DiscardSecondScreen();
  // Apartments outlive a test on its thread; leave them so the next test starts outside one.
  while (platform::com::ApartmentDepth() > 0) CoUninitialize();
  std::error_code ignored;
  // The error_code overload does not throw, so a folder that cannot be removed does not fail the
  // test.
  std::filesystem::remove_all(folder_, ignored);
}

std::string EngineTest::MediaFile(const std::string& name, std::size_t size) {
  // The counter keeps names apart: opening ".mp3" twice gives, for example, "1media.mp3" and
  // "2media.mp3".
  const std::string path = folder_ + "/" + std::to_string(++files_) + name;
  std::ofstream(path, std::ios::binary) << std::string(size, '\0');
  return path;
}

void EngineTest::StartEngine(bool card) {
  if (card) World().InstallCard();
  ASSERT_EQ(InitDriverRm(), card ? VOD_INIT_CARD : VOD_INIT_SOFT);
}

HWND EngineTest::WatchInHostWindow(LONG width, LONG height) {
  HWND window = World().CreateHostWindow(width, height);
  SetVideoHandleRm(window);
  SetVideoWatchRm(1);
  return window;
}

void EngineTest::OpenMedia(const std::string& extension, std::int32_t mode) {
  ASSERT_EQ(OpenFileRm(MediaFile("media" + extension).c_str(), mode), 0) << extension;
}

std::vector<std::string> EngineTest::EntriesWith(const std::string& text) const {
  std::vector<std::string> found;
  for (const std::string& entry : platform::TheJournal().Entries())
    if (entry.find(text) != std::string::npos) found.push_back(entry);
  return found;
}

std::string EngineTest::ClassLabel(const CLSID& clsid) {
  const platform::com::ClassInfo* info = platform::com::Classes().Find(clsid);
  return info ? platform::Narrow(info->name) : platform::GuidText(clsid);
}

std::string EngineTest::GraphNameOf(const CLSID& clsid) const {
  for (const platform::FilterDescription& filter : platform::DescribeGraph(vod::EngineState.Graph.Get()).filters)
    if (filter.clsid == clsid) return filter.name;
  return "";
}

}  // namespace engine_test
