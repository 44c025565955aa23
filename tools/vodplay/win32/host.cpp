// vodplay on Windows: a console host on the system's COM and DirectShow, with a window of its own for
// the picture and a message loop while it waits.
#include <windows.h>
#include <conio.h>
#include <io.h>
#include <process.h>

#include <cstdio>
#include <cstdlib>

#include "host.h"
#include "library/load_hooks.h"
#include "os/win32/system_services.h"

namespace vodplay {

namespace {

const char kWindowClass[] = "VodplayHostWindow";
// Short enough that a key or a console interrupt is seen at once, long enough not to busy a core.
constexpr DWORD kWaitStepMs = 10;

bool headless = false;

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

// The key typed at the console, or 0. Arrows and function keys come as two codes, the first 0 or
// 0xE0; vodplay has no use for them, so both codes are passed over.
int TypedKey() {
  if (!_isatty(_fileno(stdin))) return 0;
  while (_kbhit()) {
    const int key = _getch();
    if (key != 0 && key != 0xE0) return key;
    if (_kbhit()) _getch();
  }
  return 0;
}

}  // namespace

void StartHost(const HostSettings& settings) {
  // The system's own filters play here: sound and picture go where DirectShow sends them, and no file
  // is written, so only the window can be left out.
  headless = settings.headless;
  // A file the user named already wins over standard error.
  if (settings.diagnostics && !std::getenv("VODENGINE_LOG")) _putenv_s("VODENGINE_LOG", "stderr");
  // Linked in, not loaded: install what the library's entry point would.
  vod::os::Install(&vod::os::win32::SystemServices());
  vod::OnLibraryLoad();
}

void StopHost() { vod::OnLibraryUnload(); }

std::string InstallationName() { return "windows"; }

std::vector<DecoderCodings> DecodableCodings() { return {}; }

// The vendors' decoders keep their codings and their refusals to themselves.
std::string CodingName(const GUID&) { return ""; }
std::vector<DecoderRefusal> TakeDecoderRefusals() { return {}; }

// DirectShow's renderers open windows of their own where the host gives none.
bool OnDisplay() { return false; }

// Arguments reach a child process through one command line there, which a file name could change.
bool RenderDot(const std::string& dot_file, const std::string& format, const std::string& picture) {
  const std::string type = "-T" + format;
  const intptr_t status =
      _spawnlp(_P_WAIT, "dot", "dot", type.c_str(), ("\"" + dot_file + "\"").c_str(), "-o", ("\"" + picture + "\"").c_str(),
               nullptr);
  return status == 0;
}

std::string InstallationSummary() { return "installation: the system's COM and DirectShow"; }

std::string AudioOutput() { return ""; }

std::string PictureOutput() { return ""; }

void* CreateHostWindow(int width, int height) {
  if (headless) return nullptr;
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

// The engine's windows belong to this thread, so it keeps dispatching their messages while it waits;
// between looks at the console it sleeps until a message arrives or the step is over.
int WaitForKey(int ms) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(ms > 0 ? ms : 0);
  for (;;) {
    PumpMessages();
    if (const int key = TypedKey()) return key;
    const LONG left = static_cast<LONG>(end - GetTickCount());
    if (left <= 0) return 0;
    const DWORD step = static_cast<DWORD>(left) < kWaitStepMs ? static_cast<DWORD>(left) : kWaitStepMs;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, step, QS_ALLINPUT);
  }
}

bool OutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

}  // namespace vodplay
