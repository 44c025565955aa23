// The simulated installation's OS services: a registry in memory, the real file system with paths that
// can be made unreadable, scripted monitors and host windows, forms that keep what they were told, and
// a speaker that only writes to the journal. sim::World scripts and inspects them through SimulatedOs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "os/os.h"
#include "platform/sim/world.h"

namespace sim {

// Back to the default OS (empty registry, no locked keys, one monitor 0,0 1920x1080, no host windows,
// no forms, no unreadable paths, virtual clock at 0).
void ResetOs();

class SimulatedOs final : public vod::os::Services {
 public:
  std::unique_ptr<vod::os::RegistryKey> OpenCurrentUserKey(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  std::unique_ptr<vod::os::FileReader> OpenForReading(const std::string& path) override;
  std::vector<RECT> Monitors() override;
  std::optional<RECT> ClientRect(HWND window) override;
  std::unique_ptr<vod::os::Form> CreateForm(const vod::os::FormDescription& description) override;
  void Beep(std::uint32_t frequency_hz, std::uint32_t duration_ms) override;

  // What sim::World scripts and reads.
  void Reset();
  void SetMonitors(std::vector<RECT> monitors);
  HWND CreateHostWindow(LONG client_width, LONG client_height);
  std::optional<std::uint32_t> RegistryValue(const std::string& key, const std::string& name) const;
  void LockRegistryKey(const std::string& key);
  void MakeUnreadable(const std::string& path);
  std::vector<World::FormState> Forms() const;
  void PaintForm(HWND form);

  // One form as the simulation keeps it; shared with the form object the engine holds.
  struct FormRecord;

 private:
  std::map<std::pair<std::string, std::string>, std::uint32_t> registry_;
  std::set<std::string> locked_keys_;
  std::vector<RECT> monitors_;
  std::map<HWND, RECT> host_windows_;
  std::vector<std::shared_ptr<FormRecord>> forms_;
  std::set<std::string> unreadable_paths_;
};

// The services the simulated installation installs.
SimulatedOs& TheSimulatedOs();

}  // namespace sim
