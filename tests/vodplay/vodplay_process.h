// Runs the vodplay program as a person runs it, for the tests that judge what it says and does: its
// output, its exit status, and the files around it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vodplay_test {

struct Finished {
  int exit_status = -1;  // -1: it did not finish within the bound and was killed
  std::string out;
  std::string err;
};

struct RunSettings {
  std::vector<std::string> environment;  // NAME=VALUE, added to the test's own
  uid_t as_user = 0;                     // 0: as the test runs; else switch to this user and its group
};

// Runs build/vodplay with `args`, with standard input from /dev/null, and waits for it, at most 60 s.
Finished RunVodplay(const std::vector<std::string>& args, const RunSettings& settings = {});

// A fresh directory for one test, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadWhole(const std::string& path);
std::string MediaFile(const std::string& name);  // under build/media

}  // namespace vodplay_test
