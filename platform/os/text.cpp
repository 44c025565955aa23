// Paths on Linux are bytes: the platform reads them as UTF-8 and keeps any byte that is not valid UTF-8
// as U+DC80 + byte, so the exact bytes reach the file system again after the trip through DirectShow.
#include "os/os.h"
#include "platform/com/journal.h"

namespace vod::os {

std::wstring AnsiToWide(const std::string& text) { return platform::Widen(text); }
std::string WideToAnsi(const std::wstring& text) { return platform::Narrow(text); }

}  // namespace vod::os
