// Files by ANSI path: existence, and reading while other processes may read and write the same file.
#pragma once

#include <memory>
#include <string>

#include "os/os.h"

namespace vod::os::win32 {

bool IsRegularFile(const std::string& path);
std::unique_ptr<FileReader> OpenSharedForReading(const std::string& path);

}  // namespace vod::os::win32
