// The members of sim::World that script the OS services and the virtual clock.
#include "platform/sim/sim_os.h"
#include "platform/sim/virtual_clock.h"
#include "platform/sim/world.h"

namespace sim {

// These three reach the one shared clock, so every World object sees the same time.
// SetTime(10'000'000) followed by AdvanceTime(-5'000'000) makes Time() return 5'000'000, half a
// second.
void World::SetTime(REFERENCE_TIME now) { TheVirtualClock().Set(now); }
void World::AdvanceTime(REFERENCE_TIME delta) { TheVirtualClock().Advance(delta); }
REFERENCE_TIME World::Time() const { return TheVirtualClock().Now(); }

void World::SetMonitors(std::vector<RECT> monitors) { TheSimulatedOs().SetMonitors(std::move(monitors)); }

HWND World::CreateHostWindow(LONG client_width, LONG client_height) {
  return TheSimulatedOs().CreateHostWindow(client_width, client_height);
}

std::optional<std::uint32_t> World::RegistryValue(const std::string& key, const std::string& name) const {
  return TheSimulatedOs().RegistryValue(key, name);
}

void World::LockRegistryKey(const std::string& key) { TheSimulatedOs().LockRegistryKey(key); }

void World::MakeUnreadable(const std::string& path) { TheSimulatedOs().MakeUnreadable(path); }

// The list is returned by value: a test that holds it does not see later changes to the forms and
// must call again.
std::vector<World::FormState> World::Forms() const { return TheSimulatedOs().Forms(); }

void World::PaintForm(HWND form) { TheSimulatedOs().PaintForm(form); }

}  // namespace sim
