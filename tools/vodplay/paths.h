// What vodplay finds out about the files it is given before the engine sees them: why a media file
// cannot be read, and whether an output would overwrite an input or cannot be written at all.
#pragma once

#include <string>
#include <vector>

namespace vodplay {

// Why `path` cannot be played as a file, in the system's own words ("No such file or directory", "Is a
// directory", "Permission denied") or "empty file"; "" when it can be read and holds something.
std::string MediaPathProblem(const std::string& path);

// Where the emulated card's picture goes beside the host window's: "shot.png" gives "shot.card.png".
std::string CardPictureFile(const std::string& picture);

// A file vodplay is asked to write, with the option that named it.
struct RequestedOutput {
  std::string option;  // "--audio-out", "--dot", ...
  std::string path;
};

// Why an output must not or cannot be written: it is one of `inputs` (the same file, under that name or
// another, or through a hard link), or it cannot be opened for writing. Checking leaves every existing
// file as it was and removes what it created. "" when every output can be written.
std::string OutputProblem(const std::vector<RequestedOutput>& outputs, const std::vector<std::string>& inputs);

}  // namespace vodplay
