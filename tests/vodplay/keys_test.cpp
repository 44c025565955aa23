// vodplay's keys: what the terminal's bytes are as keys (arrows and Escape arrive as escape sequences), and
// the digits shared between the volume and the choice of audio.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys.h"

namespace vodplay_test {
namespace {

using vodplay::Command;

struct Typed {
  // In a C++ literal \x takes every hex digit that follows, so a row with Escape before a digit or
  // a letter from a to f needs the literal split in two.
  std::string bytes;
  std::vector<int> keys;
  const char* what;
};

TEST(TerminalKeys, EscapeSequencesBecomeArrowsOrArePassedOverWhole) {
  // A sequence runs to its final byte, and its parameters count: ESC [ C is the right arrow, but
  // ESC [ 1 ; 5 C yields no key, though it ends in the same C. A sequence that is cut off yields
  // nothing either, not even Escape, which needs to stand alone or before a byte that starts no
  // sequence.
  const std::vector<Typed> cases = {
      {"q", {'q'}, "a character is itself"},
      {" p+-", {' ', 'p', '+', '-'}, "several in one read"},
      {"\x1b", {vodplay::kEscape}, "Escape with nothing after it"},
      {"\x1b\x1b", {vodplay::kEscape, vodplay::kEscape}, "Escape twice"},
      {"\x1bq", {vodplay::kEscape, 'q'}, "Escape, then a key that starts no sequence"},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {vodplay::kUp, vodplay::kDown, vodplay::kRight, vodplay::kLeft}, "the arrows"},
      {"\x1bOC", {vodplay::kRight}, "an arrow in the terminal's application mode"},
      {"a\x1b[Db", {'a', vodplay::kLeft, 'b'}, "an arrow between characters"},
      {"\x1b[15~q", {'q'}, "a function key is no key of ours, and what follows it is read"},
      {"\x1b[1;5Cq", {'q'}, "nor is an arrow with a modifier"},
      {"\x1b[H", {}, "nor Home"},
      {"\x1b[", {}, "a sequence cut off by the read"},
      {"\x1b[1;5", {}, "cut off among its parameters"},
  };
  for (const Typed& c : cases) EXPECT_EQ(vodplay::TerminalKeys(c.bytes), c.keys) << c.what;
}

// Just the sign of the volume step is fixed here, up for 0 and down for 9, so its size can change
// freely.
TEST(KeyTable, NineAndZeroAreTheVolumeAndTheOtherDigitsChooseTheAudioByTheirNumber) {
  EXPECT_EQ(vodplay::ActionFor('0').command, Command::Volume);
  EXPECT_GT(vodplay::ActionFor('0').amount, 0);
  EXPECT_EQ(vodplay::ActionFor('9').command, Command::Volume);
  EXPECT_LT(vodplay::ActionFor('9').amount, 0);
  for (char digit = '1'; digit <= '8'; ++digit) {
    const vodplay::KeyAction action = vodplay::ActionFor(digit);
    EXPECT_EQ(action.command, Command::ChooseAudio) << digit;
    // The amount is the digit's value, not its character code: '5' gives 5.
    EXPECT_EQ(action.amount, digit - '0') << digit;
  }
  // With 0 taken, code 0 is reached by going round.
  EXPECT_EQ(vodplay::ActionFor('a').command, Command::NextAudio);
  EXPECT_EQ(vodplay::ActionFor('x').command, Command::Nothing);
}

}  // namespace
}  // namespace vodplay_test
