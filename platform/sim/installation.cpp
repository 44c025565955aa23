/*
 * Presents the simulated world as a platform installation: classes, the card, host windows and
 * passing time go to CurrentWorld, while the OS services and the clock come from their own
 * simulated objects. The world is looked up on each call and not kept, so the object itself holds
 * no state.
 */
#include "platform/sim/installation.h"

#include "platform/graph/clocked_playback.h"
#include "platform/sim/default_catalogue.h"
#include "platform/sim/sim_os.h"
#include "platform/sim/system/system_filters.h"
#include "platform/sim/virtual_clock.h"
#include "platform/sim/world.h"

namespace sim {

namespace {

class Simulated final : public platform::Installation {
 public:
  const char* Name() const override { return "sim"; }
  // The world's Install registers each class as it keeps its FilterSpec.
  void RegisterClasses(platform::com::ClassRegistry&) override {
    World& world = CurrentWorld();
    // System classes go in first, then the catalogue. The card is in neither list and arrives only
    // through AddCard.
    for (const system::SystemClass& system : system::SystemClasses()) world.Install(system.clsid, system.default_spec());
    for (auto& [clsid, filter_spec] : DefaultCatalogue()) world.Install(clsid, std::move(filter_spec));
  }
  vod::os::Services& Os() override { return TheSimulatedOs(); }
  platform::TimeSource& Time() override { return TheVirtualClock(); }
  std::unique_ptr<platform::GraphPlayback> NewPlayback(const platform::GraphMembers& members) override {
    return std::make_unique<platform::ClockedPlayback>(members);
  }
  bool KeepsJournal() const override { return true; }
  std::string Summary() const override {
    return "simulated — the streams, the filters and the graph are the simulated world's, not the file's; "
           "playback runs on the virtual clock";
  }
  void AddCard() override { CurrentWorld().InstallCard(); }
  HWND CreateHostWindow(LONG client_width, LONG client_height) override {
    return CurrentWorld().CreateHostWindow(client_width, client_height);
  }
  bool PassTime(int ms) override {
    // REFERENCE_TIME counts units of 100 ns, 10000 to the millisecond: 40 ms becomes 400000. The
    // cast comes before the multiplication, which in int would overflow above 214748 ms.
    CurrentWorld().AdvanceTime(static_cast<REFERENCE_TIME>(ms) * 10000);
    return true;
  }
};

}  // namespace

platform::Installation& SimulatedInstallation() {
  static Simulated installation;
  return installation;
}

}  // namespace sim
