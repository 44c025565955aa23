// The engine's tests run the exports against the simulated installation: a fresh world and a fresh
// engine state for every test, media files written into a private folder.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "platform/com/journal.h"
#include "platform/sim/world.h"
#include "vodengine.h"

namespace engine_test {

constexpr REFERENCE_TIME kUnitsPerMs = 10000;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  sim::World& World() { return *world_; }
  platform::Journal& Journal() const { return platform::TheJournal(); }

  // A file of `size` zero bytes (the simulated filters decide the streams, so the name's extension is
  // what the kind is detected from); returns its path.
  std::string MediaFile(const std::string& name, std::size_t size = 64);
  const std::string& Folder() const { return folder_; }

  // InitDriverRm in Card (card installed) or Soft mode; fails the test on an unexpected result.
  void StartEngine(bool card);
  // A host window, set as the video window, with watch mode on.
  HWND WatchInHostWindow(LONG width = 640, LONG height = 480);
  // Opens a zero-filled file with this extension and expects success.
  void OpenMedia(const std::string& extension, std::int32_t mode = VOD_MPEG_CARD_DIRECT);

  // Journal entries that contain `text`, in order.
  std::vector<std::string> EntriesWith(const std::string& text) const;
  // How CoCreateInstance names a class in the journal.
  static std::string ClassLabel(const CLSID& clsid);
  // The graph name of the first filter of this class in the open graph ("" when none).
  std::string GraphNameOf(const CLSID& clsid) const;

 private:
  sim::World* world_ = nullptr;
  std::string folder_;
  int files_ = 0;
};

}  // namespace engine_test
