// The open's probes in media processes: a media process killed, hung or running out of memory costs the
// file its open (the recipe's code, within the probe's bound, the host's memory untouched) and nothing
// else; FreeDriverRm leaves the idle helper and its spare and no media process at work; no helper or media
// process outlives the host; a helper lost with the thread that started it is replaced at the next probe;
// and what a probe finds in a media process is what it finds in the host.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gst/file_types.h"
#include "platform/gst/installation.h"
#include "platform/gst/media_process.h"
#include "platform/gst/media_sandbox.h"
#include "platform/gst/media_types.h"
#include "platform/gst/played_elsewhere.h"
#include "platform/gst/program_stream_length.h"
#include "platform/gst/program_stream_scan.h"
#include "platform/gst/stream_probe.h"
#include "playback_fixture.h"
#include "host_elements.h"
#include "processes.h"
#include "vodengine.h"

extern char** environ;

namespace gsttest {
namespace {

using namespace std::chrono_literals;

// Gone, or a zombie nobody of ours has to reap (its parent is no process of the test).
bool Ended(pid_t pid) {
  const std::optional<ProcessEntry> process = ProcessOf(pid);
  return !process || process->state == 'Z' || process->state == 'X';
}

// Waits for `found` to give a process, for at most `limit`.
template <class Find>
std::optional<pid_t> AwaitProcess(Find found, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (std::optional<pid_t> pid = found()) return pid;
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

// The helper's spare, once it has entered the sandbox and waits.
std::optional<pid_t> SpareOf(pid_t helper) {
  for (const ProcessEntry& media : ChildrenOf(helper))
    if (media.state != 'Z' && media.name == platform::gst::kSpareProcessName) return media.pid;
  return std::nullopt;
}

std::size_t PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    std::size_t value = 0;
    if (key == "VmHWM:" && status >> value) return value;
  }
  return 0;
}

// The test-only variables of media_process.h and the diagnostic channel, set for one test.
class MediaProcesses : public Playback {
 protected:
  void SetUp() override {
    Playback::SetUp();
    // A log of each test's own: the channel keeps the file it opened for as long as the variable names it.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    log_path_ = capture_path_.substr(0, capture_path_.size() - 4) + "-" + TestNameOf(test->name()) + ".log";
    std::filesystem::remove(log_path_);
    ::setenv("VODENGINE_LOG", log_path_.c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : {"VODENGINE_LOG", "VODENGINE_MEDIA_FAULT", "VODENGINE_PROBE_LIMIT_MS"}) ::unsetenv(name);
    Playback::TearDown();
    std::filesystem::remove(log_path_);
  }

  std::string Log() const {
    std::ifstream file(log_path_);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  // After a refused open the engine still plays the next file.
  void NextFilePlays() {
    ::unsetenv("VODENGINE_MEDIA_FAULT");
    ASSERT_EQ(Open("tone.wav"), 0);
    PlayFileRm();
    ASSERT_TRUE(CaptureMore(0.3));
    EXPECT_NEAR(RecentFrequency(), 440, 8.0);
  }

  std::string log_path_;
};

// The recipe's code when the demultiplexer shows no stream: MainConceptDemux's pins are not there.
constexpr int kNoStreams = -407;

TEST_F(MediaProcesses, AMediaProcessKilledWhileProbingRefusesTheFileAndTheNextOnePlays) {
  // Only the kill can end this probe soon: it waits without end, and its bound is a minute.
  ::setenv("VODENGINE_MEDIA_FAULT", "hang", 1);
  ::setenv("VODENGINE_PROBE_LIMIT_MS", "60000", 1);
  std::atomic<pid_t> killed{0};
  std::thread killer([&] {
    if (std::optional<pid_t> media = AwaitProcess([] { return MediaProcessOf(::getpid()); }, 20s)) {
      ::kill(*media, SIGKILL);
      killed = *media;
    }
  });
  const int result = Open("two_tracks.vob");
  killer.join();
  ASSERT_NE(killed.load(), 0) << "no media process was seen probing";
  EXPECT_EQ(result, kNoStreams);
  EXPECT_NE(Log().find("process " + std::to_string(killed.load()) + " ended without an answer"), std::string::npos)
      << Log();
  NextFilePlays();
}

// A demultiplexer or decoder that crashes while the file plays (here: their media process killed) ends
// that file: the host goes on, the media is finished, and the next file plays. Each kind of splitter;
// the host decodes and renders none of their streams.
struct PlayingCase {
  const char* file;
  double heard_hz;  // what plays at first
};

class KilledWhilePlaying : public MediaProcesses, public testing::WithParamInterface<PlayingCase> {};

TEST_P(KilledWhilePlaying, FinishesTheMediaAndTheNextFilePlays) {
  ASSERT_EQ(Open(GetParam().file), 0);
  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.5));
  EXPECT_NEAR(RecentFrequency(), GetParam().heard_hz, 8.0);
  const std::vector<std::string> decoders = DecodersInTheHost();
  EXPECT_TRUE(decoders.empty()) << "the host decodes with " << decoders.front();
  const std::vector<std::string> renderers = RenderersInTheHost();
  EXPECT_TRUE(renderers.empty()) << "the host renders with " << renderers.front();
  const std::optional<pid_t> media = MediaProcessOf(::getpid());
  ASSERT_TRUE(media) << "no media process plays the file";
  ASSERT_EQ(::kill(*media, SIGKILL), 0);
  // A seek asks the media process, which cannot answer any more: the host must not wait for it.
  const auto asked = Clock::now();
  SetPositionRm(4000);
  EXPECT_LT(Clock::now() - asked, kExportBound);
  // The file lasts 8 s, and it is 0.5 s in: only the kill can finish it this soon.
  EXPECT_TRUE(PollUntil([] { return GetMediaStateRm() == VOD_STATE_FINISHED; }, 2000)) << GetMediaStateRm();
  CloseFileRm();
  NextFilePlays();
}

// The last two have several audio tracks, each behind its gate.
INSTANTIATE_TEST_SUITE_P(EachSplitter, KilledWhilePlaying,
                         testing::Values(PlayingCase{"halves.rm", 440}, PlayingCase{"halves.mp3", 440},
                                         PlayingCase{"halves_mulaw.wav", 440}, PlayingCase{"halves.avi", 440},
                                         PlayingCase{"halves.mkv", 440}, PlayingCase{"halves.wmv", 440},
                                         PlayingCase{"halves.mp2", 440}, PlayingCase{"halves.vob", 440},
                                         PlayingCase{"long_h264_ac3_aac.mkv", 880},
                                         PlayingCase{"long_three_tracks.vob", 1320}),
                         [](const testing::TestParamInfo<PlayingCase>& info) { return TestNameOf(info.param.file); });

// What stands behind the input of a splitter that plays in a media process takes none of the file from the
// host's source: a source that can be pulled from is never pulled, one that pushes stops at its first buffer.
struct ElsewhereCase {
  const char* name;
  const char* source;
  int most_buffers;
};

class PlayedElsewhere : public testing::TestWithParam<ElsewhereCase> {
 protected:
  static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

TEST_P(PlayedElsewhere, TakesAtMostTheFirstBufferOfTheHostsSource) {
  const ElsewhereCase& tried = GetParam();
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* source = gst_element_factory_make(tried.source, nullptr);
  GstElement* elsewhere = platform::gst::MakePlayedElsewhere();
  ASSERT_TRUE(source && elsewhere);
  if (std::string_view(tried.source) == "filesrc")
    g_object_set(source, "location", Media("long_tone.wav").c_str(), nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, elsewhere, nullptr);
  ASSERT_TRUE(gst_element_link(source, elsewhere));
  std::atomic<int> buffers{0};
  GstPad* given = gst_element_get_static_pad(source, "src");
  gst_pad_add_probe(
      given, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_PUSH | GST_PAD_PROBE_TYPE_PULL),
      [](GstPad*, GstPadProbeInfo*, gpointer count) {
        ++*static_cast<std::atomic<int>*>(count);
        return GST_PAD_PROBE_OK;
      },
      &buffers, nullptr);
  gst_object_unref(given);
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  std::this_thread::sleep_for(300ms);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* error = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  EXPECT_EQ(error, nullptr) << "the source failed";
  if (error) gst_message_unref(error);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  EXPECT_LE(buffers.load(), tried.most_buffers);
}

const ElsewhereCase kElsewhereCases[] = {
    {"pulled", "filesrc", 0},
    {"pushed", "fakesrc", 1},  // it pushes without end otherwise
};

INSTANTIATE_TEST_SUITE_P(Sources, PlayedElsewhere, testing::ValuesIn(kElsewhereCases),
                         [](const testing::TestParamInfo<ElsewhereCase>& info) { return info.param.name; });

struct Overrun {
  const char* fault;
  const char* bound_ms;  // nullptr: the installation's own
  const char* said;      // what the diagnostic channel says of it
};

const Overrun kOverruns[] = {
    {"hang", nullptr, "overran its bound of "},
    // The bound is far off: the memory limit has to end it.
    {"allocate", "60000", "ended without an answer"},
};

class Overruns : public MediaProcesses, public testing::WithParamInterface<Overrun> {};

TEST_P(Overruns, ARunawayProbeIsRefusedInTimeAndTheHostKeepsItsMemory) {
  const Overrun& overrun = GetParam();
  if (overrun.bound_ms && !platform::gst::kMediaMemoryBounded)
    GTEST_SKIP() << "the address sanitizer's build bounds no media process's memory";
  // The first open loads what the host keeps for every later one.
  ASSERT_EQ(Open("two_tracks.vob"), 0);
  CloseFileRm();
  const std::size_t peak = PeakResidentKiB();
  ::setenv("VODENGINE_MEDIA_FAULT", overrun.fault, 1);
  if (overrun.bound_ms) ::setenv("VODENGINE_PROBE_LIMIT_MS", overrun.bound_ms, 1);
  EXPECT_EQ(Open("two_tracks.vob"), kNoStreams);
  EXPECT_NE(Log().find(overrun.said), std::string::npos) << Log();
  // The runaway's gigabyte stayed in its own process.
  EXPECT_LT(PeakResidentKiB(), peak + 64 * 1024);
  NextFilePlays();
}

INSTANTIATE_TEST_SUITE_P(Faults, Overruns, testing::ValuesIn(kOverruns),
                         [](const testing::TestParamInfo<Overrun>& info) { return std::string(info.param.fault); });

TEST_F(MediaProcesses, AMediaProcessHasNoNetwork) {
  ::setenv("VODENGINE_MEDIA_FAULT", "network", 1);
  EXPECT_EQ(Open("two_tracks.vob"), 0);
  EXPECT_NE(Log().find("an Internet socket was refused: Address family not supported by protocol; a local one was "
                       "made"),
            std::string::npos)
      << Log();
}

// Whether the process has a library whose file name holds `name` mapped.
bool Maps(pid_t pid, const std::string& name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

// The decoders' plugin, which takes about 80 ms to load, is loaded by the helper before its first spare
// waits, so that no media process that decodes loads it itself; its type finders are taken out of the
// helper's registry, and a WAVE file's probe (its parser asks every type finder) asks the ones left.
TEST_F(MediaProcesses, TheHelperLoadsTheDecodersPluginBeforeItsSpareWaits) {
  ASSERT_EQ(Open("tone.wav"), 0);
  const pid_t helper = platform::gst::MediaHelperId();
  ASSERT_NE(helper, 0);
  const std::optional<pid_t> spare = AwaitProcess([helper] { return SpareOf(helper); }, 5s);
  ASSERT_TRUE(spare.has_value());
  EXPECT_TRUE(Maps(helper, "libgstlibav"));
  EXPECT_TRUE(Maps(*spare, "libgstlibav"));
  EXPECT_TRUE(Maps(*spare, "libgsttypefindfunctions"));
}

// Orphans of the helper come to the test process, so that one left running or unreaped shows as its child.
// The idle helper stays for the library's lifetime, with its one spare; nothing else is left.
TEST_F(MediaProcesses, FreeDriverRmLeavesTheIdleHelperAndItsSpareAndNoZombie) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  ASSERT_EQ(Open("two_tracks.vob"), 0);
  const pid_t helper = platform::gst::MediaHelperId();
  ASSERT_NE(helper, 0);
  FreeDriverRm();
  const std::vector<ProcessEntry> left = ChildrenOf(::getpid());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].pid, helper);
  EXPECT_NE(left[0].state, 'Z');
  // The spare taken by the open is replaced soon after, off the open's path; the used one is reaped.
  const std::optional<pid_t> spare = AwaitProcess([helper] { return SpareOf(helper); }, 5s);
  EXPECT_TRUE(spare.has_value());
  const auto settled = AwaitProcess([helper]() -> std::optional<pid_t> {
    return ChildrenOf(helper).size() == 1 ? std::optional<pid_t>(helper) : std::nullopt;
  }, 5s);
  if (!settled) {
    for (const ProcessEntry& media : ChildrenOf(helper))
      ADD_FAILURE() << "under the helper: " << media.pid << " (" << media.name << ") in state " << media.state;
  }
  // The next InitDriverRm's open uses the same helper.
  ASSERT_EQ(InitDriverRm(), VOD_INIT_SOFT);
  EXPECT_EQ(Open("two_tracks.vob"), 0);
  EXPECT_EQ(platform::gst::MediaHelperId(), helper);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The kernel ends the helper with the thread that started it (a host's InitDriverRm on a thread of its own
// that then ends): the next probe starts another and runs in a media process all the same.
TEST_F(MediaProcesses, AHelperLostWithItsThreadIsReplacedAtTheNextProbe) {
  pid_t lost = 0;
  std::thread starter([&lost] {
    platform::gst::StopMediaHelper();
    // A probe's answer shows the helper tied to this thread: it ties itself as it starts.
    if (!platform::gst::ProbeStreams(Media("tone.wav"), "wavparse").streams.empty())
      lost = platform::gst::MediaHelperId();
  });
  starter.join();
  ASSERT_NE(lost, 0);
  ASSERT_TRUE(AwaitProcess([lost]() -> std::optional<pid_t> { return Ended(lost) ? std::optional(lost) : std::nullopt; },
                           5s))
      << "the helper outlived the thread that started it";
  ::setenv("VODENGINE_MEDIA_FAULT", "network", 1);
  EXPECT_EQ(Open("two_tracks.vob"), 0);
  const pid_t replaced = platform::gst::MediaHelperId();
  EXPECT_NE(replaced, 0);
  EXPECT_NE(replaced, lost);
  EXPECT_FALSE(Ended(replaced));
  // Only a media process says this: the probe did not fall back to the host.
  EXPECT_NE(Log().find("an Internet socket was refused"), std::string::npos) << Log();
  NextFilePlays();
}

// vodplay is the host here, caught in a probe that waits without end. Killing the host ends its helper and
// the media process under it; killing the helper ends the media process, and vodplay goes on to refuse
// the file.
enum class Victim { Host, Helper };

class Lifetime : public testing::TestWithParam<Victim> {};

TEST_P(Lifetime, NoMediaProcessOutlivesItsParents) {
  const std::string vodplay = (std::filesystem::path(VOD_LIBRARY_PATH).parent_path() / "vodplay").string();
  const std::string file = Media("two_tracks.vob");
  // Made before the fork: the child of a process that may have threads only execs.
  std::vector<std::string> environment = {"VODENGINE_MEDIA_FAULT=hang", "VODENGINE_PROBE_LIMIT_MS=60000"};
  for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const char* argv[] = {"vodplay", "--info", "--headless", "--quiet", file.c_str(), nullptr};
  const pid_t host = ::fork();
  if (host == 0) {
    ::execve(vodplay.c_str(), const_cast<char**>(argv), envp.data());
    ::_exit(127);
  }
  ASSERT_GT(host, 0);
  const std::optional<pid_t> media = AwaitProcess([host] { return MediaProcessOf(host); }, 20s);
  std::optional<pid_t> helper;
  for (const ProcessEntry& child : ChildrenOf(host))
    if (child.name == "vodengine-media") helper = child.pid;
  if (!media || !helper || GetParam() == Victim::Host) ::kill(host, SIGKILL);
  if (media && helper && GetParam() == Victim::Helper) ::kill(*helper, SIGKILL);
  if (media && helper) {
    EXPECT_TRUE(AwaitProcess([&]() -> std::optional<pid_t> { return Ended(*media) ? media : std::nullopt; }, 5s));
    EXPECT_TRUE(AwaitProcess([&]() -> std::optional<pid_t> { return Ended(*helper) ? helper : std::nullopt; }, 5s));
  }
  // The host, when it was spared, ends by itself once its probe found nothing.
  int status = 0;
  const bool ended = AwaitProcess([&]() -> std::optional<pid_t> {
    return ::waitpid(host, &status, WNOHANG) == host ? std::optional<pid_t>(host) : std::nullopt;
  }, 5s).has_value();
  if (!ended) {
    ::kill(host, SIGKILL);
    ::waitpid(host, &status, 0);
  }
  // Whatever failed, nothing the test started stays behind.
  for (const std::optional<pid_t>& left : {media, helper})
    if (left && !Ended(*left)) ::kill(*left, SIGKILL);
  ASSERT_TRUE(media.has_value()) << "vodplay's probe never reached a media process";
  ASSERT_TRUE(helper.has_value());
  if (GetParam() == Victim::Helper) {
    ASSERT_TRUE(ended) << "vodplay still waited for its probe";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "vodplay did not refuse the file";
  }
}

INSTANTIATE_TEST_SUITE_P(Killed, Lifetime, testing::Values(Victim::Host, Victim::Helper),
                         [](const testing::TestParamInfo<Victim>& info) {
                           return std::string(info.param == Victim::Host ? "Host" : "Helper");
                         });

// The demultiplexer each file's type goes to, as the recipes' splitters and sources choose it.
struct Probed {
  GUID type;
  const char* demuxer;
  bool pushed = false;  // fed through a queue, as its splitter feeds it
};

const Probed kProbed[] = {
    {platform::gst::subtypes::kMpeg2Program, "mpegpsdemux"},
    {platform::gst::subtypes::kMpeg1System, "mpegpsdemux"},
    {platform::gst::subtypes::kMpegAudioStream, "mpegaudioparse"},
    {platform::gst::subtypes::kWave, "wavparse", true},
    {platform::gst::subtypes::kAvi, "avidemux"},
    {platform::gst::subtypes::kRealMedia, "rmdemux"},
    {platform::gst::subtypes::kAsf, "asfdemux"},
    {platform::gst::subtypes::kMatroska, "matroskademux"},
};

std::string CapsText(const std::shared_ptr<GstCaps>& caps) {
  if (!caps) return "(none)";
  gchar* text = gst_caps_to_string(caps.get());
  std::string copy = text;
  g_free(text);
  return copy;
}

constexpr REFERENCE_TIME kMillisecond = 10000;

TEST(MediaProcessProbe, FindsWhatTheHostFindsInEveryGeneratedFile) {
  ::setenv("VODENGINE_HEADLESS", "1", 1);
  platform::gst::GstreamerInstallation();
  ASSERT_TRUE(platform::gst::StartMediaHelper());
  std::size_t with_streams = 0;
  for (const char* folder : {VOD_MEDIA_DIR, VOD_MEDIA_DIR "/real"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string path = entry.path().string();
      GUID type{};
      if (platform::gst::SniffFile(path, type) != S_OK) continue;
      for (const Probed& probed : kProbed) {
        if (!(probed.type == type)) continue;
        SCOPED_TRACE(path);
        // A program stream is shown with its announcement and without its tail, as its splitters show it.
        std::vector<std::uint8_t> announcement;
        std::optional<platform::gst::ShownBytes> shown;
        if (probed.demuxer == std::string("mpegpsdemux")) {
          if (const auto length = platform::gst::MeasureProgramStream(path)) shown = length->Shown();
          announcement = platform::gst::AnnouncementFor(
              platform::gst::ScanProgramStream(path, shown ? shown->count : platform::gst::kScanLimitBytes));
        }
        const platform::gst::ProbeResult here =
            platform::gst::ProbeStreamsHere(path, probed.demuxer, announcement, shown, probed.pushed);
        const platform::gst::ProbeResult there =
            platform::gst::ProbeStreams(path, probed.demuxer, announcement, shown, probed.pushed);
        // A parser's estimate depends on how many frames it had read when asked, in the host as well, and
        // moves by microseconds from one probe to the next; the engine counts milliseconds. On a busy
        // machine the MPEG audio parser may not have one yet, wherever it runs (its splitter then counts
        // the frames itself).
        const bool estimated = probed.demuxer == std::string("mpegaudioparse");
        if (!estimated) {
          ASSERT_EQ(there.duration.has_value(), here.duration.has_value());
        }
        if (here.duration && there.duration) {
          EXPECT_NEAR(*there.duration, *here.duration, kMillisecond);
        }
        ASSERT_EQ(there.streams.size(), here.streams.size());
        for (std::size_t i = 0; i < here.streams.size(); ++i) {
          EXPECT_EQ(there.streams[i].pad_name, here.streams[i].pad_name);
          EXPECT_TRUE(there.streams[i].type == here.streams[i].type) << here.streams[i].pad_name;
          EXPECT_EQ(CapsText(there.streams[i].caps), CapsText(here.streams[i].caps));
          EXPECT_TRUE(there.streams[i].caps && here.streams[i].caps &&
                      gst_caps_is_equal(there.streams[i].caps.get(), here.streams[i].caps.get()));
        }
        with_streams += !here.streams.empty();
      }
    }
  }
  // The comparison was one of real findings, made through a helper that still runs.
  EXPECT_GT(with_streams, 0u);
  EXPECT_NE(platform::gst::MediaHelperId(), 0);
  platform::gst::StopMediaHelper();
}

}  // namespace
}  // namespace gsttest
