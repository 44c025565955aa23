// vodplay's keys: one table for the terminal and the video window, so that a key does the same wherever
// it is pressed; the help text that lists them is kept beside the table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vodplay {

// A key as vodplay reads it: a printable character as itself, Escape as 27, the arrows past the
// characters' range.
enum Key : int {
  kNoKey = 0,
  kEscape = 27,
  kLeft = 0x100,
  kRight,
  kUp,
  kDown,
};

enum class Command { Nothing, PauseOrResume, Stop, Quit, Seek, Volume, Mute, FullScreen, ChooseAudio, NextAudio };

// What a key asks for; `amount` is the seek in milliseconds, the volume step, or the number handed to
// SelectAudioChannelRm.
struct KeyAction {
  Command command = Command::Nothing;
  int amount = 0;
};

KeyAction ActionFor(int key);

// The keys' lines for --help.
std::string KeyHelp();

// The keys in bytes read from a terminal: an arrow comes as ESC [ (or ESC O) and a letter, and other
// escape sequences (function keys, Home, ...) are passed over whole; an Escape with nothing after it in
// the same read is the Escape key.
std::vector<int> TerminalKeys(std::string_view bytes);

}  // namespace vodplay
