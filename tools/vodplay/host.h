// What vodplay needs of the machine it runs on: starting the engine's installation, a host window,
// the passing of time between polls, and keys.
#pragma once

#include <string>
#include <vector>

#include "platform.h"

namespace vodplay {

struct HostSettings {
  bool with_card = false;   // simulated installation only: install the decoder card
  bool headless = false;    // no window system and no sound device, even where there are
  std::string audio_out;    // a WAV file for the sound played ("" for none)
  std::string picture_out;  // a PNG file for a picture of the host window at the middle of the playback
  bool diagnostics = false;  // the engine's diagnostic channel on standard error (VODENGINE_LOG=stderr)
};

// Starts the installation and runs the library's load hook, as loading the library does. The output
// settings reach the installation through the environment variables the README documents, so that
// vodplay gets exactly what any other host gets.
void StartHost(const HostSettings& settings);
// Runs the unload hook and leaves the terminal as it was.
void StopHost();
// The installation's name: "sim", "gst" or, on Windows, "windows".
std::string InstallationName();
// A line that says what the installation is, for people reading the output.
std::string InstallationSummary();
// Where the installation really writes sound and picture, for the closing line ("" for nowhere).
std::string AudioOutput();
std::string PictureOutput();
// True where the installation shows its picture on a desktop, so that vodplay makes its own host window.
bool OnDisplay();
// A window for the picture, client area width x height, with `title`; nullptr when none can be made.
// Closing it, resizing it and the keys typed in it reach WaitForInput.
void* CreateHostWindow(int width, int height, const std::string& title);
// Asks the window system to show the host window on its whole monitor, or to give it back its size.
void ToggleFullScreen();

// What the person did while vodplay waited.
struct Input {
  enum class Kind {
    None,
    Key,           // `key` was pressed in the terminal or in the host window (keys.h)
    CloseRequest,  // the host window was closed, or is gone
    Resized,       // the host window's client area changed size
  };
  Kind kind = Kind::None;
  int key = 0;
};
// Lets `ms` milliseconds pass: real time on a real installation (sleeping, or waiting for input, never
// spinning), the virtual clock in the simulated one. Returns early with what the person did meanwhile.
Input WaitForInput(int ms);
// Runs Graphviz's dot on `dot_file` to make `picture` in `format` ("png", "svg"); false when dot is not
// there or fails. The names go to dot as arguments, never through a shell.
bool RenderDot(const std::string& dot_file, const std::string& format, const std::string& picture);
// True when standard output is a terminal, where the progress line redraws itself in place.
bool OutputIsTerminal();
// The codings each decoder role takes on this machine, by the role's catalogue name; empty where the
// installation cannot tell (the simulated one, and Windows, whose decoders are the vendors' own).
struct DecoderCodings {
  std::string role;
  std::vector<std::string> codings;
};
std::vector<DecoderCodings> DecodableCodings();
// The name of the coding of `subtype` ("H.264"), "" where the installation cannot tell.
std::string CodingName(const GUID& subtype);
// What decoders refused since the last call: each decoder by its graph name, the stream's kind ("video",
// "audio"), its coding ("" when unnamed) and its media type as the installation calls it. Empty where the
// installation cannot tell.
struct DecoderRefusal {
  std::string decoder, kind, coding, media;
};
std::vector<DecoderRefusal> TakeDecoderRefusals();

}  // namespace vodplay
