// OpenFileRm and CloseFileRm, and the two operations that take a graph down around the card and give
// it the system clock; detaching the card is a building block the recipes share (graph/building_blocks.h).
#include "engine/open_close.h"

#include <cstddef>
#include <string>
#include <vector>

#include "detect/detect.h"
#include "engine/engine_state.h"
#include "engine/lifecycle.h"
#include "engine/recipe_dispatch.h"
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipe_descriptor.h"
#include "os/os.h"
#include "vodengine.h"

namespace vod {

namespace {

bool IsMpegProgramStream(MediaKind kind) {
  return kind == MediaKind::Other || kind == MediaKind::Vob || kind == MediaKind::Mpg || kind == MediaKind::Dat;
}

// A path names media only when it is an existing regular file that can be read; anything else leaves
// whatever is open untouched.
bool IsReadableFile(const std::string& path) {
  os::Services& services = os::Current();
  return services.FileExists(path) && services.OpenForReading(path) != nullptr;
}

bool IsCardClass(IBaseFilter* filter) {
  CLSID class_id{};
  return filter->GetClassID(&class_id) == S_OK && IsEqualGUID(class_id, clsid::CardFilter);
}

// Removes every counted filter that is not of the card's class. All filters are fetched before any is
// removed, so that removing cannot disturb the enumeration. The table is not held to fifty entries: a
// crowded graph is taken down whole and leaves nothing behind.
void RemoveAllButCard(IGraphBuilder* graph, ComPtr<IEnumFilters>& filters) {
  std::size_t count = 0;
  while (filters->Skip(1) == S_OK) ++count;
  filters->Reset();

  std::vector<ComPtr<IBaseFilter>> table;
  table.reserve(50);
  ComPtr<IBaseFilter> next;
  while (filters->Next(1, next.Put(), nullptr) == S_OK) table.push_back(std::move(next));
  filters = nullptr;

  for (std::size_t i = 0; i < count && i < table.size(); ++i) {
    if (!table[i] || IsCardClass(table[i].Get())) continue;
    graph->RemoveFilter(table[i].Get());
    table[i] = nullptr;
  }
}

}  // namespace

void TearDownGraph() {
  if (EngineState.MediaControl) EngineState.MediaControl->Stop();
  if (EngineState.Graph) {
    ComPtr<IEnumFilters> filters;
    if (EngineState.Graph->EnumFilters(filters.Put()) == S_OK && filters)
      RemoveAllButCard(EngineState.Graph.Get(), filters);
  }
  EngineState.Graph = nullptr;
  EngineState.MediaControl = nullptr;
  EngineState.MediaSeeking = nullptr;
}

void UseSystemClock() {
  ComPtr<IReferenceClock> clock;
  const HRESULT created =
      CoCreateInstance(clsid::SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock, clock.PutVoid());
  bool installed = false;
  if (created == S_OK && clock && EngineState.Graph) {
    ComPtr<IMediaFilter> media_filter;
    if (EngineState.Graph.As(IID_IMediaFilter, media_filter) == S_OK && media_filter)
      installed = media_filter->SetSyncSource(clock.Get()) == S_OK;
  }
  if (!installed) os::Current().Beep(2000, 1000);
}

std::int32_t ReadMediaLength() {
  if (!EngineState.MediaSeeking) return 0;
  LONGLONG duration = 0;
  EngineState.MediaSeeking->GetDuration(&duration);
  return static_cast<std::int32_t>(duration / 10000);
}

}  // namespace vod

using vod::EngineState;

extern "C" int32_t VODAPI OpenFileRm(const char* path, int32_t mode) {
  if (!path) return VOD_NO_SUCH_FILE;
  const std::string file(path);
  if (!vod::IsReadableFile(file)) return VOD_NO_SUCH_FILE;

  CloseFileRm();
  EngineState.CurrentKind = vod::DetectMediaType(file);
  EngineState.MediaLength = 0;
  if (EngineState.DriverMode == vod::DriverMode::Card)
    EngineState.DriverMode = vod::RecreateCardFilter() ? vod::DriverMode::Card : vod::DriverMode::Soft;
  if (vod::IsMpegProgramStream(EngineState.CurrentKind)) EngineState.MpegOutputMode = mode;

  const int32_t result = vod::RunRecipe(EngineState, file, EngineState.CurrentKind, EngineState.DriverMode, mode);
  if (result < 0) return result;

  EngineState.MediaLength = vod::ReadMediaLength();
  EngineState.MediaLengthToLearn = EngineState.MediaLength <= 0;
  SetVolumeRm(EngineState.Volume);
  EngineState.MediaState = vod::MediaState::Ready;

  // The stored mode counts whatever kind is open now: after an MPEG open with the PCM or DirectSound mode
  // every later open uses the system clock until an MPEG file is opened with another mode.
  const bool card_avi = EngineState.DriverMode == vod::DriverMode::Card &&
                        (EngineState.CurrentKind == vod::MediaKind::Avi || EngineState.CurrentKind == vod::MediaKind::Divx);
  const bool demuxed_mpeg =
      EngineState.MpegOutputMode == VOD_MPEG_CARD_PCM || EngineState.MpegOutputMode == VOD_MPEG_CARD_DIRECTSOUND;
  if (demuxed_mpeg || card_avi) vod::UseSystemClock();
  return result;
}

extern "C" int32_t VODAPI CloseFileRm(void) {
  EngineState.MediaLength = 0;
  EngineState.MediaLengthToLearn = false;
  EngineState.MediaState = vod::MediaState::Closed;
  vod::BuildContext context = vod::EngineBuildContext(EngineState);
  vod::DetachCard(context);
  vod::TearDownGraph();
  return 0;
}
