// vodplay on a terminal, started from an interactive shell: as a background job it plays to its end,
// since outside the terminal's foreground process group it neither reads keys nor sets the terminal's
// modes, either of which would have the terminal stop it; in the foreground it reads keys.
#include <gtest/gtest.h>
#include <pty.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>

#include "vodplay/vodplay_process.h"
#include "wav_analysis.h"

namespace vodplay_test {
namespace {

// An interactive bash on a pseudo-terminal of its own, so job control is on as at a person's terminal.
class ShellOnTerminal {
 public:
  ShellOnTerminal() {
    shell_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (shell_ == 0) {
      setenv("PS1", "$ ", 1);
      setenv("TERM", "dumb", 1);
      execlp("bash", "bash", "--norc", "--noprofile", "-i", nullptr);
      _exit(127);
    }
  }
  ~ShellOnTerminal() {
    if (shell_ > 0) {
      kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    if (terminal_ >= 0) close(terminal_);
  }
  bool Started() const { return shell_ > 0; }

  void Type(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(terminal_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Everything the terminal showed until `pattern` matched, or until `limit` passed.
  std::string ReadUntil(const std::regex& pattern, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::regex_search(screen_, pattern) && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{terminal_, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(terminal_, buffer, sizeof buffer);
      if (n <= 0) break;
      screen_.append(buffer, static_cast<std::size_t>(n));
    }
    return screen_;
  }

 private:
  int terminal_ = -1;
  pid_t shell_ = -1;
  std::string screen_;
};

TEST(BackgroundJob, PlaysToTheEndAndTheShellsWaitSeesItsSuccess) {
  ScratchDir dir;
  const std::string heard = dir.Path("heard.wav");
  ShellOnTerminal shell;
  ASSERT_TRUE(shell.Started());
  // The status is followed by a full stop, so the echo of the typed line itself never matches.
  shell.Type(std::string(VOD_VODPLAY_PATH) + " --headless --audio-out " + heard + " " + MediaFile("real/tone.wav") +
             " & wait $!; echo \"status=$?.\"");
  const std::string screen = shell.ReadUntil(std::regex("status=[0-9]+\\."), std::chrono::seconds(60));
  std::smatch status;
  ASSERT_TRUE(std::regex_search(screen, status, std::regex("status=([0-9]+)\\."))) << screen;
  // A job the terminal stopped is reported by wait as 128 plus the signal (150 for SIGTTOU).
  EXPECT_EQ(status[1], "0") << screen;
  EXPECT_NE(screen.find("(the engine ends media 1 s before their end)"), std::string::npos) << screen;

  const wav::Audio audio = wav::Read(heard);
  const std::vector<float> mixed = wav::Mix(audio);
  ASSERT_GT(audio.Seconds(), 1.5) << "the tone plays for two of its three seconds";
  EXPECT_NEAR(wav::DominantFrequency(mixed, audio.sample_rate, 0.2, 1.8), 440.0, 2.0);
}

TEST(ForegroundJob, ReadsKeysAndNotesACodeTheFileDoesNotHave) {
  ShellOnTerminal shell;
  ASSERT_TRUE(shell.Started());
  shell.Type(std::string(VOD_VODPLAY_PATH) + " --headless " + MediaFile("real/long_tone.wav") + "; echo \"status=$?.\"");
  ASSERT_TRUE(std::regex_search(shell.ReadUntil(std::regex("\\[playing"), std::chrono::seconds(30)), std::regex("\\[playing")));
  // A file of one track takes digits as channel codes, and 7 is none.
  shell.Type("7");
  std::string screen = shell.ReadUntil(std::regex("key 7: not a channel code"), std::chrono::seconds(30));
  EXPECT_NE(screen.find("key 7: not a channel code (0 both channels, 1 left, 2 right)"), std::string::npos) << screen;
  shell.Type("q");
  screen = shell.ReadUntil(std::regex("status=[0-9]+\\."), std::chrono::seconds(30));
  EXPECT_NE(screen.find("status=3."), std::string::npos) << "the quit key ends the play early: " << screen;
}

TEST(ForegroundJob, TheRoundKeyGoesFromTheLastTrackCodeBackToZero) {
  // 0 is a volume key, so going round is the only key that reaches the file's last audio stream again.
  ShellOnTerminal shell;
  ASSERT_TRUE(shell.Started());
  shell.Type(std::string(VOD_VODPLAY_PATH) + " --headless --track 2 " + MediaFile("real/long_mixed_tracks.vob") +
             "; echo \"status=$?.\"");
  std::string screen = shell.ReadUntil(std::regex("track 2 = Audio 1"), std::chrono::seconds(30));
  ASSERT_NE(screen.find("track 2 = Audio 1"), std::string::npos) << screen;
  shell.Type("a");
  screen = shell.ReadUntil(std::regex("track 0 = Audio 3"), std::chrono::seconds(30));
  EXPECT_NE(screen.find("track 0 = Audio 3"), std::string::npos) << screen;
  shell.Type("q");
  screen = shell.ReadUntil(std::regex("status=[0-9]+\\."), std::chrono::seconds(30));
  EXPECT_NE(screen.find("status=3."), std::string::npos) << screen;
}

TEST(ForegroundJob, AJobBroughtToTheForegroundTakesKeysFromThen) {
  ShellOnTerminal shell;
  ASSERT_TRUE(shell.Started());
  shell.Type(std::string(VOD_VODPLAY_PATH) + " --headless " + MediaFile("real/long_tone.wav") + " &");
  shell.ReadUntil(std::regex("\\[playing"), std::chrono::seconds(30));
  shell.Type("fg; echo \"status=$?.\"");
  // The shell reads its line a character at a time and then waits for the job, so what is typed once the
  // line is taken stays in the terminal for the job in the foreground; the shell names the job then.
  shell.ReadUntil(std::regex("fg; echo[^\\n]*\\n[^\\n]*vodplay --headless"), std::chrono::seconds(30));
  shell.Type("q");
  const std::string screen = shell.ReadUntil(std::regex("status=[0-9]+\\."), std::chrono::seconds(30));
  EXPECT_NE(screen.find("status=3."), std::string::npos) << "the quit key ends the play early: " << screen;
}

}  // namespace
}  // namespace vodplay_test
