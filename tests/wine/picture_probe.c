/* The Wine check's control for pictures, without the engine: Wine's own graph builder renders FILE
 * into the Video Mixing Renderer 9, shown one of three ways, so that the check can tell what the
 * renderer itself draws on this X server from what the engine's graphs draw.
 *
 * Usage: picture_probe FILE MODE SHOT_DIR
 *   MODE  window: the renderer's own top-level window (what RenderFile gives);
 *         child: its window made a child of a host window (IVideoWindow put_Owner), as the engine does;
 *         windowless: windowless mode into a top-level window, as the engine's second screen does
 * Prints "rect picture X Y W H" (screen coordinates), then "shot MODE" while playing, waits (at most
 * 3 s) for SHOT_DIR\MODE.done, and exits 0 once the file played, 1 when it could not. */
#define COBJMACROS
#include <windows.h>
#include <dshow.h>
#include <d3d9.h>
#include <vmr9.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void Pump(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  while ((LONG)(end - GetTickCount()) > 0) {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(10);
  }
}

static HWND MakeWindow(void) {
  WNDCLASSA window_class = {0};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = GetModuleHandleA(NULL);
  window_class.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  window_class.lpszClassName = "PictureProbe";
  RegisterClassA(&window_class);
  const int x = getenv("PROBE_X") ? atoi(getenv("PROBE_X")) : 400;
  return CreateWindowA("PictureProbe", "probe", WS_POPUP | WS_VISIBLE, x, 40, 320, 240, NULL, NULL,
                       window_class.hInstance, NULL);
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: picture_probe FILE window|child|windowless SHOT_DIR\n");
    return 2;
  }
  const char *mode = argv[2];
  WCHAR path[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH);
  CoInitialize(NULL);

  IGraphBuilder *graph = NULL;
  IBaseFilter *renderer = NULL;
  if (FAILED(CoCreateInstance(&CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, &IID_IGraphBuilder, (void **)&graph)) ||
      FAILED(CoCreateInstance(&CLSID_VideoMixingRenderer9, NULL, CLSCTX_INPROC_SERVER, &IID_IBaseFilter,
                              (void **)&renderer))) {
    printf("no graph or no Video Mixing Renderer 9\n");
    return 1;
  }
  IGraphBuilder_AddFilter(graph, renderer, L"probe renderer");
  HWND window = strcmp(mode, "window") != 0 ? MakeWindow() : NULL;
  if (strcmp(mode, "windowless") == 0) {
    IVMRFilterConfig9 *config;
    IVMRWindowlessControl9 *windowless;
    RECT client = {0, 0, 320, 240};
    IBaseFilter_QueryInterface(renderer, &IID_IVMRFilterConfig9, (void **)&config);
    IVMRFilterConfig9_SetRenderingMode(config, VMR9Mode_Windowless);
    IBaseFilter_QueryInterface(renderer, &IID_IVMRWindowlessControl9, (void **)&windowless);
    IVMRWindowlessControl9_SetVideoClippingWindow(windowless, window);
    IVMRWindowlessControl9_SetVideoPosition(windowless, NULL, &client);
  }
  if (FAILED(IGraphBuilder_RenderFile(graph, path, NULL))) {
    printf("RenderFile failed\n");
    return 1;
  }
  IVideoWindow *video_window = NULL;
  IGraphBuilder_QueryInterface(graph, &IID_IVideoWindow, (void **)&video_window);
  if (strcmp(mode, "child") == 0) {
    IVideoWindow_put_Owner(video_window, (OAHWND)window);
    IVideoWindow_put_WindowStyle(video_window, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    IVideoWindow_SetWindowPosition(video_window, 0, 0, 320, 240);
  } else if (strcmp(mode, "window") == 0) {
    IVideoWindow_SetWindowPosition(video_window, 400, 40, 320, 240);
  }
  IMediaControl *control;
  IGraphBuilder_QueryInterface(graph, &IID_IMediaControl, (void **)&control);
  IMediaControl_Run(control);
  Pump(1000);

  /* Where the picture is: the client area of whichever window shows it. */
  HWND shown = window ? window : FindWindowA(NULL, "ActiveMovie Window");
  RECT client;
  POINT origin = {0, 0};
  GetClientRect(shown, &client);
  ClientToScreen(shown, &origin);
  printf("rect picture %ld %ld %ld %ld\nshot %s\n", origin.x, origin.y, client.right, client.bottom, mode);
  fflush(stdout);
  char done[MAX_PATH];
  snprintf(done, sizeof done, "%s\\%s.done", argv[3], mode);
  const DWORD start = GetTickCount();
  while (GetFileAttributesA(done) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 3000) Pump(20);
  IMediaControl_Stop(control);
  return 0;
}
