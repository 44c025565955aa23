#include "platform/os/system_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include "platform/os/files.h"
#include "platform/os/tone.h"
#include "platform/os/x11_desktop.h"

namespace vod::os::linux_system {

namespace {

// The one monitor of a headless machine, the size of a common display.
constexpr RECT kMonitor = {0, 0, 1920, 1080};

// The headless windows by handle, kept where a library's load hook can already reach them.
std::map<HWND, RECT>& Windows() {
  static std::map<HWND, RECT> windows;
  return windows;
}

// Handles are small numbers that no pointer of ours has.
HWND NewHandle(const RECT& client) {
  static std::uintptr_t next_handle = 0x1000;
  const HWND handle = reinterpret_cast<HWND>(next_handle++);
  Windows()[handle] = client;
  return handle;
}

// Far more than the engine's few values: what lies beyond is not the engine's.
constexpr std::uint64_t kLargestRegistry = 1 << 20;

// The current user's registry: one file under the XDG configuration folder, a line per value
// ("key<TAB>name<TAB>value"), replaced as a whole on every write, so that a reader never meets half a
// file. Where no folder can be had, the values last for the process.
class RegistryStore {
 public:
  bool Write(const std::string& key, const std::string& name, std::uint32_t value) {
    std::lock_guard lock(mutex_);
    Load();
    values_[{key, name}] = value;
    return Save();
  }

  static std::string Folder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/') return std::string(config) + "/vodengine";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::string(home) + "/.config/vodengine";
    return "";
  }

 private:
  void Load() {
    const std::string folder = Folder();
    if (folder.empty()) return;
    // Read as media files are, so that a pipe or a device in its place cannot stall the library's load.
    const std::unique_ptr<FileReader> file = linux_files::OpenForReading(folder + "/registry");
    if (!file) return;
    std::string text(std::min<std::uint64_t>(file->Size(), kLargestRegistry), '\0');
    text.resize(file->ReadAt(0, text.data(), text.size()));
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      const std::size_t first = line.find('\t'), second = line.rfind('\t');
      if (first == std::string::npos || second == first) continue;
      char* end = nullptr;
      const unsigned long value = std::strtoul(line.c_str() + second + 1, &end, 10);
      if (end && *end == '\0')
        values_[{line.substr(0, first), line.substr(first + 1, second - first - 1)}] =
            static_cast<std::uint32_t>(value);
    }
  }

  bool Save() const {
    const std::string folder = Folder();
    if (folder.empty()) return true;
    ::mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/registry";
    const std::string partial = path + ".partial." + std::to_string(::getpid());
    std::ostringstream text;
    for (const auto& [where, value] : values_) text << where.first << '\t' << where.second << '\t' << value << '\n';
    const std::string contents = text.str();
    std::string why;
    const int fd = linux_files::CreateForWriting(partial, &why);
    if (fd < 0) return false;
    std::size_t written = 0;
    const bool whole = linux_files::WriteAt(fd, 0, contents.data(), contents.size(), &written, &why);
    // A write that failed (the disk full, the file too large) leaves the last whole registry and nothing else.
    if (::close(fd) == 0 && whole && std::rename(partial.c_str(), path.c_str()) == 0) return true;
    ::unlink(partial.c_str());
    return false;
  }

  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::uint32_t> values_;
};

RegistryStore& Registry() {
  static RegistryStore store;
  return store;
}

class StoredRegistryKey final : public RegistryKey {
 public:
  explicit StoredRegistryKey(std::string path) : path_(std::move(path)) {}
  bool WriteDword(const std::string& name, std::uint32_t value) override {
    return Registry().Write(path_, name, value);
  }

 private:
  std::string path_;
};

class HeadlessForm final : public Form {
 public:
  explicit HeadlessForm(const FormDescription& description)
      : rect_{description.left, description.top, description.left + description.client_width,
              description.top + description.client_height},
        handle_(NewHandle({0, 0, description.client_width, description.client_height})) {}
  ~HeadlessForm() override { Windows().erase(handle_); }

  HWND Handle() override { return handle_; }
  void SetBlackBackground() override {}
  void SetLeft(int left) override { Move(left - rect_.left, 0); }
  void SetTop(int top) override { Move(0, top - rect_.top); }
  void SetHeight(int height) override {
    rect_.bottom = rect_.top + height;
    Resized();
  }
  void SetWidth(int width) override {
    rect_.right = rect_.left + width;
    Resized();
  }
  // Nothing to show on: a headless form is never painted.
  void ShowAndBringToFront() override {}
  RECT ClientRect() override { return {0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top}; }
  void SetPaintHandler(std::function<void(PaintSurface&)>) override {}

 private:
  void Move(int dx, int dy) {
    rect_.left += dx;
    rect_.right += dx;
    rect_.top += dy;
    rect_.bottom += dy;
  }
  void Resized() { Windows()[handle_] = ClientRect(); }

  RECT rect_;
  HWND handle_;
};

class LinuxServices final : public Services {
 public:
  std::unique_ptr<RegistryKey> OpenCurrentUserKey(const std::string& path) override {
    return std::make_unique<StoredRegistryKey>(path);
  }
  bool FileExists(const std::string& path) override { return linux_files::IsRegularFile(path); }
  std::unique_ptr<FileReader> OpenForReading(const std::string& path) override {
    return linux_files::OpenForReading(path);
  }
  std::vector<RECT> Monitors() override {
    if (x11::Desktop* desktop = x11::TheDesktop()) return desktop->Monitors();
    return {kMonitor};
  }
  std::optional<RECT> ClientRect(HWND window) override {
    if (x11::Desktop* desktop = x11::TheDesktop()) return desktop->ClientRect(window);
    const auto found = Windows().find(window);
    if (found == Windows().end()) return std::nullopt;
    return found->second;
  }
  std::unique_ptr<Form> CreateForm(const FormDescription& description) override {
    if (x11::Desktop* desktop = x11::TheDesktop()) return desktop->CreateForm(description);
    return std::make_unique<HeadlessForm>(description);
  }
  // No PC speaker: the tone plays on the sound output, else the display rings its bell.
  void Beep(std::uint32_t frequency_hz, std::uint32_t duration_ms) override {
    if (PlayTone(frequency_hz, duration_ms)) return;
    if (x11::Desktop* desktop = x11::TheDesktop()) desktop->Bell();
  }
};

}  // namespace

Services& SystemServices() {
  static LinuxServices services;
  return services;
}

HWND CreateHostWindow(LONG client_width, LONG client_height) {
  if (x11::Desktop* desktop = x11::TheDesktop()) return desktop->CreateTopLevel(client_width, client_height, "vodplay");
  return NewHandle({0, 0, client_width, client_height});
}

}  // namespace vod::os::linux_system
