#include "os/win32/file_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vod::os::win32 {

namespace {

class Win32FileReader final : public FileReader {
 public:
  explicit Win32FileReader(HANDLE file) : file_(file) {}
  Win32FileReader(const Win32FileReader&) = delete;
  Win32FileReader& operator=(const Win32FileReader&) = delete;
  ~Win32FileReader() override { CloseHandle(file_); }

  std::uint64_t Size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_, &size) || size.QuadPart < 0) return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) return 0;
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file_, position, nullptr, FILE_BEGIN)) return 0;

    // ReadFile takes a 32-bit count and may return fewer bytes than asked before the end.
    auto* bytes = static_cast<BYTE*>(buffer);
    std::size_t total = 0;
    while (total < count) {
      const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count - total, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(file_, bytes + total, wanted, &got, nullptr) || got == 0) break;
      total += got;
    }
    return total;
  }

 private:
  HANDLE file_;
};

// Device names (NUL, CON, COM1, also inside any folder) answer with file attributes too, and reading
// a console or a serial port can wait for ever: only a handle on a disk file counts as a file.
bool IsDiskFile(HANDLE file) { return GetFileType(file) == FILE_TYPE_DISK; }

}  // namespace

bool IsRegularFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  // Without any access asked for, the open reads no data and a file that others hold locked still counts.
  const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool disk_file = IsDiskFile(file);
  CloseHandle(file);
  return disk_file;
}

std::unique_ptr<FileReader> OpenSharedForReading(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (!IsDiskFile(file)) {
    CloseHandle(file);
    return nullptr;
  }
  return std::make_unique<Win32FileReader>(file);
}

}  // namespace vod::os::win32
