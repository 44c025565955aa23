// vodplay on Windows: a console host on the system's COM and DirectShow, with a window of its own for
// the picture and a message loop while it waits.
#include <windows.h>
#include <conio.h>
#include <io.h>

#include <cstdio>

#include "host.h"
#include "library/load_hooks.h"
#include "os/win32/system_services.h"

namespace vodplay {

namespace {

const char kWindowClass[] = "VodplayHostWindow";

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(window, message, wparam, lparam);
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

}  // namespace

void StartHost(const HostSettings&) {
  // Linked in, not loaded: install what the library's entry point would.
  vod::os::Install(&vod::os::win32::SystemServices());
  vod::OnLibraryLoad();
}

void StopHost() { vod::OnLibraryUnload(); }

std::string InstallationSummary() { return "installation: the system's COM and DirectShow"; }

void* CreateHostWindow(int width, int height) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = HostWindowProc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = kWindowClass;
  RegisterClassA(&window_class);
  RECT frame{0, 0, width, height};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = CreateWindowA(kWindowClass, "vodplay", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                              CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                              window_class.hInstance, nullptr);
  if (window) ShowWindow(window, SW_SHOW);
  return window;
}

// The engine's windows belong to this thread, so it keeps dispatching their messages while it waits.
void PassTime(int ms) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  for (;;) {
    PumpMessages();
    const DWORD now = GetTickCount();
    if (static_cast<LONG>(end - now) <= 0) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
  }
}

bool OutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

int PollKey() {
  if (!_isatty(_fileno(stdin)) || !_kbhit()) return 0;
  return _getch();
}

}  // namespace vodplay
