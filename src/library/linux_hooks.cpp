// Loading libvodengine.so starts the installation the engine runs on, then the engine's own load hook;
// unloading releases the engine's interfaces.
#include "library/load_hooks.h"
#include "platform/sim/installation.h"

namespace {

__attribute__((constructor)) void LoadEngine() {
  platform::StartDefaultInstallation();
  vod::OnLibraryLoad();
}

__attribute__((destructor)) void UnloadEngine() { vod::OnLibraryUnload(); }

}  // namespace
