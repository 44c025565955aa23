/*
 * Supplies the steps from which recipes assemble a DirectShow graph, working on the engine's own
 * slots through the build context. A recipe starts with GraphPrologue, which frees the card filter
 * from the old graph before a new one replaces it. Filters are then created, added and joined pin
 * by pin, and they must be in the graph before their pins are connected. The renderer blocks at
 * the end combine these steps and turn a failure into a result code. Failed creations, loads and
 * connections are also written to the diagnostics when those are on.
 */
#include "graph/building_blocks.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "graph/catalogue.h"
#include "os/diagnostics.h"
#include "os/os.h"
#include "video/video_win.h"

namespace vod {

namespace {

constexpr LONG kChildWindowStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// A pin's display name as the pin-kind words are matched against it: at most MAX_PIN_NAME wide
// characters, converted, ASCII letters upper-cased.
std::string UpperPinName(const PIN_INFO& info) {
  // The search stops at MAX_PIN_NAME, so a name that fills the whole array without a terminator is
  // not read past its end.
  const WCHAR* end = std::find(info.achName, info.achName + MAX_PIN_NAME, L'\0');
  std::string name = os::WideToAnsi(std::wstring(info.achName, end));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

bool NameHasKind(const std::string& upper_name, PinKind kind) {
  const auto has = [&](std::string_view word) { return upper_name.find(word) != std::string::npos; };
  switch (kind) {
    case PinKind::Audio:
      return has("AUDIO") || has("AC3") || has("PCM");
    case PinKind::Video:
      return has("VIDEO");
  }
  return false;
}

// Whether `pin` counts in a search for `direction` and `kind`: every input pin counts for an input
// search, an output pin only when its name carries a word of the kind.
bool PinCounts(IPin* pin, PinDirection direction, PinKind kind) {
  PIN_INFO info{};
  if (pin->QueryPinInfo(&info) != S_OK) return false;
  // QueryPinInfo adds a reference to the owning filter. Only the name and direction are used here,
  // so it is given back at once, before the early returns below; otherwise each pin examined would
  // keep its filter alive.
  if (info.pFilter) info.pFilter->Release();
  const PIN_DIRECTION wanted = direction == PinDirection::Output ? PINDIR_OUTPUT : PINDIR_INPUT;
  if (info.dir != wanted) return false;
  if (wanted == PINDIR_INPUT) return true;
  return NameHasKind(UpperPinName(info), kind);
}

// Walks the filter's pins in its order and hands each counting pin to `visit`, which returns false to
// end the walk.
template <class Visit>
void ForEachCountingPin(IBaseFilter* filter, PinDirection direction, PinKind kind, Visit visit) {
  if (!filter) return;
  ComPtr<IEnumPins> pins;
  if (filter->EnumPins(pins.Put()) != S_OK || !pins) return;
  for (;;) {
    // A fresh pointer per round drops the previous pin's reference. A visitor that wants to keep a
    // pin must copy the pointer, as FindPinByKind does.
    ComPtr<IPin> pin;
    ULONG fetched = 0;
    if (pins->Next(1, pin.Put(), &fetched) != S_OK || fetched != 1 || !pin) return;
    if (PinCounts(pin.Get(), direction, kind) && !visit(pin)) return;
  }
}

// Tries the classes in the order given and stops at the first that can be created. When all fail,
// the filter is empty, because CreateFilter resets it on each failure.
bool CreateFirstOf(std::initializer_list<const CLSID*> classes, ComPtr<IBaseFilter>& filter) {
  for (const CLSID* clsid : classes) {
    if (CreateFilter(*clsid, filter)) return true;
  }
  return false;
}

// Empty when the pin is null or has no connection.
ComPtr<IPin> ConnectedPeer(IPin* pin) {
  ComPtr<IPin> peer;
  if (pin) pin->ConnectedTo(peer.Put());
  return peer;
}

ComPtr<IPin> CardPin(IBaseFilter* card, const wchar_t* name) {
  ComPtr<IPin> pin;
  card->FindPin(name, pin.Put());
  return pin;
}

}  // namespace

// Both ends of each card connection are collected first, because a disconnected pin can no longer
// name its peer. The graph's Disconnect breaks only the side it is given, so the upstream pin and
// the card pin each need a call. Stopping comes before that, since filters refuse to disconnect
// while running. In soft mode no pins are collected, but a card filter that exists is still
// removed from the graph.
void DetachCard(BuildContext& context) {
  ComPtr<IPin> card_video;
  ComPtr<IPin> card_audio;
  ComPtr<IPin> upstream_video;
  ComPtr<IPin> upstream_audio;

  if (context.driver_mode == DriverMode::Card && context.card_filter) {
    card_video = CardPin(context.card_filter.Get(), L"Video In");
    upstream_video = ConnectedPeer(card_video.Get());
    card_audio = CardPin(context.card_filter.Get(), L"Audio In");
    upstream_audio = ConnectedPeer(card_audio.Get());
  }

  if (!context.graph) return;
  if (context.media_control) context.media_control->Stop();
  for (IPin* pin : {upstream_video.Get(), upstream_audio.Get(), card_video.Get(), card_audio.Get()})
    if (pin) context.graph->Disconnect(pin);
  // The context keeps its own reference, so the filter outlives its removal and can be added to
  // the next graph.
  if (context.card_filter) context.graph->RemoveFilter(context.card_filter.Get());
}

void GraphPrologue(BuildContext& context) {
  DetachCard(context);
  CreateGraph(context);
}

namespace {

// "Filter"."Pin", as a graph's reader finds them.
std::string PinText(IPin* pin) {
  PIN_INFO info{};
  if (pin->QueryPinInfo(&info) != S_OK) return "a pin";
  // Handing the reference to a smart pointer releases it on every path out of this function.
  ComPtr<IBaseFilter> filter;
  *filter.Put() = info.pFilter;  // the reference QueryPinInfo added
  std::string text = "\"" + os::WideToAnsi(info.achName) + "\"";
  FILTER_INFO filter_info{};
  if (filter && filter->QueryFilterInfo(&filter_info) == S_OK) {
    text = "\"" + os::WideToAnsi(filter_info.achName) + "\"." + text;
    // QueryFilterInfo likewise adds a reference to the graph, which would otherwise never be
    // destroyed.
    if (filter_info.pGraph) filter_info.pGraph->Release();
  }
  return text;
}

void ReportFailedConnection(const char* call, IPin* out, IPin* in, HRESULT hr) {
  if (diag::On())
    diag::Line(std::string("step: ") + call + " " + PinText(out) + " to " + PinText(in) + " failed, " +
               diag::Hex(hr));
}

}  // namespace

// Creation is not tested here. AddFilter, ConnectDirect and ConnectPins check for an empty graph
// themselves, so a failure surfaces as a failed connection later in the recipe.
void CreateGraph(BuildContext& context) {
  context.graph.Reset();
  CoCreateInstance(clsid::FilterGraph, nullptr, CLSCTX_INPROC_SERVER, iid::IGraphBuilder, context.graph.PutVoid());
  context.graph.As(iid::IMediaControl, context.media_control);
  context.graph.As(iid::IMediaSeeking, context.media_seeking);
}

bool CreateFilter(const CLSID& clsid, ComPtr<IBaseFilter>& filter) {
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid::IBaseFilter, filter.PutVoid());
  if (hr == S_OK && filter) return true;
  // Any result but S_OK leaves the slot empty, so callers can rely on the pointer and the return
  // value agreeing.
  filter.Reset();
  if (diag::On()) {
    const char* role = ClassRoleName(clsid);
    diag::Line(std::string("step: creating ") + (role ? role : "a class") + " failed, " + diag::Hex(hr));
  }
  return false;
}

void AddFilter(BuildContext& context, IBaseFilter* filter, const wchar_t* name) {
  if (context.graph && filter) context.graph->AddFilter(filter, name);
}

// The names are pin identifiers, not the display names that FindPinByKind examines. Listing
// several lets one call serve renderer classes whose input pins are identified differently.
ComPtr<IPin> FindPin(IBaseFilter* filter, std::initializer_list<const wchar_t*> names) {
  ComPtr<IPin> pin;
  if (!filter) return pin;
  for (const wchar_t* name : names) {
    if (filter->FindPin(name, pin.Put()) == S_OK && pin) return pin;
    pin.Reset();
  }
  return pin;
}

HRESULT LoadFile(IBaseFilter* source, const std::string& path) {
  if (!source) return E_POINTER;
  ComPtr<IFileSourceFilter> file_source;
  if (ComPtr<IBaseFilter>(source).As(iid::IFileSourceFilter, file_source) != S_OK || !file_source) {
    return E_NOINTERFACE;
  }
  const std::wstring wide_path = os::AnsiToWide(path);
  const HRESULT hr = file_source->Load(wide_path.c_str(), nullptr);
  if (hr != S_OK && diag::On()) diag::Line("step: Load(\"" + path + "\") failed, " + diag::Hex(hr));
  return hr;
}

// Joins exactly these two pins, whereas ConnectPins lets the graph manager insert filters between
// them. A null pin or empty graph gives false without a diagnostic line, so a pin that was not
// found can be passed straight in.
bool ConnectDirect(BuildContext& context, IPin* out, IPin* in) {
  if (!context.graph || !out || !in) return false;
  const HRESULT hr = context.graph->ConnectDirect(out, in, nullptr);
  if (hr != S_OK) ReportFailedConnection("ConnectDirect", out, in, hr);
  return hr == S_OK;
}

bool ConnectPins(BuildContext& context, IPin* out, IPin* in) {
  if (!context.graph || !out || !in) return false;
  const HRESULT hr = context.graph->Connect(out, in);
  if (hr != S_OK) ReportFailedConnection("Connect", out, in, hr);
  return hr == S_OK;
}

// With output pins "Audio 1", "Video" and "Audio 2", asking for audio pin 2 counts the first,
// skips the video pin and keeps the third. An n below 1 matches nothing and leaves the pin empty.
void FindPinByKind(IBaseFilter* filter, PinDirection direction, PinKind kind, int n, ComPtr<IPin>& pin) {
  pin.Reset();
  int counted = 0;
  ForEachCountingPin(filter, direction, kind, [&](const ComPtr<IPin>& candidate) {
    if (++counted != n) return true;
    pin = candidate;
    return false;
  });
}

// The result is the highest n for which FindPinByKind finds an audio output; a null filter gives
// 0.
int CountAudioPins(IBaseFilter* filter) {
  int count = 0;
  ForEachCountingPin(filter, PinDirection::Output, PinKind::Audio, [&](const ComPtr<IPin>&) {
    ++count;
    return true;
  });
  return count;
}

// A renderer that cannot be created and one that cannot be connected give the same code; the
// diagnostics tell them apart.
std::int32_t AddAudioRenderer(BuildContext& context, IPin* pin) {
  ComPtr<IBaseFilter> renderer;
  if (!CreateFilter(clsid::DSoundRender, renderer)) return kNoSound;
  AddFilter(context, renderer.Get(), graph_name::DirectSoundDevice);
  ComPtr<IPin> input = FindPin(renderer.Get(), {L"Audio Input pin (rendered)"});
  return ConnectPins(context, pin, input.Get()) ? 0 : kNoSound.code;
}

// The host window is attached only after the connection succeeds, so a failed recipe leaves the
// window without a video child.
std::int32_t AddFirstVideoWindow(BuildContext& context, HWND window, IPin* pin) {
  ComPtr<IBaseFilter> renderer;
  if (!CreateFirstOf({&clsid::VideoMixingRenderer9, &clsid::VideoMixingRenderer, &clsid::VideoRenderer}, renderer)) {
    return kNoHostRenderer;
  }
  AddFilter(context, renderer.Get(), graph_name::FirstVideoWindow);
  ComPtr<IPin> input = FindPin(renderer.Get(), {L"In", L"VMR Input0"});
  if (!ConnectPins(context, pin, input.Get())) return kNoHostConnection;
  AttachToHostWindow(context, window, context.video_watch);
  return 0;
}

std::int32_t AddSecondVideoWindow(BuildContext& context, ComPtr<IPin>& pin) {
  ComPtr<IBaseFilter> renderer;
  if (!CreateFirstOf({&clsid::VideoMixingRenderer9, &clsid::VideoRenderer}, renderer)) return -421;
  AddFilter(context, renderer.Get(), graph_name::SecondVideoWindow);

  // Windowless before the connection: the renderer fixes its mode when its input connects.
  ComPtr<IVMRFilterConfig9> config;
  // The windowless control interface becomes available only once this mode is set, so the query
  // below must follow. With the plain VideoRenderer both queries fail, and it is connected as an
  // ordinary windowed renderer.
  if (renderer.As(iid::IVMRFilterConfig9, config) == S_OK && config) config->SetRenderingMode(VMR9Mode_Windowless);
  ComPtr<IVMRWindowlessControl9> windowless;
  if (renderer.As(iid::IVMRWindowlessControl9, windowless) == S_OK && windowless) {
    RECT client = SecondScreenClientRect();
    windowless->SetVideoClippingWindow(SecondScreenWindow());
    windowless->SetVideoPosition(nullptr, &client);
  }

  ComPtr<IPin> input = FindPin(renderer.Get(), {L"In", L"VMR Input0"});
  return ConnectPins(context, pin.Get(), input.Get()) ? 0 : -422;
}

void AttachToHostWindow(BuildContext& context, HWND window, bool fill) {
  ComPtr<IVideoWindow> video_window;
  if (context.graph.As(iid::IVideoWindow, video_window) != S_OK || !video_window) return;
  // A client rectangle starts at 0,0, so right and bottom serve as width and height: 800 by 600
  // gives a window of that size. If the size cannot be read, the window gets no area even when
  // fill is set.
  const RECT client = os::Current().ClientRect(window).value_or(RECT{0, 0, 0, 0});
  video_window->put_Owner(reinterpret_cast<OAHWND>(window));
  video_window->put_WindowStyle(kChildWindowStyle);
  if (fill) {
    video_window->SetWindowPosition(0, 0, client.right, client.bottom);
  } else {
    video_window->SetWindowPosition(0, 0, 0, 0);
  }
}

}  // namespace vod
