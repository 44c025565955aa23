// What every recipe shares: the graph prologue, creating, adding, finding and connecting filters,
// and the blocks that attach renderers and find pins by kind.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "com_ptr.h"
#include "graph/build_context.h"
#include "graph/result_row.h"

namespace vod {

// Takes the card decoder filter out of the current graph, so that it survives the graph's release.
void DetachCard(BuildContext& context);
// Detaches the card, then CreateGraph. Nothing is tested.
void GraphPrologue(BuildContext& context);
// Replaces the context's graph with a new filter graph manager and queries its media control and media
// seeking from it.
void CreateGraph(BuildContext& context);

// CoCreateInstance(clsid, in-process, IBaseFilter); true only for S_OK.
bool CreateFilter(const CLSID& clsid, ComPtr<IBaseFilter>& filter);
// AddFilter under `name` (nullptr: the graph manager makes one up); the result is not tested.
void AddFilter(BuildContext& context, IBaseFilter* filter, const wchar_t* name);
// FindPin by each name in turn; empty when none is found (or the filter is null).
ComPtr<IPin> FindPin(IBaseFilter* filter, std::initializer_list<const wchar_t*> names);
// IFileSourceFilter::Load with the path as a wide string and no media type; E_NOINTERFACE without it.
HRESULT LoadFile(IBaseFilter* source, const std::string& path);
// ConnectDirect with no media type / the graph builder's intelligent Connect; true only for S_OK.
bool ConnectDirect(BuildContext& context, IPin* out, IPin* in);
bool ConnectPins(BuildContext& context, IPin* out, IPin* in);

enum class PinDirection { Input = 0, Output = 1 };
enum class PinKind { Audio = 0, Video = 1 };

// The n-th (from 1) pin of `direction` whose upper-cased name holds an audio word ("AUDIO", "AC3",
// "PCM") or the video word ("VIDEO"); every input pin counts whatever its name. Empty when none.
void FindPinByKind(IBaseFilter* filter, PinDirection direction, PinKind kind, int n, ComPtr<IPin>& pin);
int CountAudioPins(IBaseFilter* filter);

// 0 or kNoSound.
std::int32_t AddAudioRenderer(BuildContext& context, IPin* pin);
// 0, kNoHostRenderer or kNoHostConnection.
std::int32_t AddFirstVideoWindow(BuildContext& context, HWND window, IPin* pin);
// 0, -421 or -422.
std::int32_t AddSecondVideoWindow(BuildContext& context, ComPtr<IPin>& pin);

// Makes the graph's windowed renderer a child of `window` (WS_CHILD | WS_CLIPSIBLINGS |
// WS_CLIPCHILDREN) at 0,0 with the window's client size when `fill`, else with no size. Nothing
// happens when the graph offers no IVideoWindow; no result is tested.
void AttachToHostWindow(BuildContext& context, HWND window, bool fill);

}  // namespace vod
