/*
 * Turns key presses into player commands and raw terminal bytes into key numbers. TerminalKeys
 * decodes what a terminal sent into the numbers that ActionFor looks up, first in the binding
 * table and then among the audio digits. KeyHelp is separate fixed text, so a changed binding or
 * step has to be changed there by hand.
 */
#include "keys.h"

namespace vodplay {

namespace {

constexpr int kShortSeekMs = 5000;
constexpr int kLongSeekMs = 60000;
constexpr int kVolumeStep = 5;

struct Binding {
  int key;
  KeyAction action;
};

// Letters match exactly as written, so a capital P has no binding.
constexpr Binding kBindings[] = {
    {' ', {Command::PauseOrResume}},
    {'p', {Command::PauseOrResume}},
    {'s', {Command::Stop}},
    {'q', {Command::Quit}},
    {kEscape, {Command::Quit}},
    {kLeft, {Command::Seek, -kShortSeekMs}},
    {kRight, {Command::Seek, kShortSeekMs}},
    {kUp, {Command::Seek, kLongSeekMs}},
    {kDown, {Command::Seek, -kLongSeekMs}},
    {'+', {Command::Volume, kVolumeStep}},
    {'0', {Command::Volume, kVolumeStep}},
    {'-', {Command::Volume, -kVolumeStep}},
    {'9', {Command::Volume, -kVolumeStep}},
    {'m', {Command::Mute}},
    {'f', {Command::FullScreen}},
    // 0 and 9 are volume keys, so the first track and both channels are reached by going round.
    {'a', {Command::NextAudio}},
};

// Digits not taken by the volume choose the audio, as the engine counts it.
constexpr char kFirstAudioDigit = '1', kLastAudioDigit = '8';

}  // namespace

KeyAction ActionFor(int key) {
  for (const Binding& binding : kBindings)
    if (binding.key == key) return binding.action;
  // Reached only when the table has no match. Key '3' gives ChooseAudio with amount 3.
  if (key >= kFirstAudioDigit && key <= kLastAudioDigit) return {Command::ChooseAudio, key - '0'};
  return {};
}

std::string KeyHelp() {
  return "keys while playing, in the terminal or in the video window:\n"
         "  space, p      pause/resume          s         stop\n"
         "  q, Esc        quit                  f         full screen and back\n"
         "  Left, Right   seek -5 s, +5 s       Up, Down  seek +60 s, -60 s\n"
         "  +, 0          volume up by 5        -, 9      volume down by 5\n"
         "  m             mute and back         a         the next audio track or channel code, round\n"
         "  1-8           the audio track of that number, counted from 0 as --track counts, when the file\n"
         "                has two or more; else that channel code (1 left, 2 right)\n";
}

std::vector<int> TerminalKeys(std::string_view bytes) {
  std::vector<int> keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Unsigned, so bytes from 0x80 up become 128 to 255, never negative and below the arrow
    // numbers.
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte != kEscape) {
      keys.push_back(byte);
      continue;
    }
    // Any other byte after Escape stays in place and is read as a key of its own on the next
    // round.
    if (i + 1 >= bytes.size() || (bytes[i + 1] != '[' && bytes[i + 1] != 'O')) {
      keys.push_back(kEscape);
      continue;
    }
    // A sequence's parameters are digits and separators; it ends with its first byte from '@' to '~'.
    std::size_t end = i + 2;
    while (end < bytes.size() && (bytes[end] < '@' || bytes[end] > '~')) ++end;
    // A sequence cut off by the end of the read is dropped; nothing is carried over to the next
    // call.
    if (end >= bytes.size()) break;
    // Only sequences without parameters are arrows: ESC [ C gives kRight, while ESC [ 1 ; 5 C is
    // skipped whole.
    if (end == i + 2) {
      switch (bytes[end]) {
        case 'A': keys.push_back(kUp); break;
        case 'B': keys.push_back(kDown); break;
        case 'C': keys.push_back(kRight); break;
        case 'D': keys.push_back(kLeft); break;
        default: break;
      }
    }
    i = end;
  }
  return keys;
}

}  // namespace vodplay
