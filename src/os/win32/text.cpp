// Paths arrive in the system ANSI code page; DirectShow takes UTF-16.
#include <climits>

#include "os/os.h"

namespace vod::os {

std::wstring AnsiToWide(const std::string& text) {
  // The API takes an int length and rejects zero, so both cases end here.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  // Without a buffer the call only measures. The explicit length leaves out the terminator, so
  // "abc" gives 3.
  const int wide_length = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (wide_length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), wide_length);
  return wide;
}

std::string WideToAnsi(const std::wstring& text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  // Counts bytes, which can exceed the number of wide characters in a multibyte code page.
  const int ansi_length = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (ansi_length <= 0) return {};
  std::string ansi(static_cast<std::size_t>(ansi_length), '\0');
  // Characters the code page lacks are replaced without an error, so a path may not survive the
  // round trip.
  WideCharToMultiByte(CP_ACP, 0, text.data(), length, ansi.data(), ansi_length, nullptr, nullptr);
  return ansi;
}

}  // namespace vod::os
