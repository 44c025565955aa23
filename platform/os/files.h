// The real file system as the engine reads it on Linux.
#pragma once

#include <memory>
#include <string>

#include "os/os.h"

namespace vod::os::linux_files {

// True for an existing regular file (a directory, a pipe or a device is not a media file).
bool IsRegularFile(const std::string& path);
// Opens a regular file for reading; nullptr for anything else or when it cannot be opened.
std::unique_ptr<FileReader> OpenForReading(const std::string& path);

}  // namespace vod::os::linux_files
