// The members of sim::World about classes and graphs, and the reset to the default world.
#include "platform/sim/world.h"

#include <cstring>
#include <map>
#include <stdexcept>

#include "platform/com/journal.h"
#include "platform/com/runtime.h"
#include "platform/com/step_faults.h"
#include "platform/sim/system/system_filters.h"
#include "platform/sim/classes.h"
#include "platform/sim/default_catalogue.h"
#include "platform/sim/installation.h"
#include "platform/sim/scripted_filter.h"
#include "platform/sim/sim_os.h"

namespace sim {

namespace {

constexpr REFERENCE_TIME kDefaultDuration = 10 * 10'000'000LL;  // 10 s

// GUID has no operator<, which std::map needs. The byte order means nothing in itself, but it is
// consistent, and equal identifiers compare as equivalent.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// The member initialisers are the defaults: ResetWorld assigns a fresh WorldState to get no specs
// and the default duration.
struct WorldState {
  std::map<CLSID, FilterSpec, GuidLess> specs;
  REFERENCE_TIME duration = kDefaultDuration;
};

WorldState& State() {
  static WorldState state;
  return state;
}

// Each creation takes the FilterSpec as it stands then, so a test's edits reach the next filter made.
HRESULT CreateInstalled(const CLSID& clsid, REFIID riid, void** object) {
  const auto found = State().specs.find(clsid);
  if (found == State().specs.end()) return REGDB_E_CLASSNOTREG;
  const FilterSpec& filter_spec = found->second;
  // A scripted failure is answered before any factory runs, so no object is made.
  if (FAILED(filter_spec.creation_result)) return filter_spec.creation_result;
  const system::SystemClass* system = system::FindSystemClass(clsid);
  // A system class uses its own factory, any other class the plain scripted filter. If the factory
  // gives S_OK and creation_result is S_FALSE, the caller gets the object together with S_FALSE.
  const HRESULT hr = system ? system->create(clsid, filter_spec, riid, object)
                            : CreateScriptedFilter(clsid, filter_spec, riid, object);
  // A success code other than S_OK is passed on with the object.
  return hr == S_OK ? filter_spec.creation_result : hr;
}

}  // namespace

PinSpec InputPin(std::wstring name, std::vector<MediaType> accepted) {
  return {std::move(name), PINDIR_INPUT, std::move(accepted)};
}

PinSpec OutputPin(std::wstring name, std::vector<MediaType> offered) {
  return {std::move(name), PINDIR_OUTPUT, std::move(offered)};
}

// The registration copies name, intermediate and merit, so this must happen before filter_spec is
// moved into the map. The creator captures only the identifier, by value, and looks the spec up at
// each creation. The spec is stored before the class is registered, so a registered creator finds
// it.
void World::Install(const CLSID& clsid, FilterSpec filter_spec) {
  platform::com::ClassInfo info;
  info.name = filter_spec.class_name;
  info.intermediate = filter_spec.intermediate;
  info.merit = filter_spec.merit;
  info.create = [clsid](REFIID riid, void** object) { return CreateInstalled(clsid, riid, object); };
  State().specs.insert_or_assign(clsid, std::move(filter_spec));
  platform::com::Classes().Register(clsid, std::move(info));
}

void World::Remove(const CLSID& clsid) {
  State().specs.erase(clsid);
  platform::com::Classes().Unregister(clsid);
}

// Asks the class registry, not the specs, so a class registered by other means than Install counts
// here while Filter throws for it.
bool World::IsInstalled(const CLSID& clsid) const { return platform::com::Classes().Find(clsid) != nullptr; }

// The reference stays good while other classes are installed or removed, since map nodes do not
// move. Removing this class or resetting the world ends it.
FilterSpec& World::Filter(const CLSID& clsid) {
  const auto found = State().specs.find(clsid);
  if (found == State().specs.end())
    throw std::out_of_range("no scriptable class " + platform::GuidText(clsid) + " is installed");
  return found->second;
}

// Goes through Filter, so it throws std::out_of_range for a class without a spec.
void World::FailCreation(const CLSID& clsid, HRESULT hr) { Filter(clsid).creation_result = hr; }

platform::GraphManagerOptions& World::GraphManager() { return platform::TheGraphManagerOptions(); }

void World::InstallCard() { Install(classes::CardFilter, CardSpec()); }

void World::SetMediaDuration(REFERENCE_TIME duration) { State().duration = duration; }
REFERENCE_TIME World::MediaDuration() const { return State().duration; }

World& CurrentWorld() {
  static World world;
  return world;
}

// World has no data of its own, so the same object is returned and references to it outlive a
// reset, unlike those from Filter. The specs are emptied before the installation is activated, so
// a class installed from that point on is kept.
World& ResetWorld() {
  World& world = CurrentWorld();
  platform::TheJournal().Clear();
  platform::TheJournal().TraceSteps(false);
  platform::TheStepFaults().Clear();
  State() = WorldState{};
  ResetOs();
  platform::Activate(SimulatedInstallation());
  platform::TheGraphManagerOptions() = {};
  return world;
}

}  // namespace sim
