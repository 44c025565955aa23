/*
 * Keeps the filters of a graph, moves them together between stopped, paused and running, and
 * answers the graph's other interfaces through facets. Both transport facets end in ChangeState,
 * which tells the filters first and playback_ last; positions, duration and events come from
 * playback_ alone. Insert and Extract do the work of adding and removing without a journal entry,
 * and AddFilter and RemoveFilter wrap them with one. members_, state_ and clock_ are the shared
 * state: filters leave only while the graph is stopped, and a filter that joins later still
 * receives the current clock.
 */
#include "platform/graph/filter_graph.h"

#include <algorithm>
#include <cwchar>

#include "platform/com/clock.h"
#include "platform/com/journal.h"
#include "platform/com/step_faults.h"
#include "platform/graph/clocked_playback.h"
#include "platform/graph/filter_graph_inspect.h"
#include "platform/graph/filter_graph_manager.h"

namespace platform {

namespace {

// Published identifiers the graph manager answers with or looks for.
constexpr CLSID kFilterGraphClass = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr CLSID kSystemClockClass = {0xE436EBB1, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// Seek absolute, forwards and backwards; read current, stop and duration.
constexpr DWORD kSeekingCapabilities = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20;

std::string PositionText(const LONGLONG* position) { return position ? std::to_string(*position) : "null"; }

// A null format stands for the one in use, which here can only be media time.
bool IsMediaTime(const GUID* format) { return !format || *format == TIME_FORMAT_MEDIA_TIME; }

// A snapshot of the graph's filters in graph order; it holds references to what it will return.
class FilterEnumerator final : public ComObject<IEnumFilters> {
 public:
  FilterEnumerator(std::vector<Ref<IBaseFilter>> filters, std::size_t position)
      : ComObject("filter enumerator"), filters_(std::move(filters)), position_(position) {}

  STDMETHOD(Next)(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
    // The count fetched may be left out only when one filter is asked for, as the return code then
    // tells whether it came.
    if (!filters || (!fetched && count != 1)) return E_POINTER;
    ULONG got = 0;
    // Each filter handed out carries a reference for the caller. With three filters and position_
    // at 2, asking for two delivers one and returns S_FALSE.
    while (got < count && position_ < filters_.size()) {
      filters[got] = filters_[position_++].Get();
      filters[got++]->AddRef();
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  STDMETHOD(Skip)(ULONG count) override {
    // position_ never passes the end, so this cannot wrap around. With five filters and position_
    // at 3, skipping four stops at 5 and returns S_FALSE.
    const std::size_t left = filters_.size() - position_;
    position_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHOD(Reset)() override {
    position_ = 0;
    return S_OK;
  }
  STDMETHOD(Clone)(IEnumFilters** clone) override {
    // The clone gets its own copy of the snapshot and the position, so the two enumerators advance
    // independently.
    return CreateComObject<FilterEnumerator>(IID_IEnumFilters, reinterpret_cast<void**>(clone), filters_, position_);
  }

 private:
  void* Interface(REFIID riid) override {
    return IsEqualGUID(riid, IID_IEnumFilters) ? static_cast<IEnumFilters*>(this) : nullptr;
  }

  std::vector<Ref<IBaseFilter>> filters_;
  std::size_t position_;
};

}  // namespace

// One set of options for all graphs, created on first use. The code here reads it at each call, so
// a change also reaches graphs that already exist.
GraphManagerOptions& TheGraphManagerOptions() {
  static GraphManagerOptions options;
  return options;
}

HRESULT CreateFilterGraph(REFIID riid, void** object) { return CreateComObject<FilterGraphManager>(riid, object); }

// --- the graph and its filters ---------------------------------------------------------------------

FilterGraphManager::FilterGraphManager()
    : ComObject("FilterGraph"),
      control_(*this, *this),
      seeking_(*this, *this),
      media_filter_(*this, *this),
      audio_(*this, members_),
      video_(*this, members_),
      streams_(*this),
      events_(*this, *this) {
  // Without an installation's own way of playing, a graph plays by the clock.
  if (Installation* installation = ActiveInstallation()) playback_ = installation->NewPlayback(members_);
  // From here on playback_ is never null; the facets and the destructor use it without checking.
  if (!playback_) playback_ = std::make_unique<ClockedPlayback>(members_);
}

FilterGraphManager::~FilterGraphManager() {
  // Comes first, while the filters are still present, connected and in their last state.
  playback_->Dismantle();
  // Pins only let go while stopped, and connected pins hold each other's filters alive.
  if (state_ != State_Stopped)
    for (const GraphMember& member : members_) member.filter->Stop();
  // All connections go before any filter leaves the graph, so no filter is released while a
  // neighbour is still joined to it.
  for (const GraphMember& member : members_)
    for (const Ref<IPin>& pin : PinsOf(member.filter.Get())) DisconnectBothSides(pin.Get());
  for (const GraphMember& member : members_) {
    if (clock_) member.filter->SetSyncSource(nullptr);
    // A filter that someone else still holds outlives the graph, and must not keep a pointer to
    // it.
    member.filter->JoinFilterGraph(nullptr, nullptr);
  }
  members_.clear();
}

void* FilterGraphManager::Interface(REFIID riid) {
  // The graph's own interfaces and IPersist are answered directly: they are neither traced nor
  // open to a step fault. IPersist also stays available when the options withhold IMediaFilter,
  // although the same facet implements both.
  if (riid == IID_IFilterGraph || riid == IID_IGraphBuilder) return static_cast<IGraphBuilder*>(this);
  if (riid == IID_IPersist) return static_cast<IPersist*>(&media_filter_);
  // The step text is built only when somebody watches steps; the answer is the same without it.
  if (!StepsWatched()) return OptionalInterface(riid);
  const std::string step = "\"Filter Graph Manager\".QueryInterface(" + InterfaceText(riid) + ")";
  // A struck step looks to the caller like an interface the graph lacks: nullptr here becomes
  // E_NOINTERFACE in QueryInterface.
  void* const found = TheStepFaults().Strikes(step) ? nullptr : OptionalInterface(riid);
  if (TheJournal().TracesSteps()) TheJournal().Record(step + " = " + HresultText(found ? S_OK : E_NOINTERFACE));
  return found;
}

void* FilterGraphManager::OptionalInterface(REFIID riid) {
  const GraphManagerOptions& options = TheGraphManagerOptions();
  if (riid == IID_IMediaControl) return static_cast<IMediaControl*>(&control_);
  if (riid == IID_IMediaSeeking) return static_cast<IMediaSeeking*>(&seeking_);
  if (riid == IID_IMediaEvent) return static_cast<IMediaEvent*>(&events_);
  // This option and the one for graph streams are read at each query, so switching them off does
  // not affect pointers already handed out.
  if (riid == IID_IMediaFilter)
    return options.offers_media_filter ? static_cast<IMediaFilter*>(&media_filter_) : nullptr;
  if (riid == IID_IBasicAudio) return static_cast<IBasicAudio*>(&audio_);
  if (riid == IID_IVideoWindow) return static_cast<IVideoWindow*>(&video_);
  if (riid == IID_IAMGraphStreams)
    return options.offers_graph_streams ? static_cast<IAMGraphStreams*>(&streams_) : nullptr;
  return nullptr;
}

// The result points into members_ and does not survive an Insert or Extract.
const GraphMember* FilterGraphManager::MemberOf(IUnknown* filter) const {
  if (!filter) return nullptr;
  // One object may have a different address for each of its interfaces; only its identity can be
  // compared.
  IUnknown* identity = IdentityOf(filter);
  for (const GraphMember& member : members_)
    if (member.identity == identity) return &member;
  return nullptr;
}

// Returns a name no member has. With "Source" taken, the next filters of that name become "Source
// 0001" and "Source 0002". renamed reports a number added, not a name cut short.
std::wstring FilterGraphManager::UniqueName(const std::wstring& wanted, bool& renamed) const {
  constexpr std::size_t kLongest = MAX_FILTER_NAME - 1;
  const auto taken = [this](const std::wstring& name) {
    return std::any_of(members_.begin(), members_.end(), [&](const GraphMember& m) { return m.name == name; });
  };
  renamed = false;
  std::wstring name = wanted.substr(0, kLongest);
  if (!taken(name)) return name;
  renamed = true;
  // The numbered forms run out only when the graph holds more filters than there are numbers.
  for (unsigned number = 1;; ++number) {
    wchar_t digits[16];
    std::swprintf(digits, 16, L"%04u", number);
    const std::wstring suffix = std::wstring(L" ") + digits;
    // The wanted name gives way to the suffix, so that the number always survives the length
    // limit: a four-digit suffix takes five characters, which leaves the first 122 of 127.
    name = wanted.substr(0, kLongest - suffix.size()) + suffix;
    if (!taken(name)) return name;
  }
}

HRESULT FilterGraphManager::Insert(IBaseFilter* filter, LPCWSTR name, std::wstring& final_name) {
  if (!filter) return E_POINTER;
  // A filter can be in the graph only once, whichever of its interfaces it is passed by.
  if (MemberOf(filter)) return E_INVALIDARG;
  const bool generated = !name || !*name;
  std::wstring wanted;
  if (!generated) {
    wanted = name;
  } else {
    const std::optional<CLSID> clsid = ClassIdOf(filter);
    wanted = clsid ? WideClassText(*clsid) : L"Filter";
  }
  bool renamed = false;
  final_name = UniqueName(wanted, renamed);
  // The filter has to accept before it is listed, so a refusal leaves members_ as it was.
  if (const HRESULT hr = filter->JoinFilterGraph(this, final_name.c_str()); FAILED(hr)) return hr;
  members_.push_back({Ref<IBaseFilter>(filter), IdentityOf(filter), final_name});
  // Makes up for the SetSyncSource calls that went out before this filter joined.
  if (clock_) filter->SetSyncSource(clock_.Get());
  // Only a caller who chose the name hears that it was changed; a numbered name made from the
  // class is plain success.
  return renamed && !generated ? VFW_S_DUPLICATE_NAME : S_OK;
}

HRESULT FilterGraphManager::Extract(IBaseFilter* filter) {
  if (!filter) return E_POINTER;
  IUnknown* identity = IdentityOf(filter);
  const auto found =
      std::find_if(members_.begin(), members_.end(), [&](const GraphMember& m) { return m.identity == identity; });
  if (found == members_.end()) return VFW_E_NOT_FOUND;
  // A running filter's pins refuse to let go; removing it would leave it tied to its neighbours.
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  // The list may hold the last reference, and the filter is still needed after its entry is
  // erased.
  const Ref<IBaseFilter> held = found->filter;
  // Both sides are disconnected, so the neighbours that stay have free pins again.
  for (const Ref<IPin>& pin : PinsOf(held.Get())) DisconnectBothSides(pin.Get());
  members_.erase(found);
  if (clock_) held->SetSyncSource(nullptr);
  held->JoinFilterGraph(nullptr, nullptr);
  return S_OK;
}

HRESULT FilterGraphManager::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  std::wstring final_name;
  const HRESULT hr = Insert(filter, name, final_name);
  // A changed name is a success too, so the journal shows the name the filter really got.
  if (SUCCEEDED(hr)) TheJournal().Record("AddFilter \"" + Narrow(final_name) + "\" " + ClassTextOf(filter));
  return hr;
}

HRESULT FilterGraphManager::RemoveFilter(IBaseFilter* filter) {
  const GraphMember* member = MemberOf(filter);
  // Copied beforehand, because Extract destroys the member that holds the name.
  const std::string name = member ? Narrow(member->name) : std::string();
  const HRESULT hr = Extract(filter);
  if (hr == S_OK) TheJournal().Record("RemoveFilter \"" + name + "\"");
  return hr;
}

HRESULT FilterGraphManager::EnumFilters(IEnumFilters** filters) {
  if (!filters) return E_POINTER;
  // The enumerator gets references of its own, so filters can be added or removed during an
  // enumeration without disturbing it.
  std::vector<Ref<IBaseFilter>> snapshot;
  snapshot.reserve(members_.size());
  for (const GraphMember& member : members_) snapshot.push_back(member.filter);
  return CreateComObject<FilterEnumerator>(IID_IEnumFilters, reinterpret_cast<void**>(filters), std::move(snapshot),
                                           std::size_t{0});
}

HRESULT FilterGraphManager::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  if (!name) return E_POINTER;
  for (const GraphMember& member : members_) {
    // The whole name has to match, including case and any number added by UniqueName.
    if (member.name == name) {
      *filter = member.filter.Get();
      (*filter)->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

HRESULT FilterGraphManager::Reconnect(IPin*) { return E_NOTIMPL; }

HRESULT FilterGraphManager::SetDefaultSyncSource() {
  const com::ClassInfo* info = com::Classes().Find(kSystemClockClass);
  if (!info || !info->create) return REGDB_E_CLASSNOTREG;
  IReferenceClock* clock = nullptr;
  if (const HRESULT hr = info->create(IID_IReferenceClock, reinterpret_cast<void**>(&clock)); FAILED(hr)) return hr;
  // Takes over the reference from creation and drops it on return; the graph keeps the one that
  // UseClock adds.
  const Ref<IReferenceClock> held = Ref<IReferenceClock>::Adopt(clock);
  UseClock(held.Get());
  return S_OK;
}

HRESULT FilterGraphManager::Render(IPin*) { return E_NOTIMPL; }
HRESULT FilterGraphManager::RenderFile(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
HRESULT FilterGraphManager::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter** filter) {
  if (filter) *filter = nullptr;
  return E_NOTIMPL;
}
// No log is kept and no operation runs in the background, so there is nothing to log, abort or ask.
HRESULT FilterGraphManager::SetLogFile(DWORD_PTR) { return S_OK; }
HRESULT FilterGraphManager::Abort() { return S_OK; }
HRESULT FilterGraphManager::ShouldOperationContinue() { return S_OK; }

// --- transport, positions and the clock -------------------------------------------------------------

HRESULT FilterGraphManager::ChangeState(FILTER_STATE target) {
  // Asking for the present state tells no filter and does not enter playback again. Under
  // ClockedPlayback, a second Run after completion therefore does not produce another EC_COMPLETE.
  if (target == state_) return S_OK;
  // Read once, so that all filters start from the same time even though they are told one after
  // the other.
  const REFERENCE_TIME start = Time().Now();
  const auto tell_every_filter = [&](FILTER_STATE state) {
    // A failure does not end the round: the remaining filters are still told, and the first
    // failure is what the caller gets. Success codes such as S_FALSE do not count as failures.
    HRESULT first_failure = S_OK;
    for (const GraphMember& member : members_) {
      IBaseFilter* filter = member.filter.Get();
      const HRESULT hr = state == State_Stopped  ? filter->Stop()
                         : state == State_Paused ? filter->Pause()
                                                 : filter->Run(start);
      if (FAILED(hr) && first_failure == S_OK) first_failure = hr;
    }
    return first_failure;
  };
  // Running and stopped are never neighbours: the graph passes through paused either way, as every
  // filter expects (a renderer keeps its poster frame on the way to stopped).
  const bool across = (target == State_Running && state_ == State_Stopped) ||
                      (target == State_Stopped && state_ == State_Running);
  // From stopped to running, every filter is paused before the first one runs; from running to
  // stopped, every filter is paused before the first one stops.
  if (across) {
    if (const HRESULT hr = tell_every_filter(State_Paused); FAILED(hr)) return hr;
  }
  if (const HRESULT hr = tell_every_filter(target); FAILED(hr)) return hr;
  // Set only once no filter has failed, so a failed request can be repeated and is not mistaken
  // for one already done.
  state_ = target;
  return playback_->Enter(target);
}

void FilterGraphManager::UseClock(IReferenceClock* clock) {
  // The graph takes its own reference and releases the previous clock. Null leaves the graph
  // without a clock, and the filters are told so as well.
  clock_ = Ref<IReferenceClock>(clock);
  for (const GraphMember& member : members_) member.filter->SetSyncSource(clock);
}

// --- IMediaControl ---------------------------------------------------------------------------------

HRESULT GraphMediaControl::Run() {
  // Recorded before the attempt, so the journal shows the request even when it fails or the graph
  // is already running.
  TheJournal().Record("Run");
  return graph_.ChangeState(State_Running);
}

HRESULT GraphMediaControl::Pause() {
  TheJournal().Record("Pause");
  return graph_.ChangeState(State_Paused);
}

HRESULT GraphMediaControl::Stop() {
  TheJournal().Record("Stop");
  return graph_.ChangeState(State_Stopped);
}

// The state asked for last; never waits, and says when the media has not caught up yet.
HRESULT GraphMediaControl::GetState(LONG, OAFilterState* state) {
  if (!state) return E_POINTER;
  *state = graph_.State();
  return graph_.Playback().Progress();
}

HRESULT GraphMediaControl::RenderFile(BSTR) { return E_NOTIMPL; }
HRESULT GraphMediaControl::AddSourceFilter(BSTR, IDispatch** unknown) {
  if (unknown) *unknown = nullptr;
  return E_NOTIMPL;
}
HRESULT GraphMediaControl::get_FilterCollection(IDispatch** unknown) {
  if (unknown) *unknown = nullptr;
  return E_NOTIMPL;
}
HRESULT GraphMediaControl::get_RegFilterCollection(IDispatch** unknown) {
  if (unknown) *unknown = nullptr;
  return E_NOTIMPL;
}

// Pausing first would cue data for a still frame; our filters cue nothing, so this is a plain stop.
HRESULT GraphMediaControl::StopWhenReady() { return Stop(); }

// --- IMediaSeeking ---------------------------------------------------------------------------------

HRESULT GraphMediaSeeking::GetCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  *caps = kSeekingCapabilities;
  return S_OK;
}

HRESULT GraphMediaSeeking::CheckCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  // Kept for the comparison, as the answer overwrites the question. Asking for 0x41 leaves 0x01
  // and returns S_FALSE; asking for 0x40 leaves nothing and returns E_FAIL; asking for nothing
  // succeeds.
  const DWORD asked = *caps;
  *caps &= kSeekingCapabilities;
  if (*caps == asked) return S_OK;
  return *caps ? S_FALSE : E_FAIL;
}

HRESULT GraphMediaSeeking::IsFormatSupported(const GUID* format) {
  if (!format) return E_POINTER;
  // Another format is a valid question with the answer no, hence S_FALSE; SetTimeFormat refuses
  // the same format with an error.
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT GraphMediaSeeking::QueryPreferredFormat(GUID* format) { return GetTimeFormat(format); }

HRESULT GraphMediaSeeking::GetTimeFormat(GUID* format) {
  if (!format) return E_POINTER;
  *format = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

HRESULT GraphMediaSeeking::IsUsingTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT GraphMediaSeeking::SetTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT GraphMediaSeeking::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  const std::optional<REFERENCE_TIME> longest = graph_.Playback().Duration();
  // An unknown duration is an error rather than zero, and the caller's variable stays untouched.
  if (!longest) return E_NOTIMPL;
  *duration = *longest;
  return S_OK;
}

// A null pointer needs no check here: GetPositions rejects a call in which both are null.
HRESULT GraphMediaSeeking::GetStopPosition(LONGLONG* stop) { return GetPositions(nullptr, stop); }

HRESULT GraphMediaSeeking::GetCurrentPosition(LONGLONG* current) { return GetPositions(current, nullptr); }

HRESULT GraphMediaSeeking::ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                                             const GUID* source_format) {
  if (!target) return E_POINTER;
  if (!IsMediaTime(target_format) || !IsMediaTime(source_format)) return E_INVALIDARG;
  *target = source;
  return S_OK;
}

HRESULT GraphMediaSeeking::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) {
  TheJournal().Record("SetPositions " + PositionText(current) + " " + std::to_string(current_flags) + " " +
                      PositionText(stop) + " " + std::to_string(stop_flags));
  // Flags combine a positioning mode with options, so the mode is masked out first: 9 is absolute
  // positioning (1) plus the request to return the time (8). A pointer is required only for a
  // position that moves; the other may be null.
  const bool moves_current = (current_flags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
  const bool moves_stop = (stop_flags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
  if ((moves_current && !current) || (moves_stop && !stop)) return E_POINTER;
  return graph_.Playback().SetPositions(current, current_flags, stop, stop_flags);
}

// Without a duration and a stop set by anyone, the stop position is unknown.
HRESULT GraphMediaSeeking::GetPositions(LONGLONG* current, LONGLONG* stop) {
  if (!current && !stop) return E_POINTER;
  // Filled in before the stop position is looked up, so the caller has the current position even
  // when the call then returns E_NOTIMPL.
  if (current) *current = graph_.Playback().Current();
  if (!stop) return S_OK;
  const std::optional<REFERENCE_TIME> end = graph_.Playback().StopPosition();
  if (!end) return E_NOTIMPL;
  *stop = *end;
  return S_OK;
}

HRESULT GraphMediaSeeking::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  if (!earliest && !latest) return E_POINTER;
  const std::optional<REFERENCE_TIME> duration = graph_.Playback().Duration();
  if (!duration) return E_NOTIMPL;
  if (earliest) *earliest = 0;
  if (latest) *latest = *duration;
  return S_OK;
}

// The graph plays at normal speed only.
HRESULT GraphMediaSeeking::SetRate(double rate) { return rate == 1.0 ? S_OK : E_NOTIMPL; }

HRESULT GraphMediaSeeking::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  *rate = 1.0;
  return S_OK;
}

HRESULT GraphMediaSeeking::GetPreroll(LONGLONG* preroll) {
  if (!preroll) return E_POINTER;
  *preroll = 0;
  return S_OK;
}

// --- IMediaFilter ----------------------------------------------------------------------------------

HRESULT GraphMediaFilter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = kFilterGraphClass;
  return S_OK;
}

// Unlike the IMediaControl methods, these three change the state without a journal entry.
HRESULT GraphMediaFilter::Stop() { return graph_.ChangeState(State_Stopped); }
HRESULT GraphMediaFilter::Pause() { return graph_.ChangeState(State_Paused); }
// The caller's start time is not used; ChangeState passes the filters its own reading of the time
// source.
HRESULT GraphMediaFilter::Run(REFERENCE_TIME) { return graph_.ChangeState(State_Running); }

HRESULT GraphMediaFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = graph_.State();
  return graph_.Playback().Progress();
}

HRESULT GraphMediaFilter::SetSyncSource(IReferenceClock* clock) {
  // The options decide the outcome. With anything but S_OK the graph and its filters keep the
  // clock they had, and the journal records the attempt with its result.
  const HRESULT hr = TheGraphManagerOptions().set_sync_source_result;
  if (hr == S_OK) graph_.UseClock(clock);
  TheJournal().Record("SetSyncSource " + (clock ? ClassTextOf(clock) : std::string("null")) + " = " + HresultText(hr));
  return hr;
}

HRESULT GraphMediaFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  *clock = graph_.Clock();
  // The caller receives a reference of its own. A graph without a clock answers S_OK with null.
  if (*clock) (*clock)->AddRef();
  return S_OK;
}

// --- IMediaEvent ---------------------------------------------------------------------------------
// Events are read on the caller's thread when it asks; nothing signals a handle, so there is none.

HRESULT GraphMediaEvent::GetEventHandle(OAEVENT* event) {
  if (!event) return E_POINTER;
  *event = 0;
  return E_NOTIMPL;
}

// Never waits: an event not there yet is E_ABORT, as a time-out is.
HRESULT GraphMediaEvent::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG) {
  // Checked before the event is fetched: ClockedPlayback hands out its completion once, and a
  // failed call must not use it up.
  if (!code || !param1 || !param2) return E_POINTER;
  const std::optional<GraphEvent> event = graph_.Playback().NextEvent();
  if (!event) return E_ABORT;
  *code = event->code;
  *param1 = event->param1;
  *param2 = event->param2;
  return S_OK;
}

// Returns at once, whatever time-out is given. Under ClockedPlayback the first call after the end
// reports EC_COMPLETE, and a second one in the same run returns E_ABORT.
HRESULT GraphMediaEvent::WaitForCompletion(LONG, LONG* code) {
  if (!code) return E_POINTER;
  *code = 0;
  if (graph_.State() != State_Running) return VFW_E_WRONG_STATE;
  // Other events met on the way are taken out and dropped, so a later GetEvent does not see them.
  while (const std::optional<GraphEvent> event = graph_.Playback().NextEvent()) {
    if (event->code == EC_COMPLETE || event->code == EC_ERRORABORT || event->code == EC_USERABORT) {
      *code = event->code;
      return S_OK;
    }
  }
  return E_ABORT;
}

// GetEvent passes on what playback reports without handling any of it, so there is nothing here to
// cancel or restore.
HRESULT GraphMediaEvent::CancelDefaultHandling(LONG) { return S_OK; }
HRESULT GraphMediaEvent::RestoreDefaultHandling(LONG) { return S_OK; }
HRESULT GraphMediaEvent::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

// --- IAMGraphStreams -------------------------------------------------------------------------------

HRESULT GraphStreams::FindUpstreamInterface(IPin*, REFIID, void** object, DWORD) {
  if (object) *object = nullptr;
  return E_NOTIMPL;
}

HRESULT GraphStreams::SyncUsingStreamOffset(BOOL use_offset) {
  // The journal entry is the only effect; the graph does not store the setting.
  TheJournal().Record("SyncUsingStreamOffset " + std::to_string(use_offset));
  return S_OK;
}

HRESULT GraphStreams::SetMaxGraphLatency(REFERENCE_TIME) { return E_NOTIMPL; }

}  // namespace platform
