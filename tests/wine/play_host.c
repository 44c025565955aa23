/* Plays one real file through vodengine.dll as an installation's host does, in a window of its own,
 * and reports what the exports say while it plays. The Wine check runs it once per media kind, with
 * the stand-ins for the vendors' filters registered, while it records the sound sink and takes
 * screenshots; it reads this host's timeline to know what should be heard and seen when.
 *
 * Usage: play_host FILE LENGTH_MS TRACKS SCENARIO SHOT_DIR [OPEN_CODE]
 *   LENGTH_MS  the file's duration; TRACKS  the audio track count the engine should report
 *   SCENARIO   volume: SetVolumeRm(50) after 3 s;
 *              tracks: the other track (SelectAudioChannelRm(1)) after 2 s, the first again after 4 s;
 *              sides:  VOD_CHANNEL_LEFT after 2 s, VOD_CHANNEL_RIGHT after 4 s;
 *              silent: the file cannot play here: the position must stay at 0, and the host ends
 *              without closing
 *   SHOT_DIR   unless "-", the host prints "shot NAME" while playing and waits (at most 3 s) for the
 *              file SHOT_DIR\NAME.done, which whoever takes the screenshot creates
 *   OPEN_CODE  what OpenFileRm must give (default 0); on a negative one the host stops there
 * Prints "ok"/"FAIL" lines, "event MS NAME" lines (milliseconds after PlayFileRm; "end" is where it
 * stopped the playing), "rect NAME X Y W H" lines in screen coordinates, and closes with
 * "N passed, M failed". */
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_checks.h"
#include "vodengine.h"

static LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_ERASEBKGND) {
    RECT client;
    GetClientRect(window, &client);
    FillRect((HDC)w, &client, (HBRUSH)GetStockObject(BLACK_BRUSH));
    return 1;
  }
  return DefWindowProcA(window, message, w, l);
}

/* A host window of 320x240 client pixels on the first monitor. */
static HWND MakeHostWindow(void) {
  WNDCLASSA window_class = {0};
  RECT frame = {0, 0, 320, 240};
  window_class.lpfnWndProc = HostProc;
  window_class.hInstance = GetModuleHandleA(NULL);
  window_class.lpszClassName = "VodPlayHost";
  window_class.hCursor = LoadCursor(NULL, IDC_ARROW);
  RegisterClassA(&window_class);
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = CreateWindowA("VodPlayHost", "play host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40,
                              frame.right - frame.left, frame.bottom - frame.top, NULL, NULL,
                              window_class.hInstance, NULL);
  UpdateWindow(window);
  return window;
}

static void PumpMessages(void) {
  MSG message;
  while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

/* Waits `ms` while the host window stays alive. */
static void Idle(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  while ((LONG)(end - GetTickCount()) > 0) {
    PumpMessages();
    Sleep(10);
  }
}

static BOOL CALLBACK PrintMonitor(HMONITOR monitor, HDC dc, LPRECT bounds, LPARAM data) {
  int *index = (int *)data;
  (void)monitor;
  (void)dc;
  printf("rect monitor%d %ld %ld %ld %ld\n", (*index)++, bounds->left, bounds->top, bounds->right - bounds->left,
         bounds->bottom - bounds->top);
  return TRUE;
}

static void PrintRects(HWND window) {
  RECT client;
  POINT origin = {0, 0};
  int index = 0;
  GetClientRect(window, &client);
  ClientToScreen(window, &origin);
  printf("rect host %ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
  EnumDisplayMonitors(NULL, NULL, PrintMonitor, (LPARAM)&index);
  fflush(stdout);
}

static const char *shot_dir;

/* Asks for a screenshot and waits until it was taken, playback going on meanwhile. */
static void Screenshot(const char *name) {
  char done[MAX_PATH];
  DWORD start = GetTickCount();
  if (!shot_dir) return;
  snprintf(done, sizeof done, "%s\\%s.done", shot_dir, name);
  printf("shot %s\n", name);
  fflush(stdout);
  while (GetFileAttributesA(done) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 3000) {
    PumpMessages();
    Sleep(10);
  }
}

typedef struct {
  DWORD at;  /* ms after PlayFileRm */
  const char *name;
  int volume;  /* >= 0: SetVolumeRm */
  int channel; /* >= 0: SelectAudioChannelRm */
} Step;

static const Step kVolume[] = {{3000, "volume50", 50, -1}};
static const Step kTracks[] = {{2000, "track1", -1, 1}, {4000, "track0", -1, 0}};
static const Step kSides[] = {{2000, "left", -1, VOD_CHANNEL_LEFT}, {4000, "right", -1, VOD_CHANNEL_RIGHT}};

int main(int argc, char **argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: play_host FILE LENGTH_MS TRACKS volume|tracks|sides|silent SHOT_DIR [OPEN_CODE]\n");
    return 2;
  }
  const char *file = argv[1];
  const long expected_length = atol(argv[2]);
  const long expected_tracks = atol(argv[3]);
  const char *scenario = argv[4];
  shot_dir = strcmp(argv[5], "-") != 0 ? argv[5] : NULL;
  const int silent = strcmp(scenario, "silent") == 0;
  const Step *steps = NULL;
  size_t step_count = 0;
  if (strcmp(scenario, "volume") == 0) {
    steps = kVolume;
    step_count = sizeof kVolume / sizeof *kVolume;
  } else if (strcmp(scenario, "tracks") == 0) {
    steps = kTracks;
    step_count = sizeof kTracks / sizeof *kTracks;
  } else if (strcmp(scenario, "sides") == 0) {
    steps = kSides;
    step_count = sizeof kSides / sizeof *kSides;
  }

  HWND window = MakeHostWindow();
  Idle(300);
  Check(InitDriverRm() == VOD_INIT_SOFT, "InitDriverRm gives VOD_INIT_SOFT", "it did not");
  SetVideoHandleRm(window);
  SetVideoWatchRm(1);
  Idle(300);
  PrintRects(window);

  const int32_t opened = OpenFileRm(file, 1);
  const int32_t expected_open = argc > 6 ? atoi(argv[6]) : 0;
  Check(opened == expected_open, "OpenFileRm", "gave %ld, expected %ld", (long)opened, (long)expected_open);
  if (opened < 0) {
    FreeDriverRm();
    return PrintSummary();
  }
  const int32_t length = GetMediaLengthRm();
  Check(labs(length - expected_length) <= 100, "GetMediaLengthRm within 100 ms of the file's duration",
        "gave %ld ms for a file of %ld ms", (long)length, expected_length);
  Check(GetAudioTrackRm() == expected_tracks, "GetAudioTrackRm gives the track count", "gave %ld, expected %ld",
        (long)GetAudioTrackRm(), expected_tracks);

  PlayFileRm();
  const DWORD start = GetTickCount();
  printf("event 0 play\n");
  fflush(stdout);
  size_t next = 0;
  long first_position = -1, second_position = -1;
  DWORD first_at = 0, second_at = 0, finished_at = 0;
  int shot = 0;
  while (GetTickCount() - start < (DWORD)expected_length + 3000) {
    const DWORD now = GetTickCount() - start;
    if (next < step_count && now >= steps[next].at) {
      if (steps[next].volume >= 0) SetVolumeRm(steps[next].volume);
      if (steps[next].channel >= 0) SelectAudioChannelRm(steps[next].channel);
      printf("event %lu %s\n", (unsigned long)(GetTickCount() - start), steps[next].name);
      fflush(stdout);
      ++next;
    }
    if (first_position < 0 && now >= 300) {
      first_position = GetPositionRm();
      first_at = GetTickCount() - start;
    }
    if (second_position < 0 && now >= 1300) {
      second_position = GetPositionRm();
      second_at = GetTickCount() - start;
    }
    if (!shot && now >= 2500) {
      shot = 1;
      Screenshot("playing");
    }
    if (GetMediaStateRm() == VOD_STATE_FINISHED) {
      finished_at = GetTickCount() - start;
      break;
    }
    PumpMessages();
    Sleep(20);
  }
  printf("event %lu end\n", (unsigned long)(GetTickCount() - start));

  const long advanced = second_position - first_position;
  const long wall = (long)(second_at - first_at);
  if (silent) {
    Check(second_position == 0, "the position stays at 0: no sample reaches the renderers",
          "it reached %ld ms", second_position);
  } else {
    Check(labs(advanced - wall) <= 150, "the position advances with wall time",
          "%ld ms of position in %ld ms of wall time", advanced, wall);
    /* The engine calls the media finished once the position is within its end margin. */
    const long margin = expected_length / 2 < 1000 ? expected_length / 2 : 1000;
    Check(finished_at != 0 && labs((long)finished_at - (expected_length - margin)) <= 400,
          "GetMediaStateRm reaches VOD_STATE_FINISHED near the end",
          "reached it %lu ms after PlayFileRm (0: never), expected about %ld",
          (unsigned long)finished_at, expected_length - margin);
  }
  if (silent) {
    /* Stopping a graph whose splitter never delivered waits for that splitter's streams, which wait
     * for data that never comes: the host ends here, as a host that never closes does. */
    TerminateProcess(GetCurrentProcess(), (UINT)PrintSummary());
  }
  CloseFileRm();
  FreeDriverRm();
  DestroyWindow(window);
  return PrintSummary();
}
