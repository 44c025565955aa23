/* Soak of vodengine.dll as an installation's host meets it over months, with what the process holds:
 * its GDI and USER objects (GetGuiResources) and its kernel handles (GetProcessHandleCount).
 *   rounds  InitDriverRm, OpenFileRm, CloseFileRm, FreeDriverRm, with the library loaded once; the files
 *           taken in turn stop at different depths of their recipes (the Windows Media file builds the
 *           most of its graph with the system's own filters)
 *   loads   LoadLibrary, one such round, FreeLibrary; the library must really leave the process
 * Wine's GetGuiResources and GetProcessHandleCount may answer 0 whatever the process holds, so the host
 * also counts for itself: GDI objects whose handle GetObjectType knows, the process's windows (top-level,
 * message-only and their children) and menus, and the kernel handles GetHandleInformation knows. Wine
 * takes a handle's slot number alone for GDI and menu handles and gives out the lowest free kernel
 * handle, so scanning the first slots finds them all.
 * When the handles moved, the host names their kinds (NtQueryObject), and measures what a bare filter
 * graph manager of the system, created and released, leaves behind, for comparison.
 * The first round of each part is its warm-up (the system's first COM apartment, first window class,
 * first registry keys). Counts are printed before it, after it and after every tenth; after the last
 * round they must be back where the warm-up left them.
 *
 * Usage: soak_host MEDIA_DIR [ROUNDS] [LOADS]   (MEDIA_DIR as scripts/gen-media.sh wrote it; defaults
 * 10000 and 200). Run by bench/wine-soak.sh. Exits 1 when a count moved or a round went wrong. */
#include <objbase.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <winternl.h>

#include "vodengine.h"

typedef int32_t(__stdcall *NoArgs)(void);
typedef int32_t(__stdcall *PathAndMode)(const char *, int32_t);

typedef struct {
  HMODULE module;
  NoArgs InitDriverRm, FreeDriverRm, CloseFileRm, GetMediaStateRm;
  PathAndMode OpenFileRm;
} Engine;

typedef struct {
  DWORD gdi, user, handles;                      /* as the system reports them */
  long gdi_found, windows, menus, handles_found; /* as the host finds them */
} Counts;

typedef struct {
  const char *file;
  int32_t expected; /* what OpenFileRm gives on Wine's DirectShow, without the vendors' filters */
} Round;

/* Without the vendors' filters these open as far as Wine's system filters take them. */
static const Round kRounds[] = {
    {"clip.wmv", -17},     /* the ASF reader loads; no audio pin for the renderer */
    {"program.vob", -401}, /* the MPEG file source is not registered */
    {"tone.wav", -1},      /* the WAVE file source is not registered */
};
enum { kRoundKinds = sizeof kRounds / sizeof kRounds[0] };

enum { kSlots = 0x10000 };

static long GdiObjectsFound(void) {
  long found = 0;
  unsigned slot;
  for (slot = 1; slot < kSlots; ++slot) found += GetObjectType((HGDIOBJ)(ULONG_PTR)slot) != 0;
  return found;
}

static long MenusFound(void) {
  long found = 0;
  unsigned slot;
  for (slot = 2; slot < kSlots; slot += 2) found += IsMenu((HMENU)(ULONG_PTR)slot) != 0;
  return found;
}

static long KernelHandlesFound(void) {
  long found = 0;
  unsigned slot;
  DWORD flags;
  for (slot = 4; slot < kSlots; slot += 4) found += GetHandleInformation((HANDLE)(ULONG_PTR)slot, &flags) != 0;
  return found;
}

static BOOL CALLBACK CountChild(HWND window, LPARAM count) {
  (void)window;
  ++*(long *)count;
  return TRUE;
}

static long WindowAndChildren(HWND window) {
  long count = 1;
  EnumChildWindows(window, CountChild, (LPARAM)&count);
  return count;
}

static BOOL CALLBACK CountOwnTopLevel(HWND window, LPARAM count) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId()) *(long *)count += WindowAndChildren(window);
  return TRUE;
}

static long WindowsFound(void) {
  long count = 0;
  HWND message_only = NULL;
  EnumWindows(CountOwnTopLevel, (LPARAM)&count);
  while ((message_only = FindWindowExA(HWND_MESSAGE, message_only, NULL, NULL)) != NULL) {
    DWORD process = 0;
    GetWindowThreadProcessId(message_only, &process);
    if (process == GetCurrentProcessId()) count += WindowAndChildren(message_only);
  }
  return count;
}

/* Kernel handles by kind ("Event", "Semaphore", "File", ...). */
enum { kKinds = 48 };
typedef struct {
  WCHAR name[40];
  long count;
} Kind;
typedef struct {
  Kind kinds[kKinds];
  int used;
} Kinds;

static void TakeKinds(Kinds *k) {
  unsigned slot;
  memset(k, 0, sizeof *k);
  for (slot = 4; slot < kSlots; slot += 4) {
    union {
      PUBLIC_OBJECT_TYPE_INFORMATION info;
      BYTE bytes[512];
    } type;
    ULONG length = 0;
    DWORD flags;
    const HANDLE handle = (HANDLE)(ULONG_PTR)slot;
    const WCHAR *name = L"?";
    USHORT name_length = 1;
    int i;
    if (!GetHandleInformation(handle, &flags)) continue;
    if (NtQueryObject(handle, ObjectTypeInformation, &type, sizeof type, &length) >= 0 && type.info.TypeName.Buffer) {
      name = type.info.TypeName.Buffer;
      name_length = (USHORT)(type.info.TypeName.Length / sizeof(WCHAR));
    }
    if (name_length >= 40) name_length = 39;
    for (i = 0; i < k->used; ++i)
      if (wcsncmp(k->kinds[i].name, name, name_length) == 0 && k->kinds[i].name[name_length] == 0) break;
    if (i == k->used) {
      if (k->used == kKinds) continue;
      memcpy(k->kinds[i].name, name, name_length * sizeof(WCHAR));
      ++k->used;
    }
    ++k->kinds[i].count;
  }
}

static long CountOf(const Kinds *k, const WCHAR *name) {
  int i;
  for (i = 0; i < k->used; ++i)
    if (wcscmp(k->kinds[i].name, name) == 0) return k->kinds[i].count;
  return 0;
}

/* Prints the kinds whose count moved between `from` and `to`, each also per one of `per` `units`. */
static void PrintMovedKinds(const char *part, const Kinds *from, const Kinds *to, long per, const char *unit) {
  int i, any = 0;
  for (i = 0; i < to->used; ++i) {
    const long was = CountOf(from, to->kinds[i].name), now = to->kinds[i].count;
    if (now != was) {
      printf("%s: %ls handles %ld -> %ld (%+.2f per %s)\n", part, to->kinds[i].name, was, now,
             (double)(now - was) / per, unit);
      any = 1;
    }
  }
  for (i = 0; i < from->used; ++i)
    if (CountOf(to, from->kinds[i].name) == 0) {
      printf("%s: %ls handles %ld -> 0\n", part, from->kinds[i].name, from->kinds[i].count);
      any = 1;
    }
  if (!any) printf("%s: no kind of handle moved\n", part);
}

/* What the system's own filter graph manager leaves behind when created and released, `times` times. */
static void MeasureBareGraphs(long times) {
  static const CLSID kFilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
  static const IID kUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  Kinds before, after;
  long i;
  const HRESULT init = CoInitialize(NULL);
  IUnknown *graph = NULL;
  /* The first one loads the system's DirectShow library. */
  if (CoCreateInstance(&kFilterGraph, NULL, CLSCTX_INPROC_SERVER, &kUnknown, (void **)&graph) == S_OK)
    graph->lpVtbl->Release(graph);
  TakeKinds(&before);
  for (i = 0; i < times; ++i) {
    graph = NULL;
    if (CoCreateInstance(&kFilterGraph, NULL, CLSCTX_INPROC_SERVER, &kUnknown, (void **)&graph) == S_OK)
      graph->lpVtbl->Release(graph);
  }
  TakeKinds(&after);
  printf("--- for comparison: %ld filter graph managers of the system created and released, without the engine\n",
         times);
  PrintMovedKinds("bare graphs", &before, &after, times, "graph");
  if (SUCCEEDED(init)) CoUninitialize();
}

static Counts Measure(void) {
  Counts c;
  HANDLE self = GetCurrentProcess();
  c.gdi = GetGuiResources(self, GR_GDIOBJECTS);
  c.user = GetGuiResources(self, GR_USEROBJECTS);
  c.handles = 0;
  if (!GetProcessHandleCount(self, &c.handles)) c.handles = (DWORD)-1;
  c.gdi_found = GdiObjectsFound();
  c.windows = WindowsFound();
  c.menus = MenusFound();
  c.handles_found = KernelHandlesFound();
  return c;
}

static void PrintHeader(const char *done) {
  printf("%-14s %7s | %6s %6s %8s | %6s %8s %6s %8s\n", "when", done, "GDI", "USER", "handles", "GDI", "windows",
         "menus", "handles");
  printf("%-14s %7s | %-22s | %s\n", "", "", "reported by the system", "found by the host");
}

static void PrintRow(const char *when, long done, const Counts *c) {
  printf("%-14s %7ld | %6lu %6lu %8lu | %6ld %8ld %6ld %8ld\n", when, done, (unsigned long)c->gdi,
         (unsigned long)c->user, (unsigned long)c->handles, c->gdi_found, c->windows, c->menus, c->handles_found);
  fflush(stdout);
}

static int Bind(Engine *engine) {
  engine->InitDriverRm = (NoArgs)(void *)GetProcAddress(engine->module, "InitDriverRm");
  engine->FreeDriverRm = (NoArgs)(void *)GetProcAddress(engine->module, "FreeDriverRm");
  engine->CloseFileRm = (NoArgs)(void *)GetProcAddress(engine->module, "CloseFileRm");
  engine->GetMediaStateRm = (NoArgs)(void *)GetProcAddress(engine->module, "GetMediaStateRm");
  engine->OpenFileRm = (PathAndMode)(void *)GetProcAddress(engine->module, "OpenFileRm");
  return engine->InitDriverRm && engine->FreeDriverRm && engine->CloseFileRm && engine->GetMediaStateRm &&
         engine->OpenFileRm;
}

static char paths[kRoundKinds][MAX_PATH];
static long wrong_rounds;

/* One round; counts what answered otherwise than a host of this system sees (first few printed). */
static void OneRound(const Engine *engine, long index) {
  const Round *r = &kRounds[index % kRoundKinds];
  const int32_t mode = engine->InitDriverRm();
  const int32_t opened = engine->OpenFileRm(paths[index % kRoundKinds], 1);
  const int32_t closed = engine->CloseFileRm();
  const int32_t state = engine->GetMediaStateRm();
  engine->FreeDriverRm();
  if (mode != VOD_INIT_SOFT || opened != r->expected || closed != 0 || state != VOD_STATE_CLOSED) {
    if (++wrong_rounds <= 5)
      printf("round %ld: InitDriverRm %d, OpenFileRm(%s) %d (expected %d), CloseFileRm %d, state %d\n", index,
             (int)mode, r->file, (int)opened, (int)r->expected, (int)closed, (int)state);
  }
}

static int Same(const Counts *a, const Counts *b) {
  return a->gdi == b->gdi && a->user == b->user && a->handles == b->handles && a->gdi_found == b->gdi_found &&
         a->windows == b->windows && a->menus == b->menus && a->handles_found == b->handles_found;
}

static int Verdict(const char *part, const Counts *warm, const Counts *after) {
  const int flat = Same(warm, after);
  printf(
      "%s: after warm-up and at the end, reported GDI %lu -> %lu, USER %lu -> %lu, handles %lu -> %lu; found "
      "GDI %ld -> %ld, windows %ld -> %ld, menus %ld -> %ld, handles %ld -> %ld: %s\n",
      part, (unsigned long)warm->gdi, (unsigned long)after->gdi, (unsigned long)warm->user, (unsigned long)after->user,
      (unsigned long)warm->handles, (unsigned long)after->handles, warm->gdi_found, after->gdi_found, warm->windows,
      after->windows, warm->menus, after->menus, warm->handles_found, after->handles_found, flat ? "flat" : "NOT FLAT");
  fflush(stdout);
  return flat;
}

static int TenthCrossed(long done, long total) { return done * 10 / total != (done - 1) * 10 / total; }

static int RunRounds(long rounds) {
  Engine engine;
  Kinds warm_kinds, end_kinds;
  Counts before, warm, now;
  long i;
  int flat;
  char when[32];

  memset(&engine, 0, sizeof engine);
  engine.module = LoadLibraryA("vodengine.dll");
  if (!engine.module || !Bind(&engine)) {
    printf("rounds: vodengine.dll did not load with its exports (error %lu)\n", (unsigned long)GetLastError());
    return 0;
  }
  printf("--- %ld rounds of InitDriverRm, OpenFileRm, CloseFileRm, FreeDriverRm\n", rounds);
  PrintHeader("rounds");
  before = Measure();
  PrintRow("before", 0, &before);
  OneRound(&engine, 0);
  warm = Measure();
  TakeKinds(&warm_kinds);
  PrintRow("after warm-up", 1, &warm);
  for (i = 1; i < rounds; ++i) {
    OneRound(&engine, i);
    if (TenthCrossed(i + 1, rounds)) {
      now = Measure();
      snprintf(when, sizeof when, "%ld%%", (i + 1) * 100 / rounds);
      PrintRow(when, i + 1, &now);
    }
  }
  now = Measure();
  flat = Verdict("rounds", &warm, &now);
  if (now.handles_found != warm.handles_found) {
    TakeKinds(&end_kinds);
    PrintMovedKinds("rounds", &warm_kinds, &end_kinds, rounds - 1, "round");
  }
  FreeLibrary(engine.module);
  return flat;
}

static int RunLoads(long loads) {
  Engine engine;
  Kinds warm_kinds, end_kinds;
  Counts before, warm, now;
  long i;
  long stayed = 0;
  int flat;
  char when[32];

  printf("--- %ld rounds of LoadLibrary, one round of the exports, FreeLibrary\n", loads);
  PrintHeader("loads");
  before = Measure();
  PrintRow("before", 0, &before);
  for (i = 0; i < loads; ++i) {
    memset(&engine, 0, sizeof engine);
    engine.module = LoadLibraryA("vodengine.dll");
    if (!engine.module || !Bind(&engine)) {
      printf("load %ld: vodengine.dll did not load with its exports (error %lu)\n", i, (unsigned long)GetLastError());
      return 0;
    }
    OneRound(&engine, i);
    if (!FreeLibrary(engine.module)) ++wrong_rounds;
    /* Something that pinned the library would keep it, and its hooks would never run again. */
    if (GetModuleHandleA("vodengine.dll")) ++stayed;
    if (i == 0) {
      warm = Measure();
      TakeKinds(&warm_kinds);
      PrintRow("after warm-up", 1, &warm);
    } else if (TenthCrossed(i + 1, loads)) {
      now = Measure();
      snprintf(when, sizeof when, "%ld%%", (i + 1) * 100 / loads);
      PrintRow(when, i + 1, &now);
    }
  }
  now = Measure();
  flat = Verdict("loads", &warm, &now);
  if (now.handles_found != warm.handles_found) {
    TakeKinds(&end_kinds);
    PrintMovedKinds("loads", &warm_kinds, &end_kinds, loads - 1, "load");
  }
  printf("loads: the library stayed in the process after %ld of %ld FreeLibrary calls\n", stayed, loads);
  return flat && stayed == 0;
}

int main(int argc, char **argv) {
  long rounds, loads;
  int i, flat;

  if (argc < 2 || argc > 4) {
    fprintf(stderr, "usage: soak_host MEDIA_DIR [ROUNDS] [LOADS]\n");
    return 2;
  }
  rounds = argc > 2 ? atol(argv[2]) : 10000;
  loads = argc > 3 ? atol(argv[3]) : 200;
  if (rounds < 10 || loads < 10) {
    fprintf(stderr, "ROUNDS and LOADS are at least 10\n");
    return 2;
  }
  for (i = 0; i < kRoundKinds; ++i) snprintf(paths[i], MAX_PATH, "%s\\%s", argv[1], kRounds[i].file);
  {
    /* A count that always reads 0 proves nothing; the host says so, and its own counts carry the check. */
    DWORD handles = 0;
    SetLastError(0);
    if (GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS) == 0)
      printf("info GetGuiResources reads 0 (error %lu)\n", (unsigned long)GetLastError());
    if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles == 0)
      printf("info GetProcessHandleCount reads 0\n");
  }

  flat = RunRounds(rounds);
  flat = RunLoads(loads) && flat;
  MeasureBareGraphs(rounds / 10);
  printf("%ld round(s) answered otherwise than expected\n", wrong_rounds);
  printf("wine soak: %s\n", flat && wrong_rounds == 0 ? "flat" : "NOT FLAT");
  return flat && wrong_rounds == 0 ? 0 : 1;
}
