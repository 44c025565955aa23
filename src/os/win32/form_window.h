// The borderless second-screen form as a top-level Win32 window of the calling thread.
#pragma once

#include <memory>

#include "os/os.h"

namespace vod::os::win32 {

// The window class every form window belongs to.
inline constexpr const char* kFormClassName = "TVideoWinFrm";

std::unique_ptr<Form> CreateFormWindow(const FormDescription& description);

}  // namespace vod::os::win32
