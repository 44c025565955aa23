/*
 * Implements the engine's OS services on Win32: registry, file and form requests go to the
 * neighbouring helpers, while monitors, client rectangles and beeps call the system directly. The
 * object holds no state of its own, so one instance serves every caller.
 */
#include "os/win32/system_services.h"

#include "os/win32/file_reader.h"
#include "os/win32/form_window.h"
#include "os/win32/registry_key.h"

namespace vod::os::win32 {

namespace {

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM collected) {
  MONITORINFO info{};
  // GetMonitorInfoA fails unless the size is filled in first.
  info.cbSize = sizeof info;
  // TRUE skips just this monitor; those after it then move down one index in the list.
  if (!GetMonitorInfoA(monitor, &info)) return TRUE;
  // The callback runs inside the system's enumeration, which an exception must not cross.
  try {
    reinterpret_cast<std::vector<RECT>*>(collected)->push_back(info.rcMonitor);
  } catch (...) {
    // Ends the enumeration; Monitors() still returns what was collected before.
    return FALSE;
  }
  return TRUE;
}

class Win32Services final : public Services {
 public:
  std::unique_ptr<RegistryKey> OpenCurrentUserKey(const std::string& path) override {
    return OpenOrCreateCurrentUserKey(path);
  }

  bool FileExists(const std::string& path) override { return IsRegularFile(path); }

  std::unique_ptr<FileReader> OpenForReading(const std::string& path) override { return OpenSharedForReading(path); }

  std::vector<RECT> Monitors() override {
    std::vector<RECT> monitors;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
  }

  std::optional<RECT> ClientRect(HWND window) override {
    RECT client{};
    if (!window || !IsWindow(window) || !GetClientRect(window, &client)) return std::nullopt;
    return client;
  }

  std::unique_ptr<Form> CreateForm(const FormDescription& description) override {
    return CreateFormWindow(description);
  }

  // Without the leading :: the method would call itself.
  void Beep(std::uint32_t frequency_hz, std::uint32_t duration_ms) override { ::Beep(frequency_hz, duration_ms); }
};

}  // namespace

Services& SystemServices() {
  static Win32Services services;
  return services;
}

}  // namespace vod::os::win32
