// The filter graph manager object behind CreateFilterGraph. IGraphBuilder is its primary interface;
// the other interfaces are facets that share its identity and its reference count.
//
// The graph holds one reference to each of its filters and the filters hold none to the graph, so
// releasing the graph's last reference takes down every filter nobody else holds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/interfaces.h"
#include "platform/graph/com_object.h"
#include "platform/graph/filter_graph_forwarding.h"
#include "platform/graph/filter_graph_members.h"
#include "platform/graph/installation.h"

namespace platform {

class FilterGraphManager;

class GraphMediaControl final : public DispatchFacet<IMediaControl> {
 public:
  GraphMediaControl(IUnknown& owner, FilterGraphManager& graph) : DispatchFacet(owner), graph_(graph) {}

  STDMETHOD(Run)() override;
  STDMETHOD(Pause)() override;
  STDMETHOD(Stop)() override;
  STDMETHOD(GetState)(LONG timeout_ms, OAFilterState* state) override;
  STDMETHOD(RenderFile)(BSTR file) override;
  STDMETHOD(AddSourceFilter)(BSTR file, IDispatch** unknown) override;
  STDMETHOD(get_FilterCollection)(IDispatch** unknown) override;
  STDMETHOD(get_RegFilterCollection)(IDispatch** unknown) override;
  STDMETHOD(StopWhenReady)() override;

 private:
  FilterGraphManager& graph_;
};

class GraphMediaEvent final : public DispatchFacet<IMediaEvent> {
 public:
  GraphMediaEvent(IUnknown& owner, FilterGraphManager& graph) : DispatchFacet(owner), graph_(graph) {}

  STDMETHOD(GetEventHandle)(OAEVENT* event) override;
  STDMETHOD(GetEvent)(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms) override;
  STDMETHOD(WaitForCompletion)(LONG timeout_ms, LONG* code) override;
  STDMETHOD(CancelDefaultHandling)(LONG code) override;
  STDMETHOD(RestoreDefaultHandling)(LONG code) override;
  STDMETHOD(FreeEventParams)(LONG code, LONG_PTR param1, LONG_PTR param2) override;

 private:
  FilterGraphManager& graph_;
};

class GraphMediaSeeking final : public Facet<IMediaSeeking> {
 public:
  GraphMediaSeeking(IUnknown& owner, FilterGraphManager& graph) : Facet(owner), graph_(graph) {}

  STDMETHOD(GetCapabilities)(DWORD* caps) override;
  STDMETHOD(CheckCapabilities)(DWORD* caps) override;
  STDMETHOD(IsFormatSupported)(const GUID* format) override;
  STDMETHOD(QueryPreferredFormat)(GUID* format) override;
  STDMETHOD(GetTimeFormat)(GUID* format) override;
  STDMETHOD(IsUsingTimeFormat)(const GUID* format) override;
  STDMETHOD(SetTimeFormat)(const GUID* format) override;
  STDMETHOD(GetDuration)(LONGLONG* duration) override;
  STDMETHOD(GetStopPosition)(LONGLONG* stop) override;
  STDMETHOD(GetCurrentPosition)(LONGLONG* current) override;
  STDMETHOD(ConvertTimeFormat)
  (LONGLONG* target, const GUID* target_format, LONGLONG source, const GUID* source_format) override;
  STDMETHOD(SetPositions)(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
  STDMETHOD(GetPositions)(LONGLONG* current, LONGLONG* stop) override;
  STDMETHOD(GetAvailable)(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHOD(SetRate)(double rate) override;
  STDMETHOD(GetRate)(double* rate) override;
  STDMETHOD(GetPreroll)(LONGLONG* preroll) override;

 private:
  FilterGraphManager& graph_;
};

class GraphMediaFilter final : public Facet<IMediaFilter> {
 public:
  GraphMediaFilter(IUnknown& owner, FilterGraphManager& graph) : Facet(owner), graph_(graph) {}

  STDMETHOD(GetClassID)(CLSID* clsid) override;
  STDMETHOD(Stop)() override;
  STDMETHOD(Pause)() override;
  STDMETHOD(Run)(REFERENCE_TIME start) override;
  STDMETHOD(GetState)(DWORD timeout_ms, FILTER_STATE* state) override;
  STDMETHOD(SetSyncSource)(IReferenceClock* clock) override;
  STDMETHOD(GetSyncSource)(IReferenceClock** clock) override;

 private:
  FilterGraphManager& graph_;
};

class GraphStreams final : public Facet<IAMGraphStreams> {
 public:
  explicit GraphStreams(IUnknown& owner) : Facet(owner) {}

  STDMETHOD(FindUpstreamInterface)(IPin* pin, REFIID riid, void** object, DWORD flags) override;
  STDMETHOD(SyncUsingStreamOffset)(BOOL use_offset) override;
  STDMETHOD(SetMaxGraphLatency)(REFERENCE_TIME latency) override;
};

class FilterGraphManager final : public ComObject<IGraphBuilder> {
 public:
  FilterGraphManager();
  ~FilterGraphManager() override;

  // IFilterGraph
  STDMETHOD(AddFilter)(IBaseFilter* filter, LPCWSTR name) override;
  STDMETHOD(RemoveFilter)(IBaseFilter* filter) override;
  STDMETHOD(EnumFilters)(IEnumFilters** filters) override;
  STDMETHOD(FindFilterByName)(LPCWSTR name, IBaseFilter** filter) override;
  STDMETHOD(ConnectDirect)(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override;
  STDMETHOD(Reconnect)(IPin* pin) override;
  STDMETHOD(Disconnect)(IPin* pin) override;
  STDMETHOD(SetDefaultSyncSource)() override;
  // IGraphBuilder
  STDMETHOD(Connect)(IPin* out, IPin* in) override;
  STDMETHOD(Render)(IPin* out) override;
  STDMETHOD(RenderFile)(LPCWSTR file, LPCWSTR play_list) override;
  STDMETHOD(AddSourceFilter)(LPCWSTR file, LPCWSTR filter_name, IBaseFilter** filter) override;
  STDMETHOD(SetLogFile)(DWORD_PTR file) override;
  STDMETHOD(Abort)() override;
  STDMETHOD(ShouldOperationContinue)() override;

  // What the facets and the graph description work with.
  const GraphMembers& Members() const { return members_; }
  const GraphMember* MemberOf(IUnknown* filter) const;
  FILTER_STATE State() const { return state_; }
  // How this graph plays, as its installation made it; installations reach their own kind through it.
  GraphPlayback& Playback() { return *playback_; }
  // Tells every filter to go to `target`; the graph's state follows only when all of them did.
  HRESULT ChangeState(FILTER_STATE target);
  // Keeps `clock` as the graph's reference clock and hands it to every filter.
  void UseClock(IReferenceClock* clock);
  IReferenceClock* Clock() const { return clock_.Get(); }

 private:
  void* Interface(REFIID riid) override;
  // The interfaces beyond IFilterGraph, IGraphBuilder and IPersist.
  void* OptionalInterface(REFIID riid);

  // Membership without journal entries, for the filters intelligent Connect tries out.
  HRESULT Insert(IBaseFilter* filter, LPCWSTR name, std::wstring& final_name);
  HRESULT Extract(IBaseFilter* filter);
  std::wstring UniqueName(const std::wstring& wanted, bool& renamed) const;

  // `"<filter>"."<pin>"` for the journal; "null" for a null pin.
  std::string PinLabel(IPin* pin) const;
  // The checks ConnectDirect and Connect share: both pins given, in this graph, free and facing, and
  // the graph stopped.
  HRESULT CheckPins(IPin* out, IPin* in) const;
  // Intelligent connection through at most `depth` inserted filters; `entries` collects the journal
  // entries of what was kept, `chain` the classes already inserted on the way.
  bool ConnectThroughIntermediates(IPin* out, IPin* in, int depth, std::vector<CLSID>& chain,
                                   std::vector<std::string>& entries);
  bool ConnectThrough(IBaseFilter* intermediate, IPin* out, IPin* in, int depth, std::vector<CLSID>& chain,
                      std::vector<std::string>& entries);

  GraphMembers members_;
  FILTER_STATE state_ = State_Stopped;
  std::unique_ptr<GraphPlayback> playback_;
  Ref<IReferenceClock> clock_;

  GraphMediaControl control_;
  GraphMediaSeeking seeking_;
  GraphMediaFilter media_filter_;
  GraphBasicAudio audio_;
  GraphVideoWindow video_;
  GraphStreams streams_;
  GraphMediaEvent events_;
};

}  // namespace platform
