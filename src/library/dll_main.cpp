// The library's entry point on Windows: the engine's services and its load and unload hooks.
#include "library/load_hooks.h"
#include "os/win32/system_services.h"
#include "video/video_win.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // No exception may leave the entry point: the loader would take the host process down with it.
  try {
    switch (reason) {
      case DLL_PROCESS_ATTACH:
        vod::os::Install(&vod::os::win32::SystemServices());
        vod::OnLibraryLoad();
        break;
      case DLL_PROCESS_DETACH:
        // At process exit the filters' own libraries may already be gone: the slots are left to the
        // system, as is the form's window.
        if (reserved) break;
        vod::OnLibraryUnload();
        // Unloaded while the process goes on: the form's window procedure is about to leave memory
        // with the library, so its window must not outlive it.
        vod::DiscardSecondScreen();
        break;
      default:
        break;
    }
  } catch (...) {
  }
  return TRUE;
}
