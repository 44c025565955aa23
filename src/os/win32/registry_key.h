// Keys under HKEY_CURRENT_USER, opened with full access and created when missing.
#pragma once

#include <memory>
#include <string>

#include "os/os.h"

namespace vod::os::win32 {

std::unique_ptr<RegistryKey> OpenOrCreateCurrentUserKey(const std::string& path);

}  // namespace vod::os::win32
