// The runtime knows no installation: nothing under platform/graph or platform/filters includes the
// simulated or the GStreamer installation, so either can be built, replaced or left out on its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(RuntimeSplit, TheRuntimeIncludesNoInstallation) {
  const std::filesystem::path root = VOD_SOURCE_DIR;
  std::vector<std::string> offending;
  std::size_t files = 0;
  for (const char* folder : {"platform/graph", "platform/filters"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      ++files;
      std::ifstream source(entry.path());
      std::string line;
      while (std::getline(source, line)) {
        const bool include = line.rfind("#include", 0) == 0;
        if (include && (line.find("platform/sim/") != std::string::npos ||
                        line.find("platform/gst/") != std::string::npos || line.find("<gst/") != std::string::npos))
          offending.push_back(entry.path().filename().string() + ": " + line);
      }
    }
  }
  EXPECT_GT(files, 10u) << "the runtime's sources were not found under " << root;
  EXPECT_TRUE(offending.empty()) << testing::PrintToString(offending);
}

}  // namespace
