// Loading libvodengine.so starts the installation the engine runs on, then the engine's own load hook;
// unloading releases the engine's interfaces.
#include <cstdlib>

#include "library/load_hooks.h"
#include "platform.h"
#include "platform/start/start_installation.h"
#include "video/video_win.h"

namespace {

// Set by the exit handlers. When the process ends, the installation's own objects are destroyed
// before the library's unload runs, so there is nothing left to release the interfaces into.
bool process_exiting = false;

void NoteProcessExit() { process_exiting = true; }

__attribute__((constructor)) void LoadEngine() {
  platform::StartDefaultInstallation();
  vod::OnLibraryLoad();
  // Registered by the library, so closing it runs the handler only after the unload below.
  std::atexit(NoteProcessExit);
}

__attribute__((destructor)) void UnloadEngine() {
  if (process_exiting) return;
  vod::OnLibraryUnload();
  // The installation's helper processes go with the library's code.
  CoFreeUnusedLibraries();
  // Closed while the process goes on: the form's code is about to leave memory with the library.
  vod::DiscardSecondScreen();
}

}  // namespace
