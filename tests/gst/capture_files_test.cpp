// What the capture paths can name and what the engine does with each: anything but a regular file is
// refused at once, with a diagnostic line, and the media plays without that capture, never waiting on a
// pipe or dying of its reader; a write that fails ends the sound capture with a header that counts
// exactly the sound on disk, and the registry the library writes when it loads leaves no partial file.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "library/load_hooks.h"
#include "platform/start/start_installation.h"
#include "playback_fixture.h"
#include "processes.h"
#include "vodengine.h"

namespace gsttest {
namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Ends the process with a message when a call has not returned in time: a hang is a failure to see,
// not a test binary that never ends.
class Watchdog {
 public:
  Watchdog(const char* what, int limit_ms)
      : thread_([this, what, limit_ms] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_for(lock, std::chrono::milliseconds(limit_ms), [this] { return done_; })) {
            std::fprintf(stderr, "%s did not return within %d ms\n", what, limit_ms);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

// The diagnostic channel to a file of the test's own: a new name each time, as the channel keeps its file
// open for as long as the variable names it.
class WithDiagnostics : public Playback {
 protected:
  void SetUp() override {
    Playback::SetUp();
    static int logs = 0;
    log_path_ = capture_path_ + "." + std::to_string(++logs) + ".log";
    fs::remove(log_path_);
    ::setenv("VODENGINE_LOG", log_path_.c_str(), 1);
  }
  void TearDown() override {
    Playback::TearDown();
    ::unsetenv("VODENGINE_LOG");
    fs::remove(log_path_);
  }
  std::string Log() const { return Contents(log_path_); }

  std::string log_path_;
};

// --- paths that are no regular file -------------------------------------------------------------------

enum class Output { kSound, kPicture };
// Who holds a named pipe's other end: nobody, a reader that never reads (a writer would fill the pipe and
// then wait, holding the streaming thread and with it the seek), or one that reads a little and goes (a
// writer would then get SIGPIPE, whose default ends the process).
enum class Reader { kNone, kSilent, kLeaving };

struct Refusal {
  const char* name;
  Output output;
  const char* said;                   // what the diagnostic line calls the path
  void (*make)(const std::string&);  // puts it in place of the capture file
  Reader reader = Reader::kNone;
};

void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }
void MakeFolder(const std::string& path) { fs::create_directory(path); }
void MakeDevice(const std::string& path) { fs::create_symlink("/dev/null", path); }

const Refusal kRefusals[] = {
    {"sound_to_a_named_pipe_nobody_reads", Output::kSound, "a named pipe", MakeFifo, Reader::kSilent},
    {"sound_to_a_named_pipe_whose_reader_leaves", Output::kSound, "a named pipe", MakeFifo, Reader::kLeaving},
    {"sound_to_a_directory", Output::kSound, "a directory", MakeFolder},
    {"sound_to_a_device", Output::kSound, "a device", MakeDevice},
    {"picture_to_a_named_pipe", Output::kPicture, "a named pipe", MakeFifo},
    {"picture_to_a_directory", Output::kPicture, "a directory", MakeFolder},
};

class NoRegularFile : public WithDiagnostics, public testing::WithParamInterface<Refusal> {
 protected:
  void TearDown() override {
    if (leaving_.joinable()) leaving_.join();
    if (reader_ >= 0) ::close(reader_);
    WithDiagnostics::TearDown();
    fs::remove_all(Target());
  }
  std::string Target() const { return GetParam().output == Output::kSound ? capture_path_ : picture_path_; }

  // Reads what comes for a while, up to a few buffers of sound, and closes its end.
  void StartLeavingReader() {
    leaving_ = std::thread([fd = reader_] {
      std::array<char, 4096> bytes;
      std::size_t read_so_far = 0;
      for (const auto until = Clock::now() + std::chrono::seconds(2); Clock::now() < until && read_so_far < 65536;) {
        const ssize_t got = ::read(fd, bytes.data(), bytes.size());
        if (got > 0) read_so_far += static_cast<std::size_t>(got);
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ::close(fd);
    });
    reader_ = -1;
  }

  int reader_ = -1;
  std::thread leaving_;
};

TEST_P(NoRegularFile, IsRefusedWithALineAndTheMediaPlaysWithoutIt) {
  const Refusal& c = GetParam();
  c.make(Target());
  if (c.reader != Reader::kNone) {
    reader_ = ::open(Target().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader_, 0);
  }
  if (c.reader == Reader::kLeaving) StartLeavingReader();
  SetVideoHandleRm(platform::CreateHostWindow(320, 240));
  SetVideoWatchRm(1);
  ASSERT_EQ(Open("halves.vob"), 0);
  EXPECT_NE(Log().find(std::string(c.output == Output::kSound ? "sound" : "picture") + " capture: refused " +
                       Target() + ", " + c.said),
            std::string::npos)
      << Log();
  PlayFileRm();
  ASSERT_TRUE(PollUntil([] { return GetPositionRm() >= 300; }, 10000)) << "the media plays";
  {
    const Watchdog bound("SetPositionRm", kExportBound.count());
    SetPositionRm(5000);
  }
  if (reader_ >= 0) {
    ::close(reader_);
    reader_ = -1;
  }
  EXPECT_TRUE(PollUntil([] { return GetPositionRm() >= 5500; }, 10000)) << GetPositionRm();
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_PLAYING);
  struct stat info {};
  ASSERT_EQ(::lstat(Target().c_str(), &info), 0);
  EXPECT_FALSE(S_ISREG(info.st_mode)) << "left as it was";
}

INSTANTIATE_TEST_SUITE_P(Paths, NoRegularFile, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// --- a write that fails ------------------------------------------------------------------------------

// A process's file size limit for as long as this lives, the old one back after.
class FileSizeLimit {
 public:
  FileSizeLimit(pid_t process, rlim_t bytes) : process_(process) {
    ::prlimit(process_, RLIMIT_FSIZE, nullptr, &was_);
    rlimit limit = was_;
    limit.rlim_cur = bytes;
    ::prlimit(process_, RLIMIT_FSIZE, &limit, nullptr);
  }
  ~FileSizeLimit() { ::prlimit(process_, RLIMIT_FSIZE, &was_, nullptr); }

 private:
  pid_t process_;
  rlimit was_{};
};

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

using CaptureFailure = WithDiagnostics;

// Past the limit a write raises SIGXFSZ, whose default ends the process; it is left at its default here,
// as a host leaves it. The limit falls inside a frame, so the last write lands only in part. The sound of
// a file with one track is played, and written, by its media process.
TEST_F(CaptureFailure, AFailedWriteStopsTheSoundWithAHeaderThatCountsWhatIsOnDisk) {
  constexpr rlim_t kLimit = 44 + 96'001;
  ASSERT_EQ(Open("halves.vob"), 0);
  const std::optional<pid_t> media = MediaProcessOf(::getpid());
  ASSERT_TRUE(media) << "no media process plays the file";
  {
    const FileSizeLimit limit(*media, kLimit);
    PlayFileRm();
    ASSERT_TRUE(PollUntil([&] { return Log().find("sound capture: ") != std::string::npos; }, 10000))
        << "the capture never said it stopped";
  }
  const std::string bytes = Contents(capture_path_);
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(Le32(bytes, 40), bytes.size() - 44);
  EXPECT_EQ((bytes.size() - 44) % 4, 0u) << "whole stereo frames";
  EXPECT_LE(bytes.size(), kLimit);
  EXPECT_GT(bytes.size(), kLimit - 20'000) << "the capture kept what it could";
  EXPECT_NE(Log().find(capture_path_ + " stopped after " + std::to_string(bytes.size() - 44) + " bytes of sound: "),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find("File too large"), std::string::npos) << Log();
  // The capture stopped, the media did not.
  EXPECT_TRUE(PollUntil([] { return GetPositionRm() >= 1500; }, 10000));
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_PLAYING);
}

// --- the registry a library load writes ---------------------------------------------------------------

// A configuration folder of the test's own, on the fixture's installation (whose services a load writes
// through) but without a driver; the library's later loads find the folder the tests run with.
class RegistryWrite : public Playback {
 public:
  fs::path Folder() const { return config_ / "vodengine"; }
  // A small file system of its own in the folder; false where this process may not mount one.
  bool MountTmpfs(const char* options) {
    mounted_ = ::mount("tmpfs", Folder().c_str(), "tmpfs", 0, options) == 0;
    return mounted_;
  }

 protected:
  void SetUp() override {
    const char* was = std::getenv("XDG_CONFIG_HOME");
    was_ = was ? was : "";
    config_ = fs::temp_directory_path() / ("vodengine-config-" + std::to_string(::getpid()));
    fs::remove_all(config_);
    fs::create_directories(Folder());
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    if (mounted_) ::umount(Folder().c_str());
    ::chmod(Folder().c_str(), 0700);
    if (was_.empty())
      ::unsetenv("XDG_CONFIG_HOME");
    else
      ::setenv("XDG_CONFIG_HOME", was_.c_str(), 1);
    fs::remove_all(config_);
  }

  std::vector<std::string> Partials() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(Folder()))
      if (entry.path().filename().string().starts_with("registry.partial")) found.push_back(entry.path());
    return found;
  }
  std::string was_;
  fs::path config_;
  bool mounted_ = false;
};

TEST_F(RegistryWrite, ALoadLeavesTheRegistryAndNothingElse) {
  vod::OnLibraryLoad();
  EXPECT_NE(Contents(Folder() / "registry").find("EnableStreamSwitching\t1"), std::string::npos);
  EXPECT_EQ(Partials(), std::vector<std::string>{});
}

// Read as a blocking file, a pipe would hold the load until someone wrote into it.
TEST_F(RegistryWrite, APipeInPlaceOfTheRegistryDoesNotHoldTheLoad) {
  MakeFifo(Folder() / "registry");
  {
    const Watchdog bound("the library's load", kExportBound.count());
    vod::OnLibraryLoad();
  }
  EXPECT_NE(Contents(Folder() / "registry").find("EnableStreamSwitching\t1"), std::string::npos);
  EXPECT_EQ(Partials(), std::vector<std::string>{});
}

struct FailedWrite {
  const char* name;
  // Makes the folder refuse the write; false where this process cannot.
  std::function<bool(RegistryWrite&)> refuse;
  bool file_size_limit = false;  // and no file may grow while the library loads
};

const FailedWrite kFailedWrites[] = {
    {"file_size_limit", [](RegistryWrite&) { return true; }, true},
    {"full_disk",
     [](RegistryWrite& test) {
       if (!test.MountTmpfs("size=8k")) return false;
       std::ofstream fill(test.Folder() / "filler", std::ios::binary);
       const std::string block(4096, 'x');
       for (int i = 0; i < 64 && fill.write(block.data(), block.size()); ++i) fill.flush();
       return true;
     }},
    {"read_only_folder",
     [](RegistryWrite& test) {
       // Permissions do not stop root; a read-only file system does.
       if (::geteuid() == 0) return test.MountTmpfs("ro");
       return ::chmod(test.Folder().c_str(), 0500) == 0;
     }},
};

class RegistryRefused : public RegistryWrite, public testing::WithParamInterface<FailedWrite> {};

TEST_P(RegistryRefused, LeavesNoPartialFileBehind) {
  if (!GetParam().refuse(*this)) GTEST_SKIP() << "this process may not mount a file system";
  {
    std::optional<FileSizeLimit> limit;
    if (GetParam().file_size_limit) limit.emplace(::getpid(), 0);
    vod::OnLibraryLoad();
  }
  EXPECT_EQ(Partials(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(Folder() / "registry"));
}

INSTANTIATE_TEST_SUITE_P(Conditions, RegistryRefused, testing::ValuesIn(kFailedWrites),
                         [](const testing::TestParamInfo<FailedWrite>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gsttest
