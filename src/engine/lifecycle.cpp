// InitDriverRm, FreeDriverRm and what the library does at load and unload.
#include "engine/lifecycle.h"

#include <cstdint>
#include <memory>
#include <span>

#include "engine/engine_state.h"
#include "graph/catalogue.h"
#include "library/load_hooks.h"
#include "os/os.h"
#include "video/video_win.h"
#include "vodengine.h"

namespace vod {

namespace {

struct Preset {
  const char* name;
  std::uint32_t value;
};

// The AC3 decoder's default preset and the DSP filter's settings; rewritten at every load.
const Preset kAc3Preset[] = {{"format", 2}, {"mask", 5}, {"auto_gain", 1}, {"formats", 30204}};
const Preset kDspSettings[] = {{"EnableStreamSwitching", 1}, {"ShowTrayIcon", 0}};

struct PresetKey {
  const char* path;
  // Borrows the arrays above, which live as long as the library does.
  std::span<const Preset> values;
};

const PresetKey kPresetKeys[] = {
    {"Software\\AC3Filter\\preset\\Default\\", kAc3Preset},
    {"SOFTWARE\\DSP-worx\\DC-DSP Filter\\", kDspSettings},
};

}  // namespace

bool RecreateCardFilter() {
  // The old filter is released before a new one is requested, so the engine never holds two.
  EngineState.CardFilter = nullptr;
  const HRESULT hr = CoCreateInstance(clsid::CardFilter, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                      IID_IBaseFilter, EngineState.CardFilter.PutVoid());
  // Success codes other than S_OK count as failure too, and the slot is then left empty.
  if (hr == S_OK && EngineState.CardFilter) return true;
  EngineState.CardFilter = nullptr;
  return false;
}

void WriteFilterPresets() {
  for (const PresetKey& key : kPresetKeys) {
    const std::unique_ptr<os::RegistryKey> opened = os::Current().OpenCurrentUserKey(key.path);
    // A key that cannot be opened is skipped and the remaining ones are still written.
    if (!opened) continue;
    for (const Preset& preset : key.values) opened->WriteDword(preset.name, preset.value);
  }
}

void OnLibraryLoad() { WriteFilterPresets(); }

void OnLibraryUnload() {
  EngineState.Graph = nullptr;
  EngineState.MediaControl = nullptr;
  EngineState.MediaSeeking = nullptr;
  EngineState.CardFilter = nullptr;
}

}  // namespace vod

using vod::EngineState;

extern "C" int32_t VODAPI InitDriverRm(void) {
  // S_FALSE, which COM returns when the thread is already initialised, passes as success. On
  // failure the engine state stays untouched.
  if (FAILED(CoInitialize(nullptr))) return VOD_INIT_COM_FAILED;

  EngineState.VideoWatch = false;
  EngineState.VideoHandle = nullptr;
  EngineState.AudioTrackCount = 0;
  EngineState.Volume = 100;
  EngineState.MediaLength = 0;
  EngineState.MediaLengthToLearn = false;
  EngineState.AudioChannel = VOD_CHANNEL_BOTH;
  EngineState.MediaState = vod::MediaState::Closed;
  // Needs the COM initialisation above, since it creates the filter. The mode records whether a
  // card filter is held, and FreeDriverRm relies on it later.
  EngineState.DriverMode = vod::RecreateCardFilter() ? vod::DriverMode::Card : vod::DriverMode::Soft;
  if (EngineState.DriverMode == vod::DriverMode::Card) return VOD_INIT_CARD;

  vod::ShowSecondScreen();
  return VOD_INIT_SOFT;
}

extern "C" int32_t VODAPI FreeDriverRm(void) {
  // The file is closed and the card filter released while COM is still initialised; a Release
  // after CoUninitialize could call into an unloaded server.
  CloseFileRm();
  EngineState.CardFilter = nullptr;
  // The apartment is left only in Card mode; in Soft mode the initialisation stays in force.
  if (EngineState.DriverMode == vod::DriverMode::Card) CoUninitialize();
  // Reset only after the test above has read it, so that a second call does not leave the
  // apartment twice.
  EngineState.DriverMode = vod::DriverMode::Soft;
  return 0;
}
