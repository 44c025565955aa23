// vodplay on Windows: a console host on the system's COM and DirectShow, with a window of its own for
// the picture and a message loop while it waits.
#include <windows.h>
#include <conio.h>
#include <io.h>
#include <process.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "host.h"
#include "keys.h"
#include "library/load_hooks.h"
#include "os/win32/system_services.h"

namespace vodplay {

namespace {

const char kWindowClass[] = "VodplayHostWindow";
// Short enough that a key or a console interrupt is seen at once, long enough not to busy a core.
constexpr DWORD kWaitStepMs = 10;

bool headless = false;

// What the window and the console brought that WaitForInput has not handed on yet.
std::deque<Input> pending;

void Pend(Input::Kind kind, int key = 0) { pending.push_back({kind, key}); }

int ArrowKey(WPARAM virtual_key) {
  switch (virtual_key) {
    case VK_LEFT: return kLeft;
    case VK_RIGHT: return kRight;
    case VK_UP: return kUp;
    case VK_DOWN: return kDown;
    default: return kNoKey;
  }
}

// The window's own size, kept to give back after full screen.
struct Restore {
  bool full_screen = false;
  LONG style = 0;
  RECT rect{};
} restore;

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      // The media closes first; the window goes with the process.
      ShowWindow(window, SW_HIDE);
      Pend(Input::Kind::CloseRequest);
      return 0;
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) Pend(Input::Kind::Resized);
      return 0;
    case WM_KEYDOWN:
      if (const int key = ArrowKey(wparam)) Pend(Input::Kind::Key, key);
      return 0;
    case WM_CHAR:
      Pend(Input::Kind::Key, static_cast<int>(wparam & 0xFF));
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// The keys typed at the console. Arrows and function keys come as two codes, the first 0 or 0xE0; of
// them vodplay takes the arrows.
void ReadConsole() {
  if (!_isatty(_fileno(stdin))) return;
  while (_kbhit()) {
    const int key = _getch();
    if (key != 0 && key != 0xE0) {
      Pend(Input::Kind::Key, key);
      continue;
    }
    if (!_kbhit()) continue;
    switch (_getch()) {
      case 'K': Pend(Input::Kind::Key, kLeft); break;
      case 'M': Pend(Input::Kind::Key, kRight); break;
      case 'H': Pend(Input::Kind::Key, kUp); break;
      case 'P': Pend(Input::Kind::Key, kDown); break;
      default: break;
    }
  }
}

HWND host_window = nullptr;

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

void* CreateHostWindow(int width, int height, const std::string& title) {
  if (headless) return nullptr;
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = HostWindowProc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = kWindowClass;
  RegisterClassA(&window_class);
  RECT frame{0, 0, width, height};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = CreateWindowA(kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                              CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                              window_class.hInstance, nullptr);
  if (window) ShowWindow(window, SW_SHOW);
  host_window = window;
  return window;
}

void ToggleFullScreen() {
  if (!host_window) return;
  if (restore.full_screen) {
    SetWindowLongA(host_window, GWL_STYLE, restore.style);
    SetWindowPos(host_window, nullptr, restore.rect.left, restore.rect.top, restore.rect.right - restore.rect.left,
                 restore.rect.bottom - restore.rect.top, SWP_NOZORDER | SWP_FRAMECHANGED);
    restore.full_screen = false;
    return;
  }
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoA(MonitorFromWindow(host_window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  restore.style = GetWindowLongA(host_window, GWL_STYLE);
  GetWindowRect(host_window, &restore.rect);
  SetWindowLongA(host_window, GWL_STYLE, (restore.style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
  const RECT& whole = monitor.rcMonitor;
  SetWindowPos(host_window, HWND_TOP, whole.left, whole.top, whole.right - whole.left, whole.bottom - whole.top,
               SWP_FRAMECHANGED);
  restore.full_screen = true;
}

// The engine's windows belong to this thread, so it keeps dispatching their messages while it waits;
// between looks at the console it sleeps until a message arrives or the step is over.
Input WaitForInput(int ms) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(ms > 0 ? ms : 0);
  for (;;) {
    PumpMessages();
    ReadConsole();
    if (!pending.empty()) {
      const Input next = pending.front();
      pending.pop_front();
      return next;
    }
    const LONG left = static_cast<LONG>(end - GetTickCount());
    if (left <= 0) return {};
    const DWORD step = static_cast<DWORD>(left) < kWaitStepMs ? static_cast<DWORD>(left) : kWaitStepMs;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, step, QS_ALLINPUT);
  }
}

bool OutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

}  // namespace vodplay
