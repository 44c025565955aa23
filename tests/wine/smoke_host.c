/* Drives vodengine.dll the way an installation's host does: loads it by name, binds the exports by name
 * with stdcall pointer types, and checks what the library does on this system's COM, DirectShow,
 * registry and window manager. No decoder card and none of the other vendors' filters are installed.
 *
 * Usage: smoke_host MEDIA_DIR [--exit-loaded]   (MEDIA_DIR: the folder that scripts/gen-media.sh filled)
 * Prints one line per check and closes with "N passed, M failed"; exits 1 when any check failed.
 * With --exit-loaded the host leaves an engine with a graph and the form behind and just ends, as a host
 * that never frees the library does; the process must still exit cleanly. */
#include <windows.h>
#include <objbase.h>
#include <dshow.h>

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "engine_identifiers.h"
#include "host_checks.h"
#include "vodengine.h"

#ifdef __GNUC__
#define NOINLINE __attribute__((noinline))
#else
#define NOINLINE __declspec(noinline)
#endif

typedef int32_t(__stdcall *NoArgs)(void);
typedef int32_t(__stdcall *OneInt)(int32_t);
typedef int32_t(__stdcall *OneHandle)(void *);
typedef int32_t(__stdcall *PathAndMode)(const char *, int32_t);
typedef int32_t(__stdcall *ThreeInts)(int32_t, int32_t, int32_t);

typedef struct {
  HMODULE module;
  NoArgs InitDriverRm, FreeDriverRm, CloseFileRm, PlayFileRm, PauseFileRm, StopFileRm, GetMediaStateRm,
      GetMediaLengthRm, GetPositionRm, GetAudioTrackRm;
  OneHandle SetVideoHandleRm;
  OneInt SetVideoWatchRm, SetPositionRm, SetVolumeRm, SelectAudioChannelRm;
  PathAndMode OpenFileRm;
  ThreeInts SetB_S_CRm;
} Engine;

static void CheckInt(const char *what, long got, long expected) {
  Check(got == expected, what, "got %ld, expected %ld", got, expected);
}

/* ---- registry presets ------------------------------------------------------------------------------ */

static const char kAc3Key[] = "Software\\AC3Filter\\preset\\Default";
static const char kDspKey[] = "SOFTWARE\\DSP-worx\\DC-DSP Filter";

typedef struct {
  const char *key;
  const char *name;
  DWORD value;
} Preset;

static const Preset kPresets[] = {
    {kAc3Key, "format", 2},           {kAc3Key, "mask", 5},         {kAc3Key, "auto_gain", 1},
    {kAc3Key, "formats", 30204},      {kDspKey, "EnableStreamSwitching", 1}, {kDspKey, "ShowTrayIcon", 0},
};

/* Stands for what a user or the filters themselves stored: the library must overwrite it at every load. */
static void SpoilPresets(void) {
  HKEY key;
  DWORD seven = 7, one = 1;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kAc3Key, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) == ERROR_SUCCESS) {
    RegSetValueExA(key, "formats", 0, REG_DWORD, (const BYTE *)&seven, sizeof seven);
    RegDeleteValueA(key, "mask");
    RegCloseKey(key);
  }
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kDspKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) == ERROR_SUCCESS) {
    RegSetValueExA(key, "ShowTrayIcon", 0, REG_DWORD, (const BYTE *)&one, sizeof one);
    RegCloseKey(key);
  }
}

/* Leaves neither key nor its parents behind, so that the next load has to create them. */
static void DeletePresetKeys(void) {
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\AC3Filter");
  RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\DSP-worx");
}

/* A non-volatile key cannot be created under a volatile one, so the decoder's preset key cannot be
 * created while this parent stands in for the missing "preset" key. */
static int MakeAc3KeyUncreatable(void) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\AC3Filter\\preset", 0, NULL, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                      NULL, &key, NULL) != ERROR_SUCCESS)
    return 0;
  RegCloseKey(key);
  return 1;
}

static int KeyExists(const char *key_path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegCloseKey(key);
  return 1;
}

/* A preset's value when it is a REG_DWORD of four bytes, else -1. */
static long ReadPreset(const char *key_path, const char *name) {
  HKEY key;
  DWORD type = 0, data = 0, size = sizeof data;
  LONG status = RegOpenKeyExA(HKEY_CURRENT_USER, key_path, 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return -1;
  status = RegQueryValueExA(key, name, NULL, &type, (BYTE *)&data, &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof data ? (long)data : -1;
}

static void CheckPresets(const char *when) {
  size_t i;
  for (i = 0; i < sizeof kPresets / sizeof kPresets[0]; ++i) {
    char what[160];
    snprintf(what, sizeof what, "%s: HKCU\\%s \"%s\" is REG_DWORD %lu", when, kPresets[i].key, kPresets[i].name,
             (unsigned long)kPresets[i].value);
    CheckInt(what, ReadPreset(kPresets[i].key, kPresets[i].name), (long)kPresets[i].value);
  }
}

/* The library names its keys with a trailing backslash. The values must land in the key itself, not in
 * a nameless key below it. */
static void CheckPresetKeysHaveNoSubkeys(const char *when) {
  const char *keys[2];
  size_t i;
  keys[0] = kAc3Key;
  keys[1] = kDspKey;
  for (i = 0; i < 2; ++i) {
    char what[160];
    HKEY key;
    DWORD subkeys = 12345, values = 0;
    LONG status = RegOpenKeyExA(HKEY_CURRENT_USER, keys[i], 0, KEY_READ, &key);
    if (status == ERROR_SUCCESS) {
      status = RegQueryInfoKeyA(key, NULL, NULL, NULL, &subkeys, NULL, NULL, &values, NULL, NULL, NULL, NULL);
      RegCloseKey(key);
    }
    snprintf(what, sizeof what, "%s: HKCU\\%s has no subkey", when, keys[i]);
    Check(status == ERROR_SUCCESS && subkeys == 0, what, "status %ld, %lu subkey(s), %lu value(s)", (long)status,
          (unsigned long)subkeys, (unsigned long)values);
  }
}

/* ---- loading and binding --------------------------------------------------------------------------- */

#define BIND(engine, name) \
  ((engine)->name = (void *)GetProcAddress((engine)->module, #name), bound += (engine)->name != NULL)

static int BindExports(Engine *engine) {
  int bound = 0;
  BIND(engine, InitDriverRm);
  BIND(engine, FreeDriverRm);
  BIND(engine, SetVideoHandleRm);
  BIND(engine, SetVideoWatchRm);
  BIND(engine, OpenFileRm);
  BIND(engine, CloseFileRm);
  BIND(engine, PlayFileRm);
  BIND(engine, PauseFileRm);
  BIND(engine, StopFileRm);
  BIND(engine, SetPositionRm);
  BIND(engine, SetVolumeRm);
  BIND(engine, GetMediaStateRm);
  BIND(engine, GetMediaLengthRm);
  BIND(engine, GetPositionRm);
  BIND(engine, GetAudioTrackRm);
  BIND(engine, SelectAudioChannelRm);
  BIND(engine, SetB_S_CRm);
  return bound;
}

/* ---- monitors and the second-screen form ------------------------------------------------------------ */

typedef struct {
  RECT bounds[8];
  int count;
} MonitorList;

static BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC dc, LPRECT clip, LPARAM data) {
  MonitorList *list = (MonitorList *)data;
  MONITORINFO info;
  (void)dc;
  (void)clip;
  info.cbSize = sizeof info;
  if (list->count < 8 && GetMonitorInfoA(monitor, &info)) list->bounds[list->count] = info.rcMonitor;
  ++list->count;
  return TRUE;
}

static BOOL CALLBACK CountForms(HWND window, LPARAM data) {
  char caption[32];
  if (GetWindowTextA(window, caption, sizeof caption) > 0 && strcmp(caption, "VideoWinFrm") == 0) ++*(int *)data;
  return TRUE;
}

static int FormCount(void) {
  int count = 0;
  EnumWindows(CountForms, (LPARAM)&count);
  return count;
}

/* Bounded: a window that never validates its paint would otherwise keep this loop busy for ever. */
static void PumpMessages(void) {
  MSG message;
  int budget = 10000;
  while (budget-- > 0 && PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

static int SameRect(const RECT *a, const RECT *b) {
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

/* With two or more monitors the form covers monitor 1 exactly, borderless, black, without an owner. */
static void CheckForm(const MonitorList *monitors) {
  HWND form = FindWindowA(NULL, "VideoWinFrm");
  RECT bounds = {0, 0, 0, 0}, client = {0, 0, 0, 0};
  const RECT *second = &monitors->bounds[1];
  LONG style;
  COLORREF centre;
  HDC dc;

  Check(form != NULL, "the form \"VideoWinFrm\" exists after InitDriverRm", "no such window");
  if (!form) return;
  GetWindowRect(form, &bounds);
  GetClientRect(form, &client);
  style = GetWindowLongA(form, GWL_STYLE);
  Check(SameRect(&bounds, second), "the form covers monitor 1", "window %ld,%ld-%ld,%ld, monitor %ld,%ld-%ld,%ld",
        bounds.left, bounds.top, bounds.right, bounds.bottom, second->left, second->top, second->right,
        second->bottom);
  Check(client.right == second->right - second->left && client.bottom == second->bottom - second->top,
        "the form's client area is the whole monitor", "client %ldx%ld", client.right, client.bottom);
  Check((style & WS_POPUP) && !(style & (WS_CAPTION | WS_THICKFRAME)) && (style & WS_VISIBLE),
        "the form is a visible borderless popup", "style 0x%08lx", (unsigned long)style);
  Check(GetWindow(form, GW_OWNER) == NULL, "the form has no owner", "owned by %p", (void *)GetWindow(form, GW_OWNER));

  Check(GetWindowThreadProcessId(form, NULL) == GetCurrentThreadId(), "the form is a window of the calling thread",
        "it belongs to thread %lu", (unsigned long)GetWindowThreadProcessId(form, NULL));

  /* No graph yet: painting draws nothing and the background is erased in black. */
  InvalidateRect(form, NULL, TRUE);
  UpdateWindow(form);
  Check(!GetUpdateRect(form, NULL, FALSE), "the form's paint handler begins and ends painting",
        "the window is still invalid after its paint");
  PumpMessages();
  dc = GetDC(form);
  centre = GetPixel(dc, client.right / 2, client.bottom / 2);
  ReleaseDC(form, dc);
  Check(centre == RGB(0, 0, 0), "the form paints black while no graph exists", "pixel 0x%06lx",
        (unsigned long)centre);
}

/* Whether `upper` lies above `lower` in the z-order of top-level windows. */
static int IsAbove(HWND upper, HWND lower) {
  HWND window;
  for (window = GetWindow(lower, GW_HWNDPREV); window; window = GetWindow(window, GW_HWNDPREV))
    if (window == upper) return 1;
  return 0;
}

static HWND CreateCover(const RECT *bounds) {
  WNDCLASSA window_class;
  memset(&window_class, 0, sizeof window_class);
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = GetModuleHandleA(NULL);
  window_class.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  window_class.lpszClassName = "SmokeCover";
  RegisterClassA(&window_class);
  return CreateWindowExA(0, "SmokeCover", "cover", WS_POPUP | WS_VISIBLE, bounds->left, bounds->top,
                         bounds->right - bounds->left, bounds->bottom - bounds->top, NULL, NULL,
                         window_class.hInstance, NULL);
}

/* Every InitDriverRm in Soft mode shows the one form again and brings it to the front, without moving it. */
static void CheckShownAgain(const Engine *engine, const MonitorList *monitors) {
  HWND form = FindWindowA(NULL, "VideoWinFrm"), cover;
  RECT bounds = {0, 0, 0, 0};

  if (!form) return;
  cover = CreateCover(&monitors->bounds[1]);
  PumpMessages();
  Check(cover != NULL && IsAbove(cover, form), "a window of the host now covers the form", "it does not");
  CheckInt("InitDriverRm again = VOD_INIT_SOFT", engine->InitDriverRm(), VOD_INIT_SOFT);
  PumpMessages();
  CheckInt("a second InitDriverRm leaves exactly one form", FormCount(), 1);
  Check(IsAbove(form, cover), "the second InitDriverRm brings the form in front of the host's window",
        "the form stays behind it");
  GetWindowRect(form, &bounds);
  Check(SameRect(&bounds, &monitors->bounds[1]), "and leaves it on monitor 1", "window %ld,%ld-%ld,%ld",
        bounds.left, bounds.top, bounds.right, bounds.bottom);

  ShowWindow(form, SW_HIDE);
  CheckInt("InitDriverRm with the form hidden = VOD_INIT_SOFT", engine->InitDriverRm(), VOD_INIT_SOFT);
  PumpMessages();
  Check(IsWindowVisible(form), "and the form is visible again", "it stays hidden");
  if (cover) DestroyWindow(cover);
  PumpMessages();
}

/* ---- media ------------------------------------------------------------------------------------------ */

typedef struct {
  const char *file;
  int32_t mode;
  int32_t expected;
  const char *why;
} MediaCase;

/* Soft mode, since no card answers. Every expected code is the first step that this system cannot take:
 * none of the vendors' file sources, splitters or decoders is registered, so a recipe that starts with
 * one of them stops at its creation. */
static const MediaCase kMediaCases[] = {
    {"program.vob", 1, -401, "VOB by name, BuildMpegSoft: PrimaryFileSource is not registered"},
    {"program.mpg", VOD_MPEG_CARD_PCM, -401, "MPG by name, BuildMpegSoft whatever the mode: PrimaryFileSource missing"},
    {"videocd.dat", 1, -401, "RIFF CDXA header, BuildMpegSoft: PrimaryFileSource missing"},
    {"tagged.mp3", 1, -1, "MP3 by name, BuildMp3Soft: PrimaryFileSource missing gives -1"},
    {"mpeg_audio_stream", 1, -1, "no extension, MPEG audio frames read from the file: BuildMp3Soft, -1"},
    {"tone.mp2", 1, -1, "\".MP2\" is not in the table; the frame check finds Layer II: BuildMp3Soft, -1"},
    {"tone.wav", 1, -1, "WAVE header, BuildWavSoft: SecondaryFileSource missing gives -1"},
    {"clip.avi", 1, -401, "AVI header, BuildAviSoft: PrimaryFileSource missing"},
    {"clip.rm", 1, -401, "\".RMF\" header, BuildRealSoft: PrimaryFileSource missing"},
    {"clip.mkv", 1, -401, "MKV by name, BuildMkvSoft: MatroskaSource missing"},
    /* Wine's ASF reader is created and its Load answers S_OK, but without 32-bit GStreamer plugins it
     * offers no stream pins: there is no "Raw Audio 0", so the audio renderer is attached to no pin, and
     * the DirectSound renderer cannot even be created without a sound device. */
    {"clip.wmv", 1, -17, "ASF reader loads but offers no \"Raw Audio 0\": AddAudioRenderer fails, -17"},
};

static void MediaPath(char *path, size_t size, const char *dir, const char *file) {
  snprintf(path, size, "%s\\%s", dir, file);
}

static void CheckFailedOpenLeavesClosed(const Engine *engine, const char *file) {
  char what[200];
  snprintf(what, sizeof what, "after %s: VOD_STATE_CLOSED and length 0", file);
  Check(engine->GetMediaStateRm() == VOD_STATE_CLOSED && engine->GetMediaLengthRm() == 0, what, "state %d, length %d",
        (int)engine->GetMediaStateRm(), (int)engine->GetMediaLengthRm());
}

static void CheckMediaCodes(const Engine *engine, const char *dir) {
  size_t i;
  for (i = 0; i < sizeof kMediaCases / sizeof kMediaCases[0]; ++i) {
    char path[MAX_PATH], what[300];
    const MediaCase *c = &kMediaCases[i];
    MediaPath(path, sizeof path, dir, c->file);
    snprintf(what, sizeof what, "OpenFileRm(%s, %d) = %d (%s)", c->file, (int)c->mode, (int)c->expected, c->why);
    CheckInt(what, engine->OpenFileRm(path, c->mode), c->expected);
    CheckFailedOpenLeavesClosed(engine, c->file);
  }
}

/* Files the host makes from the generated media, to reach the file layer from outside. */
static void CheckFileAccess(const Engine *engine, const char *dir) {
  char wav[MAX_PATH], renamed[MAX_PATH], ansi_named[MAX_PATH];
  HANDLE held;

  MediaPath(wav, sizeof wav, dir, "tone.wav");
  MediaPath(renamed, sizeof renamed, dir, "wave_content.bin");
  CopyFileA(wav, renamed, FALSE);

  /* Only the header can make this a WAVE file; without reading it the kind is Other and the MPEG
   * recipe answers -401. */
  CheckInt("OpenFileRm(wave_content.bin) = -1: WAVE by its header", engine->OpenFileRm(renamed, 1), -1);

  /* Another process writing the file meanwhile: the engine opens it sharing read and write. */
  held = CreateFileA(renamed, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, NULL);
  Check(held != INVALID_HANDLE_VALUE, "the host holds wave_content.bin open for writing", "error %lu",
        (unsigned long)GetLastError());
  CheckInt("OpenFileRm while another writer has it open = -1 (still read as WAVE)", engine->OpenFileRm(renamed, 1),
           -1);
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

  /* Held without any sharing: the file cannot be read, which must not escape the export. */
  held = CreateFileA(renamed, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  CheckInt("OpenFileRm on a file locked against reading = VOD_NO_SUCH_FILE", engine->OpenFileRm(renamed, 1),
           VOD_NO_SUCH_FILE);
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

  /* A name outside ASCII, in the ANSI code page, reaches the same file: still WAVE by its header. */
  MediaPath(ansi_named, sizeof ansi_named, dir, "wave \xe9t\xe9.bin");
  CopyFileA(wav, ansi_named, FALSE);
  CheckInt("OpenFileRm(\"wave \\xe9t\\xe9.bin\") = -1: an ANSI path reaches the file",
           engine->OpenFileRm(ansi_named, 1), -1);

}

/* ---- the path as DirectShow receives it --------------------------------------------------------------- */

/* The MPEG recipe's file source, stood in for by this host: the class is registered in this process only,
 * for as long as the check runs. Its Load accepts exactly the wide name it expects, and it counts its
 * references so that the check sees the engine release it. */
static const CLSID kPrimaryFileSource = {0x90098673, 0x771A, 0x4226, {0x89, 0xE1, 0x36, 0xC3, 0xA3, 0xF0, 0x50, 0xC6}};
static const IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const IID kIidClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const IID kIidPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const IID kIidMediaFilter = {0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
static const IID kIidBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
static const IID kIidFileSourceFilter = {0x56A868A6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

typedef struct {
  IBaseFilter filter;
  IFileSourceFilter file_source;
  LONG references;
  WCHAR expected[MAX_PATH];
  WCHAR loaded[MAX_PATH];
  int loads;
} SourceStandIn;

static SourceStandIn stand_in;

static HRESULT STDMETHODCALLTYPE StandInQueryInterface(IBaseFilter *self, REFIID iid, void **out) {
  (void)self;
  if (IsEqualGUID(iid, &kIidUnknown) || IsEqualGUID(iid, &kIidPersist) || IsEqualGUID(iid, &kIidMediaFilter) ||
      IsEqualGUID(iid, &kIidBaseFilter)) {
    *out = &stand_in.filter;
  } else if (IsEqualGUID(iid, &kIidFileSourceFilter)) {
    *out = &stand_in.file_source;
  } else {
    *out = NULL;
    return E_NOINTERFACE;
  }
  InterlockedIncrement(&stand_in.references);
  return S_OK;
}
static ULONG STDMETHODCALLTYPE StandInAddRef(IBaseFilter *self) {
  (void)self;
  return (ULONG)InterlockedIncrement(&stand_in.references);
}
static ULONG STDMETHODCALLTYPE StandInRelease(IBaseFilter *self) {
  (void)self;
  return (ULONG)InterlockedDecrement(&stand_in.references);
}
static HRESULT STDMETHODCALLTYPE StandInClassId(IBaseFilter *self, CLSID *clsid) {
  (void)self;
  *clsid = kPrimaryFileSource;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE StandInNoArgs(IBaseFilter *self) {
  (void)self;
  return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE StandInRun(IBaseFilter *self, REFERENCE_TIME start) {
  (void)self;
  (void)start;
  return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE StandInGetState(IBaseFilter *self, DWORD timeout, FILTER_STATE *state) {
  (void)self;
  (void)timeout;
  (void)state;
  return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE StandInSetSyncSource(IBaseFilter *self, IReferenceClock *clock) {
  (void)self;
  (void)clock;
  return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE StandInGetSyncSource(IBaseFilter *self, IReferenceClock **clock) {
  (void)self;
  *clock = NULL;
  return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE StandInEnumPins(IBaseFilter *self, IEnumPins **pins) {
  (void)self;
  *pins = NULL;
  return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE StandInFindPin(IBaseFilter *self, LPCWSTR name, IPin **pin) {
  (void)self;
  (void)name;
  *pin = NULL;
  return VFW_E_NOT_FOUND;
}
static HRESULT STDMETHODCALLTYPE StandInFilterInfo(IBaseFilter *self, FILTER_INFO *info) {
  (void)self;
  (void)info;
  return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE StandInJoin(IBaseFilter *self, IFilterGraph *graph, LPCWSTR name) {
  (void)self;
  (void)graph;
  (void)name;
  return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE StandInVendorInfo(IBaseFilter *self, LPWSTR *info) {
  (void)self;
  *info = NULL;
  return E_NOTIMPL;
}

static IBaseFilterVtbl stand_in_filter_methods = {
    StandInQueryInterface, StandInAddRef, StandInRelease, StandInClassId, StandInNoArgs, StandInNoArgs,
    StandInRun, StandInGetState, StandInSetSyncSource, StandInGetSyncSource, StandInEnumPins, StandInFindPin,
    StandInFilterInfo, StandInJoin, StandInVendorInfo};

static HRESULT STDMETHODCALLTYPE SourceQueryInterface(IFileSourceFilter *self, REFIID iid, void **out) {
  (void)self;
  return StandInQueryInterface(&stand_in.filter, iid, out);
}
static ULONG STDMETHODCALLTYPE SourceAddRef(IFileSourceFilter *self) {
  (void)self;
  return StandInAddRef(&stand_in.filter);
}
static ULONG STDMETHODCALLTYPE SourceRelease(IFileSourceFilter *self) {
  (void)self;
  return StandInRelease(&stand_in.filter);
}
static HRESULT STDMETHODCALLTYPE SourceLoad(IFileSourceFilter *self, LPCOLESTR name, const AM_MEDIA_TYPE *type) {
  (void)self;
  (void)type;
  ++stand_in.loads;
  lstrcpynW(stand_in.loaded, name ? name : L"(null)", MAX_PATH);
  return name && lstrcmpW(name, stand_in.expected) == 0 ? S_OK : E_FAIL;
}
static HRESULT STDMETHODCALLTYPE SourceCurFile(IFileSourceFilter *self, LPOLESTR *name, AM_MEDIA_TYPE *type) {
  (void)self;
  (void)type;
  *name = NULL;
  return E_NOTIMPL;
}

static IFileSourceFilterVtbl stand_in_source_methods = {SourceQueryInterface, SourceAddRef, SourceRelease,
                                                        SourceLoad, SourceCurFile};

static HRESULT STDMETHODCALLTYPE FactoryQueryInterface(IClassFactory *self, REFIID iid, void **out) {
  if (IsEqualGUID(iid, &kIidUnknown) || IsEqualGUID(iid, &kIidClassFactory)) {
    *out = self;
    return S_OK;
  }
  *out = NULL;
  return E_NOINTERFACE;
}
static ULONG STDMETHODCALLTYPE FactoryAddRef(IClassFactory *self) {
  (void)self;
  return 2;
}
static ULONG STDMETHODCALLTYPE FactoryRelease(IClassFactory *self) {
  (void)self;
  return 1;
}
static HRESULT STDMETHODCALLTYPE FactoryCreate(IClassFactory *self, IUnknown *outer, REFIID iid, void **out) {
  (void)self;
  *out = NULL;
  if (outer) return CLASS_E_NOAGGREGATION;
  return StandInQueryInterface(&stand_in.filter, iid, out);
}
static HRESULT STDMETHODCALLTYPE FactoryLock(IClassFactory *self, BOOL lock) {
  (void)self;
  (void)lock;
  return S_OK;
}

static IClassFactoryVtbl stand_in_factory_methods = {FactoryQueryInterface, FactoryAddRef, FactoryRelease,
                                                     FactoryCreate, FactoryLock};
static IClassFactory stand_in_factory = {&stand_in_factory_methods};

/* Paths arrive in the ANSI code page. In code page 1252 the byte 0x80 is the euro sign, which neither a
 * plain widening of the bytes nor UTF-8 gives: the source's Load sees the right name only when the engine
 * converts from the ANSI code page. Then the recipe goes on to the demultiplexer, which is not
 * registered (-404); with any other name Load fails (-403). */
static void CheckPathReachesSource(const Engine *engine, const char *dir) {
  static const WCHAR kExpectedName[] = L"\\program \x20AC\x00E9.vob";
  char vob[MAX_PATH], ansi_named[MAX_PATH];
  DWORD cookie = 0;
  int length;

  CheckInt("the ANSI code page is 1252 (the run pins the locale)", (long)GetACP(), 1252);
  MediaPath(vob, sizeof vob, dir, "program.vob");
  MediaPath(ansi_named, sizeof ansi_named, dir, "program \x80\xe9.vob");
  CopyFileA(vob, ansi_named, FALSE);

  memset(&stand_in, 0, sizeof stand_in);
  stand_in.filter.lpVtbl = &stand_in_filter_methods;
  stand_in.file_source.lpVtbl = &stand_in_source_methods;
  length = MultiByteToWideChar(CP_ACP, 0, dir, -1, stand_in.expected, MAX_PATH - 20);
  if (length > 0) memcpy(stand_in.expected + length - 1, kExpectedName, sizeof kExpectedName);

  Check(CoRegisterClassObject(&kPrimaryFileSource, (IUnknown *)&stand_in_factory, CLSCTX_INPROC_SERVER,
                              REGCLS_MULTIPLEUSE, &cookie) == S_OK,
        "the host registers its stand-in for the MPEG file source", "it could not");
  CheckInt("OpenFileRm(\"program \\x80\\xe9.vob\") = -404: the source loaded the file, the demultiplexer is missing",
           engine->OpenFileRm(ansi_named, 1), -404);
  Check(stand_in.loads == 1 && lstrcmpW(stand_in.loaded, stand_in.expected) == 0,
        "the source's Load received the path converted from the ANSI code page", "%d load(s), last name %ls",
        stand_in.loads, stand_in.loaded);
  CheckInt("and the engine released every reference to the source", stand_in.references, 0);
  if (cookie) CoRevokeClassObject(cookie);
}

/* ---- the engine's identifiers ------------------------------------------------------------------------ */

/* The engine keeps its own copies of the system's identifiers; each is held against the SDK's import
 * libraries, which no copy of ours can share a misprint with. */
static void CheckIdentifiersAgainstSdk(void) {
  /* Published value; the SDK's libraries lack this one. */
  static const CLSID kWaveParser = {0xD51BD5A1, 0x7548, 0x11CF, {0xA5, 0x20, 0x00, 0x80, 0xC7, 0x7E, 0xF5, 0x8A}};
  int count = 0, i, in_catalogue = 0;
  const IdentifierPair *pairs = EngineSystemIdentifiers(&count);
  for (i = 0; i < count; ++i) {
    char what[160];
    const GUID *expected = pairs[i].sdk ? pairs[i].sdk : &kWaveParser;
    const CLSID *named = EngineClassByName(pairs[i].name);
    snprintf(what, sizeof what, "the engine's %s is %s", pairs[i].name,
             pairs[i].sdk ? "the SDK's" : "the published value (the SDK has none)");
    Check(IsEqualGUID(pairs[i].engine, expected), what, "it differs");
    if (named) in_catalogue += named == pairs[i].engine;
  }
  CheckInt("every system class the engine's catalogue names was held against the SDK", in_catalogue,
           EngineCatalogueSystemClassCount());
}

/* This system's COM knows a class by its true identifier only: creating it by the engine's identifier
 * proves both the value and the registration. Video Mixing Renderer 7 is the first window's second
 * choice and the card preview's first. */
static void CheckSystemClassesCreatable(void) {
  static const char *kNames[] = {"CLSID_VideoMixingRenderer", "CLSID_WAVEParser"};
  size_t i;
  for (i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    char what[160];
    IBaseFilter *filter = NULL;
    const CLSID *clsid = EngineClassByName(kNames[i]);
    HRESULT hr = clsid ? CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, &IID_IBaseFilter, (void **)&filter)
                       : E_POINTER;
    snprintf(what, sizeof what, "CoCreateInstance(the engine's %s) = S_OK", kNames[i]);
    Check(hr == S_OK && filter, what, "0x%08lx", (unsigned long)hr);
    if (filter) filter->lpVtbl->Release(filter);
  }
}

/* ---- COM apartments ---------------------------------------------------------------------------------- */

typedef struct {
  const Engine *engine;
  int32_t init_result;
  int32_t state_after;
} ApartmentProbe;

/* A thread that entered the multithreaded apartment cannot be made single-threaded: the real COM answers
 * CoInitialize there with RPC_E_CHANGED_MODE, and the engine must give up without touching its state. */
static DWORD WINAPI InitInMultithreadedApartment(LPVOID data) {
  ApartmentProbe *probe = (ApartmentProbe *)data;
  if (FAILED(CoInitializeEx(NULL, COINIT_MULTITHREADED))) return 1;
  probe->init_result = probe->engine->InitDriverRm();
  probe->state_after = probe->engine->GetMediaStateRm();
  CoUninitialize();
  return 0;
}

static void CheckMultithreadedApartment(const Engine *engine) {
  ApartmentProbe probe = {engine, 12345, 12345};
  DWORD exit_code = 1;
  HANDLE thread = CreateThread(NULL, 0, InitInMultithreadedApartment, &probe, 0, NULL);
  if (thread) {
    WaitForSingleObject(thread, INFINITE);
    GetExitCodeThread(thread, &exit_code);
    CloseHandle(thread);
  }
  Check(exit_code == 0, "a worker thread enters the multithreaded apartment", "it could not");
  CheckInt("InitDriverRm on a multithreaded-apartment thread = VOD_INIT_COM_FAILED", probe.init_result,
           VOD_INIT_COM_FAILED);
  CheckInt("and the state stays as loaded (VOD_STATE_READY)", probe.state_after, VOD_STATE_READY);
}

/* ---- the calling convention ------------------------------------------------------------------------- */

static volatile uintptr_t probed_stack;

/* Records where a fresh frame lands: a callee that removed too few or too many argument bytes moves it. */
static NOINLINE void ProbeStack(void) {
  volatile char marker = 0;
  probed_stack = (uintptr_t)&marker;
}

static void CheckCallingConvention(const Engine *engine, const char *missing) {
  volatile uint32_t guard = 0x5AFE5AFEu;
  uintptr_t before, after;
  int32_t i;
  long wrong = 0;

  ProbeStack();
  before = probed_stack;
  for (i = 0; i < 10000; ++i) {
    wrong += engine->SetB_S_CRm(i, i + 1, i + 2) != -1;
    wrong += engine->OpenFileRm(missing, i) != VOD_NO_SUCH_FILE;
    wrong += engine->SetVolumeRm(i % 101) != 0;
    wrong += engine->SetVideoWatchRm(i & 1) != 0;
    engine->SelectAudioChannelRm(i % 3);
  }
  ProbeStack();
  after = probed_stack;
  CheckInt("10000 rounds of three-, two- and one-argument exports answer as expected", wrong, 0);
  Check(before == after, "the stack pointer is where it was after 50000 stdcall calls", "moved by %ld bytes",
        (long)(after - before));
  Check(guard == 0x5AFE5AFEu, "a local of the caller survives the calls", "guard 0x%08lx", (unsigned long)guard);
  engine->SetVolumeRm(100);
}

/* ---- the run ---------------------------------------------------------------------------------------- */

/* Ends the process with the library loaded, initialised and holding a partly built graph. Not the
 * Windows Media file's graph: Wine's ASF reader keeps a GStreamer pipeline of its own running, and how
 * that ends with the process is Wine's matter, not the engine's. */
static int ExitLoaded(const Engine *engine, const char *dir) {
  char avi[MAX_PATH];
  MediaPath(avi, sizeof avi, dir, "clip.avi");
  CheckInt("InitDriverRm = VOD_INIT_SOFT", engine->InitDriverRm(), VOD_INIT_SOFT);
  CheckInt("OpenFileRm(clip.avi) = -401, its graph left in place", engine->OpenFileRm(avi, 1), -401);
  PumpMessages();
  return PrintSummary();
}

int main(int argc, char **argv) {
  Engine engine;
  MonitorList monitors;
  char missing[MAX_PATH], device[MAX_PATH];
  int i, had_form, exit_loaded;
  const char *dir;

  exit_loaded = argc == 3 && strcmp(argv[2], "--exit-loaded") == 0;
  if (argc != 2 && !exit_loaded) {
    fprintf(stderr, "usage: smoke_host MEDIA_DIR [--exit-loaded]\n");
    return 2;
  }
  dir = argv[1];
  MediaPath(missing, sizeof missing, dir, "no such file.vob");

  SpoilPresets();
  memset(&engine, 0, sizeof engine);
  engine.module = LoadLibraryA("vodengine.dll");
  Check(engine.module != NULL, "LoadLibraryA(\"vodengine.dll\")", "error %lu", (unsigned long)GetLastError());
  if (!engine.module) return PrintSummary();
  CheckInt("all seventeen exports bound by their plain names", BindExports(&engine), 17);
  Check(!GetProcAddress(engine.module, "InitDriverRm@0") && !GetProcAddress(engine.module, "_InitDriverRm@0"),
        "no decorated export names", "a decorated name is exported");
  if (failed_count) return PrintSummary();
  if (exit_loaded) return ExitLoaded(&engine, dir);
  CheckPresets("after the first load");

  CheckInt("GetMediaStateRm before InitDriverRm = VOD_STATE_READY", engine.GetMediaStateRm(), VOD_STATE_READY);
  CheckInt("GetAudioTrackRm before InitDriverRm = 0", engine.GetAudioTrackRm(), 0);
  CheckMultithreadedApartment(&engine);

  memset(&monitors, 0, sizeof monitors);
  EnumDisplayMonitors(NULL, NULL, CollectMonitor, (LPARAM)&monitors);
  printf("info EnumDisplayMonitors reports %d monitor(s)\n", monitors.count);
  for (i = 0; i < monitors.count && i < 8; ++i)
    printf("info monitor %d: %ld,%ld %ldx%ld\n", i, monitors.bounds[i].left, monitors.bounds[i].top,
           monitors.bounds[i].right - monitors.bounds[i].left, monitors.bounds[i].bottom - monitors.bounds[i].top);

  CheckInt("InitDriverRm = VOD_INIT_SOFT (no decoder card)", engine.InitDriverRm(), VOD_INIT_SOFT);
  PumpMessages();
  if (monitors.count >= 2) {
    CheckForm(&monitors);
    CheckShownAgain(&engine, &monitors);
  } else {
    CheckInt("with one monitor no form \"VideoWinFrm\" exists", FormCount(), 0);
  }
  had_form = FormCount() > 0;

  CheckInt("GetMediaStateRm after InitDriverRm = VOD_STATE_CLOSED", engine.GetMediaStateRm(), VOD_STATE_CLOSED);
  CheckInt("SetVolumeRm(50) = 0", engine.SetVolumeRm(50), 0);
  CheckInt("SetPositionRm(1000) with nothing open = 0", engine.SetPositionRm(1000), 0);
  CheckInt("GetPositionRm with nothing open = 0", engine.GetPositionRm(), 0);
  CheckInt("GetMediaLengthRm with nothing open = 0", engine.GetMediaLengthRm(), 0);
  CheckInt("PlayFileRm with nothing open = 0", engine.PlayFileRm(), 0);
  CheckInt("PauseFileRm with nothing open = 0", engine.PauseFileRm(), 0);
  CheckInt("StopFileRm with nothing open = 0", engine.StopFileRm(), 0);
  CheckInt("SetVideoHandleRm(NULL) = 0", engine.SetVideoHandleRm(NULL), 0);

  CheckInt("OpenFileRm(missing path) = VOD_NO_SUCH_FILE", engine.OpenFileRm(missing, 1), VOD_NO_SUCH_FILE);
  CheckInt("OpenFileRm(NULL) = VOD_NO_SUCH_FILE", engine.OpenFileRm(NULL, 1), VOD_NO_SUCH_FILE);
  CheckInt("OpenFileRm(a directory) = VOD_NO_SUCH_FILE", engine.OpenFileRm(dir, 1), VOD_NO_SUCH_FILE);
  /* Device names answer with file attributes, but a device is no media file (else -401: read as Other). */
  CheckInt("OpenFileRm(\"NUL\") = VOD_NO_SUCH_FILE: a device is not a file", engine.OpenFileRm("NUL", 1),
           VOD_NO_SUCH_FILE);
  MediaPath(device, sizeof device, dir, "nul.vob");
  CheckInt("OpenFileRm(\"MEDIA\\nul.vob\") = VOD_NO_SUCH_FILE: the device name inside a folder",
           engine.OpenFileRm(device, 1), VOD_NO_SUCH_FILE);
  CheckInt("GetMediaStateRm after those = VOD_STATE_CLOSED", engine.GetMediaStateRm(), VOD_STATE_CLOSED);

  CheckIdentifiersAgainstSdk();
  CheckSystemClassesCreatable();
  CheckMediaCodes(&engine, dir);
  CheckFileAccess(&engine, dir);
  CheckPathReachesSource(&engine, dir);

  CheckInt("SetB_S_CRm(10, 20, 30) without the card = -1", engine.SetB_S_CRm(10, 20, 30), -1);
  CheckCallingConvention(&engine, missing);

  CheckInt("CloseFileRm = 0", engine.CloseFileRm(), 0);
  CheckInt("CloseFileRm again = 0", engine.CloseFileRm(), 0);
  CheckInt("GetMediaStateRm after closing = VOD_STATE_CLOSED", engine.GetMediaStateRm(), VOD_STATE_CLOSED);
  CheckInt("FreeDriverRm = 0", engine.FreeDriverRm(), 0);
  CheckInt("GetMediaStateRm after FreeDriverRm = VOD_STATE_CLOSED", engine.GetMediaStateRm(), VOD_STATE_CLOSED);

  Check(FreeLibrary(engine.module), "FreeLibrary", "error %lu", (unsigned long)GetLastError());
  PumpMessages();
  if (had_form) CheckInt("the form's window is gone with the library", FormCount(), 0);

  /* A second load finds neither key, nor their parents, and creates them. */
  DeletePresetKeys();
  engine.module = LoadLibraryA("vodengine.dll");
  Check(engine.module != NULL, "LoadLibraryA a second time", "error %lu", (unsigned long)GetLastError());
  if (engine.module) {
    CheckPresets("after a load that created the keys");
    CheckPresetKeysHaveNoSubkeys("after a load that created the keys");
    Check(FreeLibrary(engine.module), "FreeLibrary a second time", "error %lu", (unsigned long)GetLastError());
  }

  /* A third load cannot create the decoder's key: it passes over those values, still writes the DSP
   * filter's settings over what was stored meanwhile, and loads. */
  DeletePresetKeys();
  Check(MakeAc3KeyUncreatable(), "a volatile key stands where the decoder's preset key would go", "error");
  SpoilPresets();
  Check(!KeyExists(kAc3Key), "and under it the decoder's preset key cannot be created", "it exists");
  engine.module = LoadLibraryA("vodengine.dll");
  Check(engine.module != NULL, "LoadLibraryA while the decoder's key cannot be created", "error %lu",
        (unsigned long)GetLastError());
  if (engine.module) {
    CheckInt("then the DSP filter's \"ShowTrayIcon\" is written all the same (0)", ReadPreset(kDspKey, "ShowTrayIcon"),
             0);
    CheckInt("and its \"EnableStreamSwitching\" (1)", ReadPreset(kDspKey, "EnableStreamSwitching"), 1);
    /* A volatile key would have been allowed there, and would be gone at the next start of the system. */
    Check(!KeyExists(kAc3Key), "the library asks for lasting keys: none appeared under the volatile one",
          "the decoder's preset key was created");
    Check(FreeLibrary(engine.module), "FreeLibrary a third time", "error %lu", (unsigned long)GetLastError());
  }
  DeletePresetKeys();
  return PrintSummary();
}
