// The shared library as a host meets it: loaded by path, bound by name, driven through the exports on
// the installation it starts by itself.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vodengine.h"

namespace {

using NoArgument = std::int32_t (*)();
using OneArgument = std::int32_t (*)(std::int32_t);
using Open = std::int32_t (*)(const char*, std::int32_t);
using SetHandle = std::int32_t (*)(void*);
using Picture = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t);

const char* const kExports[] = {
    "InitDriverRm",   "FreeDriverRm",    "SetVideoHandleRm", "SetVideoWatchRm",  "OpenFileRm",
    "CloseFileRm",    "PlayFileRm",      "PauseFileRm",      "StopFileRm",       "SetPositionRm",
    "SetVolumeRm",    "GetMediaStateRm", "GetMediaLengthRm", "GetPositionRm",    "GetAudioTrackRm",
    "SelectAudioChannelRm", "SetB_S_CRm",
};

class SharedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(VOD_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_) {
      EXPECT_EQ(dlclose(handle_), 0);
    }
  }
  template <class F>
  F Bind(const char* name) {
    return reinterpret_cast<F>(dlsym(handle_, name));
  }
  void* handle_ = nullptr;
};

TEST_F(SharedLibrary, OffersTheSeventeenExportsByNameAndNothingOfItsInside) {
  for (const char* name : kExports) EXPECT_NE(dlsym(handle_, name), nullptr) << name;
  // Engine and platform symbols stay inside: a host can bind nothing else.
  EXPECT_EQ(dlsym(handle_, "_ZN3vod11EngineStateE"), nullptr);
  EXPECT_EQ(dlsym(handle_, "CoCreateInstance"), nullptr);
}

TEST_F(SharedLibrary, PlaysAFileOnTheDefaultInstallationAndShutsDown) {
  auto init = Bind<NoArgument>("InitDriverRm");
  auto state = Bind<NoArgument>("GetMediaStateRm");
  auto open = Bind<Open>("OpenFileRm");
  auto length = Bind<NoArgument>("GetMediaLengthRm");
  auto play = Bind<NoArgument>("PlayFileRm");
  auto close = Bind<NoArgument>("CloseFileRm");
  auto free_driver = Bind<NoArgument>("FreeDriverRm");
  auto picture = Bind<Picture>("SetB_S_CRm");
  auto volume = Bind<OneArgument>("SetVolumeRm");

  EXPECT_EQ(state(), VOD_STATE_READY);  // nothing initialised yet
  EXPECT_EQ(init(), VOD_INIT_SOFT);     // the default installation has no decoder card
  EXPECT_EQ(state(), VOD_STATE_CLOSED);
  EXPECT_EQ(picture(1, 2, 3), -1);
  EXPECT_EQ(volume(101), 0);
  EXPECT_EQ(open("/nonexistent/film.vob", 1), VOD_NO_SUCH_FILE);
  const std::string vob = std::string(VOD_MEDIA_DIR) + "/program.vob";
  ASSERT_EQ(open(vob.c_str(), 1), 0) << "run scripts/gen-media.sh " VOD_MEDIA_DIR;
  EXPECT_GT(length(), 0);
  EXPECT_EQ(state(), VOD_STATE_READY);
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(state(), VOD_STATE_PLAYING);
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(state(), VOD_STATE_CLOSED);
  EXPECT_EQ(free_driver(), 0);
}

#ifdef VOD_HAVE_GSTREAMER
// This process's children, by name and state (a zombie shows as "Z"), as /proc shows them.
std::vector<std::string> Children() {
  std::vector<std::string> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    char state = '?';
    long parent = 0;
    std::istringstream(line.substr(close + 2)) >> state >> parent;
    if (parent == ::getpid()) children.push_back(line.substr(open + 1, close - open - 1) + " " + state);
  }
  return children;
}

// The GStreamer installation's media helper comes with the library and goes with it, reaped, and its
// spare with it: as the test is the subreaper, a media process the helper left behind would show here.
TEST_F(SharedLibrary, UnloadingEndsTheMediaHelperAndItsSpare) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::vector<std::string> loaded = Children();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].substr(0, loaded[0].find(' ')), "vodengine-media");
  ASSERT_EQ(dlclose(handle_), 0);
  handle_ = nullptr;
  EXPECT_EQ(Children(), std::vector<std::string>{});
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}
#endif

}  // namespace
