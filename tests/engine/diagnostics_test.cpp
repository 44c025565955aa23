// The diagnostic channel: silent unless VODENGINE_LOG asks for it, and then one
// line per event that explains an open, so that a file that does not play says
// why.
#include "os/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_fixture.h"
#include "graph/catalogue.h"

namespace engine_test {
namespace {

// Each test gets its own log path but sets VODENGINE_LOG itself, so that the silent case can run
// without it.
class Diagnostics : public EngineTest {
 protected:
  void SetUp() override {
    // The base class creates the private folder, so it has to run before the log path is built.
    EngineTest::SetUp();
    log_ = Folder() + "/diagnostics.log";
  }
  void TearDown() override {
    ::unsetenv("VODENGINE_LOG");
    // The variable must be gone before this call and the folder still there, so it stands between
    // unsetenv and the base TearDown.
    vod::diag::On();  // lets go of the file
    EngineTest::TearDown();
  }
  // Gives an empty string when the log does not exist.
  std::string Written() const {
    std::ifstream file(log_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::string log_;
};

TEST_F(Diagnostics, AreSilentUnlessAskedFor) {
  ::unsetenv("VODENGINE_LOG");
  StartEngine(false);
  // With the demultiplexer missing the open fails, so there would be something to report; the
  // silence is not for lack of an event.
  World().Remove(vod::clsid::MainConceptDemux);
  EXPECT_EQ(OpenFileRm(MediaFile("song.vob").c_str(), 1), -404);
  EXPECT_FALSE(vod::diag::On());
  EXPECT_FALSE(std::filesystem::exists(log_));
}

TEST_F(Diagnostics, SayWhatWasDetectedWhichRecipeRanAndWhichStepFailedWithItsHresult) {
  ::setenv("VODENGINE_LOG", log_.c_str(), 1);
  StartEngine(false);
  World().Remove(vod::clsid::MainConceptDemux);
  const std::string path = MediaFile("song.vob");
  EXPECT_EQ(OpenFileRm(path.c_str(), 1), -404);
  const std::string lines = Written();
  EXPECT_NE(lines.find("detect: \"" + path + "\" is kind 1 (Vob) by its name"), std::string::npos) << lines;
  EXPECT_NE(lines.find("open: BuildMpegSoft for kind Vob in soft mode"), std::string::npos) << lines;
  // 0x80040154 is COM's "class not registered", the result of creating the removed filter.
  EXPECT_NE(lines.find("step: creating MainConceptDemux failed, 0x80040154"), std::string::npos) << lines;
  EXPECT_NE(lines.find("open: OpenFileRm = -404"), std::string::npos) << lines;
}

TEST_F(Diagnostics, NameBothPinsOfAConnectionThatFailed) {
  ::setenv("VODENGINE_LOG", log_.c_str(), 1);
  StartEngine(false);
  // Taken by reference, so the refusal is set in the simulated installation itself and not in a
  // copy.
  for (sim::PinSpec &pin : World().Filter(vod::clsid::ElecardVideoDecoder).pins)
    if (pin.name == L"In") pin.refuses_connections = true;
  EXPECT_EQ(OpenFileRm(MediaFile("song.vob").c_str(), 1), -412);
  // The text stops at "0x" because the test fixes the two pin names, not the error value.
  EXPECT_NE(Written().find("step: ConnectDirect \"MainConcept_Demultiplexer\".\"Video\" to "
                           "\"Elecard_Video_Decoder\".\"In\" failed, 0x"),
            std::string::npos)
      << Written();
}

}  // namespace
}  // namespace engine_test
