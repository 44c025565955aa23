/*
 * Answers the engine's OS requests on a machine without a window system. Host windows and forms
 * get their handles from NewHandle, which enters the client rectangle in the map behind Windows();
 * LinuxServices::ClientRect reads the same map, so both kinds of window are found alike. Registry
 * values live in the one LinuxServices object and are gone when the process ends. File requests go
 * to linux_files.
 */
#include "os/linux/system_services.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "os/linux/files.h"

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
  // The counter only goes up, so a destroyed form's handle is not given out again and a stale one
  // finds no window.
  static std::uintptr_t next_handle = 0x1000;
  const HWND handle = reinterpret_cast<HWND>(next_handle++);
  Windows()[handle] = client;
  return handle;
}

// A view of one path in the registry map that LinuxServices owns. Values outlast the key object,
// but the key must not outlast the services.
class ProcessRegistryKey final : public RegistryKey {
 public:
  ProcessRegistryKey(std::map<std::pair<std::string, std::string>, std::uint32_t>& values, std::string path)
      : values_(values), path_(std::move(path)) {}
  bool WriteDword(const std::string& name, std::uint32_t value) override {
    // A second write to the same path and name replaces the value. Both are compared byte for
    // byte, so spellings that differ in case are separate entries.
    values_[{path_, name}] = value;
    return true;
  }

 private:
  std::map<std::pair<std::string, std::string>, std::uint32_t>& values_;
  std::string path_;
};

// rect_ holds the form's place on the screen, while the window map holds only its size. A form at
// left 1920 with width 1280 has rect_.right 3200 and a client rectangle from 0 to 1280.
class HeadlessForm final : public Form {
 public:
  explicit HeadlessForm(const FormDescription& description)
      : rect_{description.left, description.top, description.left + description.client_width,
              description.top + description.client_height},
        handle_(NewHandle({0, 0, description.client_width, description.client_height})) {}
  ~HeadlessForm() override { Windows().erase(handle_); }

  HWND Handle() override { return handle_; }
  void SetBlackBackground() override {}
  // Turned into an offset so that both edges shift and the width stays.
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
  // The map needs no update here, as a client rectangle starts at 0, 0 wherever the form stands.
  void Move(int dx, int dy) {
    rect_.left += dx;
    rect_.right += dx;
    rect_.top += dy;
    rect_.bottom += dy;
  }
  // Must follow each change of size, or ClientRect of the services would go on reporting the old
  // one.
  void Resized() { Windows()[handle_] = ClientRect(); }

  RECT rect_;
  HWND handle_;
};

class LinuxServices final : public Services {
 public:
  std::unique_ptr<RegistryKey> OpenCurrentUserKey(const std::string& path) override {
    return std::make_unique<ProcessRegistryKey>(registry_, path);
  }
  bool FileExists(const std::string& path) override { return linux_files::IsRegularFile(path); }
  std::unique_ptr<FileReader> OpenForReading(const std::string& path) override {
    return linux_files::OpenForReading(path);
  }
  std::vector<RECT> Monitors() override { return {kMonitor}; }
  std::optional<RECT> ClientRect(HWND window) override {
    const auto found = Windows().find(window);
    // Covers a null handle as well, since handles start at 0x1000.
    if (found == Windows().end()) return std::nullopt;
    return found->second;
  }
  std::unique_ptr<Form> CreateForm(const FormDescription& description) override {
    return std::make_unique<HeadlessForm>(description);
  }
  // No speaker here; the tone is left out.
  void Beep(std::uint32_t, std::uint32_t) override {}

 private:
  std::map<std::pair<std::string, std::string>, std::uint32_t> registry_;
};

}  // namespace

Services& SystemServices() {
  static LinuxServices services;
  return services;
}

// The window stays known until the process ends: only a form's destructor erases an entry.
HWND CreateHeadlessWindow(LONG client_width, LONG client_height) {
  return NewHandle({0, 0, client_width, client_height});
}

}  // namespace vod::os::linux_system
