// The filter graph manager as the engine meets it: names, membership, connections direct and
// intelligent, transport and positions under a settable clock, the forwarded interfaces, and the leak
// audit proving that a released graph takes its filters with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/clock.h"
#include "platform/com/journal.h"
#include "platform/com/live_objects.h"
#include "platform/com/runtime.h"
#include "platform/filters/video_window.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/describe.h"
#include "platform/graph/filter_graph.h"
#include "platform/sim/scripted_interfaces.h"

namespace {

using platform::Ref;
using platform::TheJournal;

const platform::MediaType kProgramStream{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM};
const platform::MediaType kCompressedVideo{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO};
// Same major type as kCompressedVideo but another subtype. A default Source therefore cannot
// connect directly to a default Renderer and needs a converter between them.
const platform::MediaType kPictures{MEDIATYPE_Video, MEDIASUBTYPE_RGB32};
const platform::MediaType kAc3{MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3};
const platform::MediaType kPcm{MEDIATYPE_Audio, MEDIASUBTYPE_PCM};

// Reference times count in units of 100 nanoseconds, so one second is ten million.
constexpr REFERENCE_TIME kSecond = 10'000'000;

// The identifiers of the test classes differ in their last byte.
constexpr CLSID kSourceClass = {0x7E570001, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr CLSID kRendererClass = {0x7E570001, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr CLSID kOutsiderClass = {0x7E570001, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
constexpr CLSID kVideoDecoderClass = {0x7E570001, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x04}};
constexpr CLSID kAudioDecoderClass = {0x7E570001, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x05}};
constexpr CLSID kDemuxClass = {0x7E570001, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x06}};
constexpr CLSID kClockClass = {0x7E570001, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x07}};

// One pin to be added by TestFilter, with the types it offers or takes in order of preference.
struct PinPlan {
  std::wstring name;
  PIN_DIRECTION direction;
  std::vector<platform::MediaType> types;
};

// A filter as plain data. Pins are created in the order listed, and the optional parts decide
// which extra interfaces the filter gives out. Plans can be copied, which lets a registered class
// keep one and build filters from it later.
struct FilterPlan {
  CLSID clsid;
  std::wstring class_name;
  std::vector<PinPlan> pins;
  std::optional<REFERENCE_TIME> duration = {};  // offers IMediaSeeking reporting this duration
  bool audio = false;                           // offers IBasicAudio
  bool window = false;                          // offers IVideoWindow
};

// One output called "Video", whatever types it is given, so that tests can look it up by the same
// name even when it carries audio or a stream.
FilterPlan Source(std::vector<platform::MediaType> types = {kCompressedVideo}) {
  return {kSourceClass, L"Test Source", {{L"Video", PINDIR_OUTPUT, std::move(types)}}};
}
// One input called "In". By default it takes kPictures, which a default Source does not offer.
FilterPlan Renderer(std::vector<platform::MediaType> types = {kPictures}) {
  return {kRendererClass, L"Test Renderer", {{L"In", PINDIR_INPUT, std::move(types)}}};
}
// A filter with exactly one type on each side. Whether it fits between two pins then follows from
// in and out alone.
FilterPlan Converter(const CLSID& clsid, std::wstring class_name, platform::MediaType in, platform::MediaType out) {
  return {clsid, std::move(class_name), {{L"In", PINDIR_INPUT, {in}}, {L"Out", PINDIR_OUTPUT, {out}}}};
}

// Volume and balance as plain values, answering a scripted result.
class RecordingAudio final : public platform::DispatchFacet<IBasicAudio> {
 public:
  explicit RecordingAudio(IUnknown& owner) : DispatchFacet(owner) {}
  // The value is stored before the scripted answer is returned, so a filter that answers with a
  // failure still shows what reached it.
  STDMETHOD(put_Volume)(LONG v) override {
    volume = v;
    return answer;
  }
  STDMETHOD(get_Volume)(LONG* v) override {
    *v = volume;
    return answer;
  }
  STDMETHOD(put_Balance)(LONG b) override {
    balance = b;
    return answer;
  }
  STDMETHOD(get_Balance)(LONG* b) override {
    *b = balance;
    return answer;
  }
  LONG volume = 0;
  LONG balance = 0;
  // Returned by all four methods. A test changes it to tell which filter's answer the graph passes
  // on.
  HRESULT answer = S_OK;
};

// A filter built from a plan that also records what the graph does to it. It relies on BaseFilter
// for pins, names and state, and adds the optional interfaces through ExtraInterface.
class TestFilter final : public platform::BaseFilter {
 public:
  explicit TestFilter(const FilterPlan& plan) : BaseFilter(plan.clsid, plan.class_name), audio(*this) {
    for (const PinPlan& pin : plan.pins) AddPin(pin.name, pin.direction, pin.types);
    // The duration is copied into the function because the facet lives as long as the filter,
    // while the plan is only a reference and may be gone after construction.
    if (plan.duration) seeking_ = std::make_unique<sim::SourceSeekingFacet>(*this, [d = *plan.duration] { return d; });
    if (plan.window) window_ = std::make_unique<platform::filters::VideoWindowFacet>(*this);
    offers_audio_ = plan.audio;
  }

  // Lends the pin without adding a reference, so the pointer must not be used after the filter is
  // gone.
  IPin* Pin(std::wstring_view name) const { return PinNamed(name); }
  // Takes over the reference that GetSyncSource adds. The pointer starts as null, so a filter
  // without a clock gives an empty Ref.
  Ref<IReferenceClock> Clock() {
    IReferenceClock* clock = nullptr;
    GetSyncSource(&clock);
    return Ref<IReferenceClock>::Adopt(clock);
  }

  // Every state the graph told the filter to enter, in order.
  STDMETHOD(Stop)() override {
    // Noted before the base class acts, so the list shows what the filter was told and not what
    // came of it. The same holds for Pause and Run.
    transitions.push_back(State_Stopped);
    return BaseFilter::Stop();
  }
  STDMETHOD(Pause)() override {
    transitions.push_back(State_Paused);
    return BaseFilter::Pause();
  }
  STDMETHOD(Run)(REFERENCE_TIME start) override {
    transitions.push_back(State_Running);
    return BaseFilter::Run(start);
  }

  RecordingAudio audio;
  std::vector<FILTER_STATE> transitions;

 protected:
  // Each pointer is converted to the exact interface before it becomes a void pointer; the address
  // of the facet object itself need not be the same. What the plan did not ask for falls through
  // to null, as if unknown.
  void* ExtraInterface(REFIID riid) override {
    if (riid == IID_IMediaSeeking && seeking_) return static_cast<IMediaSeeking*>(seeking_.get());
    if (riid == IID_IVideoWindow && window_) return static_cast<IVideoWindow*>(window_.get());
    if (riid == IID_IBasicAudio && offers_audio_) return static_cast<IBasicAudio*>(&audio);
    return nullptr;
  }

 private:
  std::unique_ptr<sim::SourceSeekingFacet> seeking_;
  std::unique_ptr<platform::filters::VideoWindowFacet> window_;
  // The audio object exists in each TestFilter, so this flag, unlike the null checks for the other
  // two facets, decides whether it is given out.
  bool offers_audio_ = false;
};

// A clock that reports the current time source and its class. Because the time is read on each
// call, a test moves this clock by changing the manual time.
class TestClock final : public platform::ComObject<IReferenceClock, IPersist> {
 public:
  TestClock() : ComObject("test clock") {}
  STDMETHOD(GetTime)(REFERENCE_TIME* time) override {
    *time = platform::Time().Now();
    return S_OK;
  }
  // No timers are offered: a request to be advised is refused, so nothing can fire behind a test's
  // back.
  STDMETHOD(AdviseTime)(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHOD(AdvisePeriodic)(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHOD(Unadvise)(DWORD_PTR) override { return E_NOTIMPL; }
  // Gives the class registered as "Test Clock" in SetUp. That is how the journal can name the
  // clock in a SetSyncSource entry.
  STDMETHOD(GetClassID)(CLSID* clsid) override {
    *clsid = kClockClass;
    return S_OK;
  }

 private:
  void* Interface(REFIID riid) override {
    if (riid == IID_IReferenceClock) return static_cast<IReferenceClock*>(this);
    if (riid == IID_IPersist) return static_cast<IPersist*>(this);
    return nullptr;
  }
};

// Time that stands still until a test changes now. This makes positions exact, with no tolerance
// for the speed of the machine, and also allows the clock to be set back.
class ManualTime final : public platform::TimeSource {
 public:
  REFERENCE_TIME Now() override { return now; }
  REFERENCE_TIME now = 0;
};

// Turns a typed Ref into the untyped output parameter of QueryInterface and the creation
// functions. The interface asked for must match T, since the cast hides a mismatch from the
// compiler.
template <class T>
void** Out(Ref<T>& slot) {
  return reinterpret_cast<void**>(slot.Put());
}

// ConnectedTo adds a reference to the peer, which is released at once, so asking does not change
// any lifetime. A null pin must not be passed.
bool IsConnected(IPin* pin) {
  IPin* peer = nullptr;
  const HRESULT hr = pin->ConnectedTo(&peer);
  if (peer) peer->Release();
  return hr == S_OK;
}

// Fixture for a graph under a manual clock. The class registry, the graph manager's options and
// the time source are shared by the whole process, so SetUp replaces them and TearDown puts them
// back. TearDown also audits lifetimes: once the graph and the filters in held_ are released, the
// live-object count must equal the baseline.
class GraphManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Copied before Clear. With an empty registry, intelligent Connect can find no classes but
    // those registered by the test.
    saved_classes_ = platform::com::Classes();
    platform::com::Classes().Clear();
    platform::TheGraphManagerOptions() = {};
    platform::SetTimeSource(&time_);
    Register(Source());
    Register(Renderer());
    // Registered without pins because the tests use just its class name; the outsider filter
    // itself is made from a fuller plan.
    Register({kOutsiderClass, L"Test Outsider", {}});
    // The entry has a name but no way to create an object. The clock is made directly by the test,
    // and the entry serves to look up its name.
    platform::com::Classes().Register(kClockClass, {L"Test Clock", nullptr});
    // Taken before NewGraph, so the graph itself is one of the objects that must be gone in
    // TearDown.
    baseline_ = platform::LiveObjectCount();
    NewGraph();
  }

  void TearDown() override {
    // The graph goes first, while held_ still keeps the filters, and then held_ lets go of those.
    // Whatever is counted after both was kept by something else.
    graph_.Reset();
    held_.clear();
    EXPECT_EQ(platform::LiveObjectCount(), baseline_) << "objects outlived their graph";
    // time_ is a member of the fixture, so the pointer to it must be withdrawn before the fixture
    // is destroyed.
    platform::SetTimeSource(nullptr);
    platform::TheGraphManagerOptions() = {};
    platform::com::Classes() = saved_classes_;
  }

  // Replaces the graph and empties the journal, so that a test running several cases starts each
  // from nothing. Registered classes, options and the filters in held_ stay as they are.
  void NewGraph() {
    graph_.Reset();
    ASSERT_EQ(platform::CreateFilterGraph(IID_IGraphBuilder, Out(graph_)), S_OK);
    TheJournal().Clear();
  }

  // The factory holds its own copy of the plan and builds a new TestFilter per request. The
  // intermediate flag and the merit matter to intelligent Connect: the flag admits a class as a
  // link, and higher merit is tried first.
  static void Register(const FilterPlan& plan, bool intermediate = false, DWORD merit = 0) {
    platform::com::Classes().Register(plan.clsid, {plan.class_name,
                                                   [plan](REFIID riid, void** object) {
                                                     return platform::CreateComObject<TestFilter>(riid, object, plan);
                                                   },
                                                   intermediate, merit});
  }

  // A filter the test holds; not in the graph until Add.
  TestFilter* Make(const FilterPlan& plan) {
    auto* filter = new TestFilter(plan);
    // A new filter starts with one reference, which Adopt hands to held_. The returned pointer is
    // borrowed and stays valid until held_ is cleared.
    held_.push_back(Ref<IBaseFilter>::Adopt(filter));
    return filter;
  }

  TestFilter* Add(const FilterPlan& plan, const wchar_t* name) {
    TestFilter* filter = Make(plan);
    // Checks for success rather than S_OK, since a name made unique gives VFW_S_DUPLICATE_NAME,
    // which is a success too. A null name is allowed and the graph then uses the class name.
    EXPECT_TRUE(SUCCEEDED(graph_->AddFilter(filter, name)));
    return filter;
  }

  // A refused interface is recorded as a failure here, so tests that expect a refusal ask the
  // graph directly.
  template <class I>
  Ref<I> Query(REFIID iid) {
    Ref<I> slot;
    EXPECT_EQ(graph_->QueryInterface(iid, Out(slot)), S_OK);
    return slot;
  }

  // Reads the names back through DescribeGraph, in graph order, and so also shows in which order
  // filters were added by Connect.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& f : platform::DescribeGraph(graph_.Get()).filters) names.push_back(f.name);
    return names;
  }

  ManualTime time_;
  Ref<IGraphBuilder> graph_;
  std::vector<Ref<IBaseFilter>> held_;
  std::size_t baseline_ = 0;  // live objects before the graph was made

 private:
  platform::com::ClassRegistry saved_classes_;
};

// --- membership --------------------------------------------------------------------------------------

TEST_F(GraphManagerTest, AddFilterMakesNamesUniqueAndTellsTheFilterItsName) {
  // The steps build on each other in one graph: what given says depends on the names taken by the
  // rows before it.
  struct Step {
    const wchar_t* asked;
    const char* given;
    HRESULT hr;
  };
  // The third "Source" finds both "Source" and "Source 0001" taken and becomes "Source 0002". A
  // null or empty name falls back to the class name, and numbering that one still gives S_OK.
  // Asking for "Source 0001", already taken, adds a number to the whole text: "Source 0001 0001".
  const Step steps[] = {
      {L"Source", "Source", S_OK},
      {L"Source", "Source 0001", VFW_S_DUPLICATE_NAME},
      {L"Source", "Source 0002", VFW_S_DUPLICATE_NAME},
      {nullptr, "Test Source", S_OK},
      {nullptr, "Test Source 0001", S_OK},
      {L"", "Test Source 0002", S_OK},
      {L"Source 0001", "Source 0001 0001", VFW_S_DUPLICATE_NAME},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.given);
    TestFilter* filter = Make(Source());
    EXPECT_EQ(graph_->AddFilter(filter, step.asked), step.hr);
    EXPECT_EQ(platform::Narrow(filter->GraphName()), step.given);
    EXPECT_EQ(filter->Graph(), static_cast<IFilterGraph*>(graph_.Get()));
    // The journal shows the name actually given, followed by the class name, and not the name that
    // was asked for.
    EXPECT_EQ(TheJournal().Entries().back(), "AddFilter \"" + std::string(step.given) + "\" Test Source");
    Ref<IBaseFilter> found;
    ASSERT_EQ(graph_->FindFilterByName(platform::Widen(step.given).c_str(), found.Put()), S_OK);
    EXPECT_EQ(found.Get(), static_cast<IBaseFilter*>(filter));
  }
}

TEST_F(GraphManagerTest, LongNamesStayUniqueWithinTheFilterInfo) {
  // Longer than the 128 places of FILTER_INFO, so the graph has to shorten the name before it can
  // compare and number it.
  const std::wstring long_name(300, L'x');
  TestFilter* first = Add(Source(), long_name.c_str());
  TestFilter* second = Make(Source());
  EXPECT_EQ(graph_->AddFilter(second, long_name.c_str()), VFW_S_DUPLICATE_NAME);

  EXPECT_EQ(first->GraphName(), std::wstring(MAX_FILTER_NAME - 1, L'x'));
  // The number takes five characters including its space, so 122 of the original remain and the
  // total is 127 again. Appending the number before cutting would have lost it and left two equal
  // names.
  EXPECT_EQ(second->GraphName(), std::wstring(MAX_FILTER_NAME - 6, L'x') + L" 0001");
  FILTER_INFO info{};
  ASSERT_EQ(second->QueryFilterInfo(&info), S_OK);
  // QueryFilterInfo returns a counted graph. Left unreleased, it would keep the graph alive beyond
  // TearDown.
  info.pGraph->Release();
  EXPECT_EQ(std::wstring(info.achName), second->GraphName());
}

TEST_F(GraphManagerTest, AddFilterRefusesNullAndTheSameFilterTwice) {
  EXPECT_EQ(graph_->AddFilter(nullptr, L"Nothing"), E_POINTER);
  TestFilter* filter = Add(Source(), L"Once");
  // The refused second call must change nothing: the filter keeps its first name and appears once
  // in the list.
  EXPECT_TRUE(FAILED(graph_->AddFilter(filter, L"Twice")));
  EXPECT_EQ(filter->GraphName(), L"Once");
  EXPECT_EQ(Names(), std::vector<std::string>{"Once"});
}

TEST_F(GraphManagerTest, FindFilterByNameTakesTheExactNameOnly) {
  TestFilter* renderer = Add(Renderer(), L"Renderer");
  struct Lookup {
    const wchar_t* name;
    bool found;
  };
  // One exact name, then a different case, a prefix and a trailing space, none of which may match.
  const Lookup lookups[] = {{L"Renderer", true}, {L"renderer", false}, {L"Render", false}, {L"Renderer ", false}};
  for (const Lookup& lookup : lookups) {
    SCOPED_TRACE(platform::Narrow(lookup.name));
    IBaseFilter* found = renderer;  // must be overwritten either way
    const HRESULT hr = graph_->FindFilterByName(lookup.name, &found);
    if (lookup.found) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(found, static_cast<IBaseFilter*>(renderer));
      // A reference is handed out only when the filter was found; in the other branch there is
      // nothing to release.
      found->Release();
    } else {
      EXPECT_EQ(hr, VFW_E_NOT_FOUND);
      EXPECT_EQ(found, nullptr);
    }
  }
}

TEST_F(GraphManagerTest, RemoveFilterDisconnectsBothSidesOfEveryPin) {
  TestFilter* source = Add(Source(), L"Source");
  // The decoder sits in the middle of the chain, so both of its pins are connected when it is
  // removed.
  TestFilter* decoder = Add(Converter(kVideoDecoderClass, L"Video Decoder", kCompressedVideo, kPictures), L"Decoder");
  TestFilter* renderer = Add(Renderer(), L"Renderer");
  ASSERT_EQ(graph_->ConnectDirect(source->Pin(L"Video"), decoder->Pin(L"In"), nullptr), S_OK);
  ASSERT_EQ(graph_->ConnectDirect(decoder->Pin(L"Out"), renderer->Pin(L"In"), nullptr), S_OK);
  TheJournal().Clear();

  // Frees four pins in one call, including those of the neighbours that stay in the graph. A plain
  // Disconnect would leave the other end connected.
  EXPECT_EQ(graph_->RemoveFilter(decoder), S_OK);

  EXPECT_FALSE(IsConnected(source->Pin(L"Video")));
  EXPECT_FALSE(IsConnected(decoder->Pin(L"In")));
  EXPECT_FALSE(IsConnected(decoder->Pin(L"Out")));
  EXPECT_FALSE(IsConnected(renderer->Pin(L"In")));
  EXPECT_EQ(decoder->Graph(), nullptr);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Source", "Renderer"}));
  // The disconnections made on the way are not journalled; the removal is the single entry.
  EXPECT_EQ(TheJournal().Entries(), std::vector<std::string>{"RemoveFilter \"Decoder\""});
  // The filter pointer is still valid because held_ keeps the object; it is just no longer a
  // member of this graph.
  EXPECT_EQ(graph_->RemoveFilter(decoder), VFW_E_NOT_FOUND);
  EXPECT_EQ(graph_->RemoveFilter(nullptr), E_POINTER);
}

TEST_F(GraphManagerTest, EnumFiltersWalksASnapshotInGraphOrder) {
  TestFilter* a = Add(Source(), L"A");
  TestFilter* b = Add(Source(), L"B");
  TestFilter* c = Add(Renderer(), L"C");
  Ref<IEnumFilters> walker;
  ASSERT_EQ(graph_->EnumFilters(walker.Put()), S_OK);
  // The snapshot keeps what it will return, even after the graph let go of it.
  ASSERT_EQ(graph_->RemoveFilter(b), S_OK);

  IBaseFilter* got[3] = {};
  // Starts at a value no call could report, so the count checked below must have been written by
  // Next.
  ULONG fetched = 99;
  EXPECT_EQ(walker->Next(2, got, &fetched), S_OK);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(got[0], static_cast<IBaseFilter*>(a));
  // B has left the graph but is still returned, because the walker holds the list as it was when
  // EnumFilters was called.
  EXPECT_EQ(got[1], static_cast<IBaseFilter*>(b));
  got[0]->Release();
  got[1]->Release();
  // One of the two requested filters is left: it is delivered, and S_FALSE with a count of 1 tells
  // the caller to release just that one.
  EXPECT_EQ(walker->Next(2, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(got[0], static_cast<IBaseFilter*>(c));
  got[0]->Release();
  EXPECT_EQ(walker->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  // Asking for more than one without a place for the count is refused, even here at the end of the
  // list.
  EXPECT_EQ(walker->Next(2, got, nullptr), E_POINTER);

  EXPECT_EQ(walker->Reset(), S_OK);
  // After the reset this passes over A and B, so both the walker and the clone made from it stand
  // at C.
  EXPECT_EQ(walker->Skip(2), S_OK);
  Ref<IEnumFilters> clone;
  ASSERT_EQ(walker->Clone(clone.Put()), S_OK);
  // Just C is left, so skipping two stops at the end. The clone is not moved by this.
  EXPECT_EQ(walker->Skip(2), S_FALSE);
  EXPECT_EQ(walker->Next(1, got, nullptr), S_FALSE);
  // The clone stands where the original stood when it was made.
  ASSERT_EQ(clone->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0], static_cast<IBaseFilter*>(c));
  got[0]->Release();
}

// --- ConnectDirect, Connect, Disconnect -----------------------------------------------------------------

enum class End { Null, SourceVideo, SinkIn, RendererIn, BusyOut, BusyIn, OutsiderOut, OutsiderIn };

// One failing call: two pins by name, the type pattern or null for none, and both the code and the
// complete journal entry expected.
struct DirectCase {
  const char* name;
  End out;
  End in;
  const AM_MEDIA_TYPE* mt;
  HRESULT hr;
  const char* journal;
};
// Lets the test framework print the short case name instead of the raw bytes of the structure.
void PrintTo(const DirectCase& c, std::ostream* out) { *out << c.name; }

// Kept at namespace scope because a case stores just its address, which must stay valid until the
// tests run. It asks for audio and so cannot match a video source.
const AM_MEDIA_TYPE kPcmPattern = {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, TRUE, FALSE, 1, GUID_NULL, nullptr, 0, nullptr};

// Sets up a scene with one free source, two free inputs, one connected pair and one filter that is
// not in the graph. A case picks two of their pins, so its failure comes from where those pins
// stand.
class ConnectDirectTest : public GraphManagerTest, public testing::WithParamInterface<DirectCase> {
 protected:
  void SetUp() override {
    GraphManagerTest::SetUp();
    source_ = Add(Source(), L"Source");
    sink_ = Add(Renderer({kCompressedVideo}), L"Sink");
    renderer_ = Add(Renderer(), L"Renderer");
    busy_source_ = Add(Source(), L"Busy Source");
    busy_sink_ = Add(Renderer({kCompressedVideo}), L"Busy Sink");
    // Made but not added. Its pins carry kCompressedVideo and would otherwise fit, which leaves
    // membership as the reason for a refusal.
    outsider_ = Make({kOutsiderClass,
                      L"Test Outsider",
                      {{L"In", PINDIR_INPUT, {kCompressedVideo}}, {L"Out", PINDIR_OUTPUT, {kCompressedVideo}}}});
    ASSERT_EQ(graph_->ConnectDirect(busy_source_->Pin(L"Video"), busy_sink_->Pin(L"In"), nullptr), S_OK);
    // Removes the entries of the setup, so that the journal holds the call under test and nothing
    // else.
    TheJournal().Clear();
  }

  // The cases are built before any fixture exists, so they cannot hold pin pointers. They name an
  // End, and this turns it into the live pin of the current test.
  IPin* PinAt(End end) const {
    switch (end) {
      case End::Null:
        return nullptr;
      case End::SourceVideo:
        return source_->Pin(L"Video");
      case End::SinkIn:
        return sink_->Pin(L"In");
      case End::RendererIn:
        return renderer_->Pin(L"In");
      case End::BusyOut:
        return busy_source_->Pin(L"Video");
      case End::BusyIn:
        return busy_sink_->Pin(L"In");
      case End::OutsiderOut:
        return outsider_->Pin(L"Out");
      case End::OutsiderIn:
        return outsider_->Pin(L"In");
    }
    // Reached only for a value outside the enumeration; the switch covers the named ones.
    return nullptr;
  }

  TestFilter* source_ = nullptr;
  TestFilter* sink_ = nullptr;
  TestFilter* renderer_ = nullptr;
  TestFilter* busy_source_ = nullptr;
  TestFilter* busy_sink_ = nullptr;
  TestFilter* outsider_ = nullptr;
};

TEST_P(ConnectDirectTest, FailsWithoutTouchingEitherPin) {
  const DirectCase& c = GetParam();
  EXPECT_EQ(graph_->ConnectDirect(PinAt(c.out), PinAt(c.in), c.mt), c.hr);
  // Failed calls are journalled as well, with the HRESULT in hexadecimal and "null" in place of a
  // missing pin.
  EXPECT_EQ(TheJournal().Entries(), std::vector<std::string>{c.journal});
  for (End end : {End::SourceVideo, End::SinkIn, End::RendererIn, End::OutsiderOut, End::OutsiderIn})
    EXPECT_FALSE(IsConnected(PinAt(end)));
  // The busy pair is left out of the loop because it is meant to stay connected. Its peer is
  // checked instead, so a call that broke or moved the connection would be noticed.
  Ref<IPin> peer;
  ASSERT_EQ(PinAt(End::BusyOut)->ConnectedTo(peer.Put()), S_OK);
  EXPECT_EQ(peer.Get(), PinAt(End::BusyIn));
}

// Apart from the fault it is named after, a case uses pins that would do: "Reversed", for example,
// takes two free members of the graph, so the direction is left as the cause. The last argument
// turns the case name into the test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Failures, ConnectDirectTest,
    testing::Values(DirectCase{"NullOutput", End::Null, End::SinkIn, nullptr, E_POINTER,
                               "ConnectDirect null -> \"Sink\".\"In\" = 0x80004003"},
                    DirectCase{"NullInput", End::SourceVideo, End::Null, nullptr, E_POINTER,
                               "ConnectDirect \"Source\".\"Video\" -> null = 0x80004003"},
                    DirectCase{"OutputOutsideTheGraph", End::OutsiderOut, End::SinkIn, nullptr, VFW_E_NOT_IN_GRAPH,
                               "ConnectDirect \"Test Outsider\".\"Out\" -> \"Sink\".\"In\" = 0x8004025F"},
                    DirectCase{"InputOutsideTheGraph", End::SourceVideo, End::OutsiderIn, nullptr, VFW_E_NOT_IN_GRAPH,
                               "ConnectDirect \"Source\".\"Video\" -> \"Test Outsider\".\"In\" = 0x8004025F"},
                    DirectCase{"OutputConnected", End::BusyOut, End::SinkIn, nullptr, VFW_E_ALREADY_CONNECTED,
                               "ConnectDirect \"Busy Source\".\"Video\" -> \"Sink\".\"In\" = 0x80040204"},
                    DirectCase{"InputConnected", End::SourceVideo, End::BusyIn, nullptr, VFW_E_ALREADY_CONNECTED,
                               "ConnectDirect \"Source\".\"Video\" -> \"Busy Sink\".\"In\" = 0x80040204"},
                    DirectCase{"Reversed", End::SinkIn, End::SourceVideo, nullptr, VFW_E_INVALID_DIRECTION,
                               "ConnectDirect \"Sink\".\"In\" -> \"Source\".\"Video\" = 0x80040208"},
                    DirectCase{"NoCommonType", End::SourceVideo, End::RendererIn, nullptr, VFW_E_NO_ACCEPTABLE_TYPES,
                               "ConnectDirect \"Source\".\"Video\" -> \"Renderer\".\"In\" = 0x80040207"},
                    DirectCase{"TypeOutsideThePattern", End::SourceVideo, End::SinkIn, &kPcmPattern,
                               VFW_E_NO_ACCEPTABLE_TYPES,
                               "ConnectDirect \"Source\".\"Video\" -> \"Sink\".\"In\" = 0x80040207"}),
    [](const testing::TestParamInfo<DirectCase>& info) { return std::string(info.param.name); });

TEST_F(GraphManagerTest, ConnectDirectJoinsBothPinsOnTheirCommonType) {
  // The first offer, kAc3, is refused by the sink, so the connection must settle on the second.
  TestFilter* source = Add(Source({kAc3, kCompressedVideo}), L"Source");
  TestFilter* sink = Add(Renderer({kCompressedVideo}), L"Sink");
  TheJournal().Clear();
  EXPECT_EQ(graph_->ConnectDirect(source->Pin(L"Video"), sink->Pin(L"In"), nullptr), S_OK);
  Ref<IPin> peer;
  ASSERT_EQ(sink->Pin(L"In")->ConnectedTo(peer.Put()), S_OK);
  EXPECT_EQ(peer.Get(), source->Pin(L"Video"));
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(source->Pin(L"Video")->ConnectionMediaType(&mt), S_OK);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_MPEG2_VIDEO);
  EXPECT_EQ(TheJournal().Entries(),
            std::vector<std::string>{"ConnectDirect \"Source\".\"Video\" -> \"Sink\".\"In\" = S_OK"});
}

TEST_F(GraphManagerTest, DisconnectLetsGoOfOnePinOnly) {
  TestFilter* source = Add(Source(), L"Source");
  TestFilter* sink = Add(Renderer({kCompressedVideo}), L"Sink");
  ASSERT_EQ(graph_->ConnectDirect(source->Pin(L"Video"), sink->Pin(L"In"), nullptr), S_OK);
  TheJournal().Clear();

  EXPECT_EQ(graph_->Disconnect(source->Pin(L"Video")), S_OK);
  EXPECT_FALSE(IsConnected(source->Pin(L"Video")));
  // The input still counts as connected after the output has let go, and it needs a call of its
  // own.
  EXPECT_TRUE(IsConnected(sink->Pin(L"In")));
  EXPECT_EQ(graph_->Disconnect(sink->Pin(L"In")), S_OK);
  // A pin that is already free gives S_FALSE and is journalled all the same, but the null pin is
  // not. That makes three entries for four calls.
  EXPECT_EQ(graph_->Disconnect(sink->Pin(L"In")), S_FALSE);
  EXPECT_EQ(graph_->Disconnect(nullptr), E_POINTER);
  EXPECT_EQ(TheJournal().Entries(),
            (std::vector<std::string>{"Disconnect \"Source\".\"Video\"", "Disconnect \"Sink\".\"In\"",
                                      "Disconnect \"Sink\".\"In\""}));
}

TEST_F(GraphManagerTest, ConnectInsertsTheRegisteredDecoderThatFits) {
  // The audio decoder has the higher merit, so it is tried first, fails and is taken out again.
  Register(Converter(kAudioDecoderClass, L"Audio Decoder", kAc3, kPcm), true, 0x800000);
  // Turns kCompressedVideo into kPictures, which is exactly the gap between the two pins below.
  Register(Converter(kVideoDecoderClass, L"Video Decoder", kCompressedVideo, kPictures), true, 0x600000);
  TestFilter* source = Add(Source(), L"Source");
  TestFilter* renderer = Add(Renderer(), L"Renderer");
  TheJournal().Clear();

  EXPECT_EQ(graph_->Connect(source->Pin(L"Video"), renderer->Pin(L"In")), S_OK);

  const platform::GraphDescription graph = platform::DescribeGraph(graph_.Get());
  // A filter added by Connect comes after those already there and takes its class name.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Source", "Renderer", "Video Decoder"}));
  EXPECT_TRUE(graph.HasConnection("Source", "Video", "Video Decoder", "In"));
  EXPECT_TRUE(graph.HasConnection("Video Decoder", "Out", "Renderer", "In"));
  // The abandoned try with the audio decoder is absent. The steps that lasted are listed from the
  // source towards the renderer, and the entry for Connect itself comes last.
  EXPECT_EQ(TheJournal().Entries(), (std::vector<std::string>{
                                        "AddFilter \"Video Decoder\" Video Decoder",
                                        "ConnectDirect \"Source\".\"Video\" -> \"Video Decoder\".\"In\" = S_OK",
                                        "ConnectDirect \"Video Decoder\".\"Out\" -> \"Renderer\".\"In\" = S_OK",
                                        "Connect \"Source\".\"Video\" -> \"Renderer\".\"In\" = S_OK",
                                    }));
}

TEST_F(GraphManagerTest, ConnectPrefersTheDirectConnection) {
  // This decoder takes and gives kPictures, so it would also fit between the pins. Leaving it out
  // must therefore be a choice and not a lack of candidates.
  Register(Converter(kVideoDecoderClass, L"Video Decoder", kPictures, kPictures), true, 0x600000);
  TestFilter* source = Add(Source({kPictures}), L"Source");
  TestFilter* renderer = Add(Renderer(), L"Renderer");
  TheJournal().Clear();

  EXPECT_EQ(graph_->Connect(source->Pin(L"Video"), renderer->Pin(L"In")), S_OK);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Source", "Renderer"}));
  // When the pins fit directly, there is no separate ConnectDirect entry, just the one for
  // Connect.
  EXPECT_EQ(TheJournal().Entries(),
            std::vector<std::string>{"Connect \"Source\".\"Video\" -> \"Renderer\".\"In\" = S_OK"});
}

TEST_F(GraphManagerTest, ConnectChainsNoMoreFiltersThanTheDepthAllows) {
  struct Case {
    int depth;
    HRESULT hr;
    std::vector<std::string> names;
  };
  // The way from kProgramStream to kPictures takes two filters: the demux gives kCompressedVideo
  // and the decoder turns that into kPictures. Depths 0 and 1 are too short, 2 is just enough, and
  // 3 adds nothing further.
  const Case cases[] = {
      {0, VFW_E_CANNOT_CONNECT, {"Source", "Renderer"}},
      {1, VFW_E_CANNOT_CONNECT, {"Source", "Renderer"}},
      {2, S_OK, {"Source", "Renderer", "Demux", "Video Decoder"}},
      {3, S_OK, {"Source", "Renderer", "Demux", "Video Decoder"}},
  };
  Register(Converter(kDemuxClass, L"Demux", kProgramStream, kCompressedVideo), true, 0x600000);
  Register(Converter(kVideoDecoderClass, L"Video Decoder", kCompressedVideo, kPictures), true, 0x500000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    // A new graph for each depth, with an empty journal. The two registered classes remain, so the
    // depth is the one thing that differs between cases.
    NewGraph();
    platform::TheGraphManagerOptions().intelligent_connect_depth = c.depth;
    TestFilter* source = Add(Source({kProgramStream}), L"Source");
    TestFilter* renderer = Add(Renderer(), L"Renderer");

    EXPECT_EQ(graph_->Connect(source->Pin(L"Video"), renderer->Pin(L"In")), c.hr);
    EXPECT_EQ(Names(), c.names);
    // A failed search must leave both end pins free, even though at depth 1 the source could
    // already have been joined to the demux.
    EXPECT_EQ(IsConnected(source->Pin(L"Video")), c.hr == S_OK);
    EXPECT_EQ(IsConnected(renderer->Pin(L"In")), c.hr == S_OK);
    if (c.hr == S_OK) {
      const platform::GraphDescription graph = platform::DescribeGraph(graph_.Get());
      EXPECT_EQ(graph.PeerOf("Demux", "Out"), "Video Decoder.In");
      EXPECT_EQ(graph.PeerOf("Renderer", "In"), "Video Decoder.Out");
    } else {
      // Nothing of what was tried stays behind, in the graph or in the journal.
      EXPECT_EQ(TheJournal().Matching("AddFilter").size(), 2u);
      // The two AddFilter entries counted above are the test's own source and renderer. The
      // failure is reported once, at the end.
      EXPECT_EQ(TheJournal().Entries().back(), "Connect \"Source\".\"Video\" -> \"Renderer\".\"In\" = 0x80040217");
    }
  }
}

TEST_F(GraphManagerTest, ConnectChecksThePinsBeforeTryingAnything) {
  Register(Converter(kVideoDecoderClass, L"Video Decoder", kCompressedVideo, kPictures), true, 0x600000);
  TestFilter* source = Add(Source(), L"Source");
  TestFilter* renderer = Add(Renderer(), L"Renderer");
  TestFilter* busy = Add(Renderer({kCompressedVideo}), L"Busy");
  // Occupies the source's pin, so the calls below fail on the state of the pins although the
  // registered decoder would fit.
  ASSERT_EQ(graph_->ConnectDirect(source->Pin(L"Video"), busy->Pin(L"In"), nullptr), S_OK);

  EXPECT_EQ(graph_->Connect(nullptr, renderer->Pin(L"In")), E_POINTER);
  EXPECT_EQ(graph_->Connect(source->Pin(L"Video"), renderer->Pin(L"In")), VFW_E_ALREADY_CONNECTED);
  // The pins are also the wrong way round here, but the existing connection is reported first.
  EXPECT_EQ(graph_->Connect(renderer->Pin(L"In"), source->Pin(L"Video")), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Source", "Renderer", "Busy"}));
}

// A graph that is not stopped takes no new connections, and intelligent Connect tries nothing in it that
// it could not take out again.
TEST_F(GraphManagerTest, ConnectRefusesAGraphThatIsNotStopped) {
  Register(Converter(kVideoDecoderClass, L"Video Decoder", kCompressedVideo, kPictures), true, 0x600000);
  TestFilter* source = Add(Source(), L"Source");
  TestFilter* renderer = Add(Renderer(), L"Renderer");
  const Ref<IMediaControl> control = Query<IMediaControl>(IID_IMediaControl);
  // Goes from running straight to paused, without a stop in between, so both states that are not
  // stopped are covered.
  for (const auto change : {&IMediaControl::Run, &IMediaControl::Pause}) {
    ASSERT_EQ((control.Get()->*change)(), S_OK);
    TheJournal().Clear();
    EXPECT_EQ(graph_->Connect(source->Pin(L"Video"), renderer->Pin(L"In")), VFW_E_NOT_STOPPED);
    // Even in a stopped graph these two pins would not fit directly. VFW_E_NOT_STOPPED shows that
    // the state is checked before the types.
    EXPECT_EQ(graph_->ConnectDirect(source->Pin(L"Video"), renderer->Pin(L"In"), nullptr), VFW_E_NOT_STOPPED);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Source", "Renderer"}));
    EXPECT_FALSE(IsConnected(source->Pin(L"Video")));
    EXPECT_EQ(TheJournal().Entries(),
              (std::vector<std::string>{"Connect \"Source\".\"Video\" -> \"Renderer\".\"In\" = 0x80040224",
                                        "ConnectDirect \"Source\".\"Video\" -> \"Renderer\".\"In\" = 0x80040224"}));
  }
  // The same call now succeeds with the help of the decoder, which shows that the state was the
  // one thing in the way.
  ASSERT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(graph_->Connect(source->Pin(L"Video"), renderer->Pin(L"In")), S_OK);
}

// --- transport and positions ------------------------------------------------------------------------

TEST_F(GraphManagerTest, TransportMovesThePositionWithTheClockOnlyWhileRunning) {
  enum class Act { None, Run, Pause, Stop };
  // The action is taken first, then the clock moves on by then_wait, and state and position are
  // read after that.
  struct Step {
    Act act;
    REFERENCE_TIME then_wait;
    OAFilterState state;
    REFERENCE_TIME position;
  };
  // Each row continues from the one before. Three and two seconds of running give 5 s; five
  // seconds of pause add nothing; two more of running give 7 s, which Stop keeps rather than going
  // back to zero. The last run would reach 67 s but ends at 10 s.
  const Step steps[] = {
      {Act::None, 1 * kSecond, State_Stopped, 0},
      {Act::Run, 3 * kSecond, State_Running, 3 * kSecond},
      {Act::None, 2 * kSecond, State_Running, 5 * kSecond},
      {Act::Pause, 5 * kSecond, State_Paused, 5 * kSecond},
      {Act::Run, 2 * kSecond, State_Running, 7 * kSecond},
      {Act::Stop, 1 * kSecond, State_Stopped, 7 * kSecond},
      {Act::Run, 60 * kSecond, State_Running, 10 * kSecond},  // halts at the stop position
  };
  FilterPlan source = Source();
  // The source's duration becomes the default stop position of the graph, which the last step runs
  // into.
  source.duration = 10 * kSecond;
  TestFilter* filters[] = {Add(source, L"Source"), Add(Renderer({kCompressedVideo}), L"Renderer")};
  ASSERT_EQ(graph_->ConnectDirect(filters[0]->Pin(L"Video"), filters[1]->Pin(L"In"), nullptr), S_OK);
  const Ref<IMediaControl> control = Query<IMediaControl>(IID_IMediaControl);
  const Ref<IMediaSeeking> seeking = Query<IMediaSeeking>(IID_IMediaSeeking);
  TheJournal().Clear();

  std::vector<std::string> calls;
  for (const Step& step : steps) {
    // The distance from the start of the array is the index of the step, shown if one fails.
    SCOPED_TRACE(static_cast<int>(&step - steps));
    if (step.act == Act::Run) {
      calls.push_back("Run");
      EXPECT_EQ(control->Run(), S_OK);
    }
    if (step.act == Act::Pause) {
      calls.push_back("Pause");
      EXPECT_EQ(control->Pause(), S_OK);
    }
    if (step.act == Act::Stop) {
      calls.push_back("Stop");
      EXPECT_EQ(control->Stop(), S_OK);
    }
    time_.now += step.then_wait;
    OAFilterState state = -1;
    EXPECT_EQ(control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, step.state);
    // The filters must be in the same state as the graph, also after the position has reached its
    // end: the graph still counts as running there.
    for (TestFilter* filter : filters) EXPECT_EQ(filter->State(), step.state);
    LONGLONG current = -1;
    EXPECT_EQ(seeking->GetCurrentPosition(&current), S_OK);
    EXPECT_EQ(current, step.position);
  }
  // The journal has the calls made on the graph and not the pauses it passes through on the way.
  EXPECT_EQ(TheJournal().Entries(), calls);
  // Between stopped and running the filters pass through paused, both ways.
  const std::vector<FILTER_STATE> told = {State_Paused, State_Running, State_Paused,  State_Running,
                                          State_Paused, State_Stopped, State_Paused, State_Running};
  // Run from stopped gives paused and running, Pause gives paused, and Run from paused gives
  // running alone. Stop from running gives paused and stopped, and the last Run gives paused and
  // running: eight entries in order.
  for (TestFilter* filter : filters) EXPECT_EQ(filter->transitions, told);
}

TEST_F(GraphManagerTest, SeekingWhileRunningRestartsTheRunFromTheNewPosition) {
  FilterPlan source = Source();
  source.duration = 10 * kSecond;
  Add(source, L"Source");
  const Ref<IMediaControl> control = Query<IMediaControl>(IID_IMediaControl);
  const Ref<IMediaSeeking> seeking = Query<IMediaSeeking>(IID_IMediaSeeking);
  ASSERT_EQ(control->Run(), S_OK);
  time_.now += 3 * kSecond;

  // Three seconds have run when the seek to 8 s comes. One second later the position is 9 s,
  // counted from the seek; counting from the original start would give 12 s, cut to 10 s.
  LONGLONG target = 8 * kSecond;
  ASSERT_EQ(seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  time_.now += 1 * kSecond;
  LONGLONG current = 0, stop = 0;
  ASSERT_EQ(seeking->GetPositions(&current, &stop), S_OK);
  EXPECT_EQ(current, 9 * kSecond);
  EXPECT_EQ(stop, 10 * kSecond);

  // 9.5 s in whole numbers: 95 times ten million divided by ten. The run goes on from 9 s, and
  // five seconds later it is held at this new stop instead of 14 s.
  LONGLONG new_stop = 95 * kSecond / 10;
  ASSERT_EQ(seeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, &new_stop, AM_SEEKING_AbsolutePositioning), S_OK);
  time_.now += 5 * kSecond;
  ASSERT_EQ(seeking->GetPositions(&current, &stop), S_OK);
  EXPECT_EQ(current, new_stop);
  EXPECT_EQ(stop, new_stop);
}

TEST_F(GraphManagerTest, AClockSetBackNeverMakesThePositionNegative) {
  FilterPlan source = Source();
  source.duration = 10 * kSecond;
  Add(source, L"Source");
  const Ref<IMediaControl> control = Query<IMediaControl>(IID_IMediaControl);
  const Ref<IMediaSeeking> seeking = Query<IMediaSeeking>(IID_IMediaSeeking);
  // The run starts at position 2 s with the clock at 5 s. Setting the clock to 1 s makes the
  // elapsed time -4 s, so the sum would be -2 s and is raised to 0.
  time_.now = 5 * kSecond;
  LONGLONG target = 2 * kSecond;
  ASSERT_EQ(seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  time_.now = 1 * kSecond;
  LONGLONG current = -1;
  ASSERT_EQ(seeking->GetCurrentPosition(&current), S_OK);
  EXPECT_EQ(current, 0);
}

TEST_F(GraphManagerTest, SetPositionsHonoursEachPositioningFlag) {
  // A missing value is passed as a null pointer. The stop is worked out after the current
  // position: in "incremental stop" the position moves to 1 s first, and the 2 s are added to
  // that, giving 3 s. A relative stop instead starts from the old stop: 10 s less 1 s gives 9 s.
  struct Case {
    const char* name;
    std::optional<LONGLONG> current;
    DWORD current_flags;
    std::optional<LONGLONG> stop;
    DWORD stop_flags;
    HRESULT hr;
    LONGLONG want_current;
    LONGLONG want_stop;
    // Records the arguments as they were passed, before they are limited: "past the end" shows
    // 200000000 although the position ends at 10 s. Refused calls are journalled too.
    const char* journal;
  };
  constexpr DWORD kNo = AM_SEEKING_NoPositioning, kAbsolute = AM_SEEKING_AbsolutePositioning,
                  kRelative = AM_SEEKING_RelativePositioning, kIncremental = AM_SEEKING_IncrementalPositioning;
  // Each case starts at 4 s of a 10 s graph whose stop position is still the default.
  const Case cases[] = {
      {"absolute current",
       2 * kSecond,
       kAbsolute,
       {},
       kNo,
       S_OK,
       2 * kSecond,
       10 * kSecond,
       "SetPositions 20000000 1 null 0"},
      {"relative current",
       1 * kSecond,
       kRelative,
       {},
       kNo,
       S_OK,
       5 * kSecond,
       10 * kSecond,
       "SetPositions 10000000 2 null 0"},
      {"seek leaving the stop", 15'000'000, kAbsolute, 15'000'000, kNo, S_OK, 15'000'000, 10 * kSecond,
       "SetPositions 15000000 1 15000000 0"},
      {"absolute stop",
       {},
       kNo,
       8 * kSecond,
       kAbsolute,
       S_OK,
       4 * kSecond,
       8 * kSecond,
       "SetPositions null 0 80000000 1"},
      {"relative stop",
       {},
       kNo,
       -1 * kSecond,
       kRelative,
       S_OK,
       4 * kSecond,
       9 * kSecond,
       "SetPositions null 0 -10000000 2"},
      {"incremental stop", 1 * kSecond, kAbsolute, 2 * kSecond, kIncremental, S_OK, 1 * kSecond, 3 * kSecond,
       "SetPositions 10000000 1 20000000 3"},
      {"before the start", -5 * kSecond, kAbsolute, {}, kNo, S_OK, 0, 10 * kSecond, "SetPositions -50000000 1 null 0"},
      {"past the end",
       20 * kSecond,
       kAbsolute,
       {},
       kNo,
       S_OK,
       10 * kSecond,
       10 * kSecond,
       "SetPositions 200000000 1 null 0"},
      {"positioning without a value",
       {},
       kAbsolute,
       {},
       kNo,
       E_POINTER,
       4 * kSecond,
       10 * kSecond,
       "SetPositions null 1 null 0"},
      {"incremental current",
       1 * kSecond,
       kIncremental,
       {},
       kNo,
       E_INVALIDARG,
       4 * kSecond,
       10 * kSecond,
       "SetPositions 10000000 3 null 0"},
  };
  FilterPlan source = Source();
  source.duration = 10 * kSecond;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new graph per case brings the stop position back to its default, which an earlier case may
    // have changed.
    NewGraph();
    Add(source, L"Source");
    const Ref<IMediaSeeking> seeking = Query<IMediaSeeking>(IID_IMediaSeeking);
    // Starting away from zero tells relative from absolute positions: 1 s relative ends at 5 s and
    // not at 1 s.
    LONGLONG start = 4 * kSecond;
    ASSERT_EQ(seeking->SetPositions(&start, kAbsolute, nullptr, kNo), S_OK);
    TheJournal().Clear();

    // The zeros merely fill the variables for missing values; their addresses are not passed in
    // that case.
    LONGLONG current = c.current.value_or(0), stop = c.stop.value_or(0);
    EXPECT_EQ(
        seeking->SetPositions(c.current ? &current : nullptr, c.current_flags, c.stop ? &stop : nullptr, c.stop_flags),
        c.hr);
    EXPECT_EQ(TheJournal().Entries(), std::vector<std::string>{c.journal});
    LONGLONG now_current = -1, now_stop = -1;
    // Also read after the refused calls, which must leave the position at 4 s and the stop at 10
    // s.
    ASSERT_EQ(seeking->GetPositions(&now_current, &now_stop), S_OK);
    EXPECT_EQ(now_current, c.want_current);
    EXPECT_EQ(now_stop, c.want_stop);
  }
}

TEST_F(GraphManagerTest, SetPositionsCanReturnTheResultingTimes) {
  FilterPlan source = Source();
  source.duration = 10 * kSecond;
  Add(source, L"Source");
  const Ref<IMediaSeeking> seeking = Query<IMediaSeeking>(IID_IMediaSeeking);
  // Both values are also outputs. The current position is limited from 12 s to 10 s and written
  // back; the stop goes in as 1 s, is ignored because of AM_SEEKING_NoPositioning, and comes back
  // as the real stop of 10 s.
  LONGLONG current = 12 * kSecond, stop = 1 * kSecond;
  ASSERT_EQ(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, &stop,
                                  AM_SEEKING_NoPositioning | AM_SEEKING_ReturnTime),
            S_OK);
  EXPECT_EQ(current, 10 * kSecond);
  EXPECT_EQ(stop, 10 * kSecond);
}

TEST_F(GraphManagerTest, DurationIsTheLongestAFilterReports) {
  struct Case {
    std::vector<REFERENCE_TIME> durations;
    HRESULT hr;
    LONGLONG duration;
  };
  // The longest duration stands in the middle of the last row, so taking the first, the last or
  // the sum would give a wrong answer. Without a source that reports one, the result is E_NOTIMPL.
  const Case cases[] = {
      {{}, E_NOTIMPL, 0},
      {{5 * kSecond}, S_OK, 5 * kSecond},
      {{5 * kSecond, 12 * kSecond, 7 * kSecond}, S_OK, 12 * kSecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.durations.size());
    NewGraph();
    Add(Renderer(), nullptr);  // offers no seeking, so it has no say
    for (REFERENCE_TIME duration : c.durations) {
      FilterPlan source = Source();
      source.duration = duration;
      Add(source, nullptr);
    }
    const Ref<IMediaSeeking> seeking = Query<IMediaSeeking>(IID_IMediaSeeking);
    // Duration and stop start at 0, the value expected in the failing case, so the failing calls
    // must not leave anything else in them.
    LONGLONG duration = 0, current = -1, stop = 0;
    EXPECT_EQ(seeking->GetDuration(&duration), c.hr);
    EXPECT_EQ(duration, c.duration);
    // The stop position defaults to the duration, and is unknown without one.
    EXPECT_EQ(seeking->GetStopPosition(&stop), c.hr);
    EXPECT_EQ(stop, c.duration);
    // The current position is known even when no filter reports a duration.
    EXPECT_EQ(seeking->GetCurrentPosition(&current), S_OK);
    EXPECT_EQ(current, 0);
  }
}

// --- the clock, the forwarded interfaces, the optional ones ----------------------------------------------

TEST_F(GraphManagerTest, SetSyncSourceKeepsTheClockOnlyWhenItSucceeds) {
  // filters_have_it also stands for the graph itself: both either keep the clock or have none.
  struct Case {
    HRESULT answer;
    bool with_clock;
    const char* journal;
    bool filters_have_it;
  };
  const Case cases[] = {
      {S_OK, true, "SetSyncSource Test Clock = S_OK", true},
      {E_FAIL, true, "SetSyncSource Test Clock = 0x80004005", false},
      {S_OK, false, "SetSyncSource null = S_OK", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal);
    NewGraph();
    // Scripts the graph's answer. Set after NewGraph, it counts when SetSyncSource is called.
    platform::TheGraphManagerOptions().set_sync_source_result = c.answer;
    // One filter is in the graph before the clock is set and one is added after it. The first gets
    // the clock from the call and the second from AddFilter, so both ways are tested.
    TestFilter* before = Add(Source(), L"Before");
    Ref<IReferenceClock> clock;
    if (c.with_clock) {
      ASSERT_EQ(platform::CreateComObject<TestClock>(IID_IReferenceClock, Out(clock)), S_OK);
    }
    const Ref<IMediaFilter> media_filter = Query<IMediaFilter>(IID_IMediaFilter);
    TheJournal().Clear();

    EXPECT_EQ(media_filter->SetSyncSource(clock.Get()), c.answer);
    EXPECT_EQ(TheJournal().Entries(), std::vector<std::string>{c.journal});
    TestFilter* after = Add(Source(), L"After");
    // With E_FAIL the clock must not be kept anywhere, though it was passed to the graph. Setting
    // null succeeds and also leaves no clock.
    IReferenceClock* const expected = c.filters_have_it ? clock.Get() : nullptr;
    EXPECT_EQ(before->Clock().Get(), expected);
    EXPECT_EQ(after->Clock().Get(), expected);
    Ref<IReferenceClock> kept;
    ASSERT_EQ(media_filter->GetSyncSource(kept.Put()), S_OK);
    EXPECT_EQ(kept.Get(), expected);
    // A filter that leaves the graph leaves its clock behind.
    ASSERT_EQ(graph_->RemoveFilter(before), S_OK);
    // The removed filter can still be asked because held_ keeps it alive.
    EXPECT_EQ(before->Clock().Get(), nullptr);
  }
}

TEST_F(GraphManagerTest, BasicAudioReachesEveryAudioFilter) {
  // Asked for while the graph is empty. The later calls reach filters added afterwards, so the
  // interface looks for its targets at each call.
  const Ref<IBasicAudio> audio = Query<IBasicAudio>(IID_IBasicAudio);
  Add(Renderer(), L"Silent");
  EXPECT_EQ(audio->put_Volume(-301), E_NOTIMPL);

  FilterPlan speaker = Renderer({kPcm});
  speaker.audio = true;
  TestFilter* first = Add(speaker, L"First");
  TestFilter* last = Add(speaker, L"Last");
  // The two filters give different answers, so the result of the graph shows whose answer is
  // passed on.
  last->audio.answer = E_FAIL;
  EXPECT_EQ(audio->put_Volume(-301), E_FAIL);  // the last filter's answer
  // The value arrived at both filters, also at the one that answered with a failure.
  EXPECT_EQ(first->audio.volume, -301);
  EXPECT_EQ(last->audio.volume, -301);
  EXPECT_EQ(audio->put_Balance(500), E_FAIL);
  EXPECT_EQ(first->audio.balance, 500);
}

TEST_F(GraphManagerTest, VideoWindowReachesTheFirstWindowOnly) {
  const Ref<IVideoWindow> window = Query<IVideoWindow>(IID_IVideoWindow);
  Add(Renderer(), L"No Window");
  // With no window in the graph the answer is E_NOINTERFACE, unlike the E_NOTIMPL of the audio
  // interface.
  EXPECT_EQ(window->put_WindowStyle(WS_CHILD), E_NOINTERFACE);

  FilterPlan windowed = Renderer();
  windowed.window = true;
  TestFilter* first = Add(windowed, L"First");
  TestFilter* second = Add(windowed, L"Second");
  EXPECT_EQ(window->SetWindowPosition(0, 0, 640, 480), S_OK);

  // Asks the filter itself and not the graph, so the two windows can be compared. The values start
  // at -1, which shows that the zeros of the second window were really read.
  const auto size_of = [](TestFilter* filter) {
    Ref<IVideoWindow> own;
    EXPECT_EQ(filter->QueryInterface(IID_IVideoWindow, Out(own)), S_OK);
    LONG left = -1, top = -1, width = -1, height = -1;
    EXPECT_EQ(own->GetWindowPosition(&left, &top, &width, &height), S_OK);
    return std::vector<LONG>{left, top, width, height};
  };
  EXPECT_EQ(size_of(first), (std::vector<LONG>{0, 0, 640, 480}));
  // Still at its initial place and size, so the call stopped at the first window.
  EXPECT_EQ(size_of(second), (std::vector<LONG>{0, 0, 0, 0}));
}

TEST_F(GraphManagerTest, OptionalInterfacesFollowTheOptionsWhenAskedFor) {
  struct Case {
    bool graph_streams;
    bool media_filter;
  };
  // The four combinations show that neither option affects the other.
  const Case cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.graph_streams << c.media_filter);
    // The graph exists before the options change: they count when the interface is asked for.
    platform::TheGraphManagerOptions().offers_graph_streams = c.graph_streams;
    platform::TheGraphManagerOptions().offers_media_filter = c.media_filter;
    // Typed as IUnknown because the test just checks whether something was returned; Ref releases
    // it either way.
    Ref<IUnknown> streams, media_filter, control;
    EXPECT_EQ(graph_->QueryInterface(IID_IAMGraphStreams, Out(streams)), c.graph_streams ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(graph_->QueryInterface(IID_IMediaFilter, Out(media_filter)), c.media_filter ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(static_cast<bool>(streams), c.graph_streams);
    EXPECT_EQ(static_cast<bool>(media_filter), c.media_filter);
    // IMediaControl does not depend on these options and must be there in each combination.
    EXPECT_EQ(graph_->QueryInterface(IID_IMediaControl, Out(control)), S_OK);
  }
}

TEST_F(GraphManagerTest, SyncUsingStreamOffsetRecordsTheFlagAsPassed) {
  const Ref<IAMGraphStreams> streams = Query<IAMGraphStreams>(IID_IAMGraphStreams);
  // The flag is a BOOL, so -1 and 1 both mean true, but the journal keeps the number as it was
  // passed.
  for (BOOL flag : {-1, 1, 0}) {
    EXPECT_EQ(streams->SyncUsingStreamOffset(flag), S_OK);
  }
  EXPECT_EQ(TheJournal().Entries(), (std::vector<std::string>{"SyncUsingStreamOffset -1", "SyncUsingStreamOffset 1",
                                                              "SyncUsingStreamOffset 0"}));
}

TEST_F(GraphManagerTest, EveryInterfaceIsOneObject) {
  const IID interfaces[] = {IID_IFilterGraph, IID_IGraphBuilder, IID_IMediaControl, IID_IMediaSeeking,
                            IID_IMediaFilter, IID_IBasicAudio,   IID_IVideoWindow,  IID_IAMGraphStreams};
  Ref<IUnknown> identity;
  // COM identity: asking any interface of one object for IUnknown must give the same pointer. The
  // pointers of the interfaces themselves may differ, so each is asked for its IUnknown and those
  // are compared.
  ASSERT_EQ(graph_->QueryInterface(IID_IUnknown, Out(identity)), S_OK);
  for (const IID& iid : interfaces) {
    SCOPED_TRACE(platform::GuidText(iid));
    Ref<IUnknown> facet, back;
    ASSERT_EQ(graph_->QueryInterface(iid, Out(facet)), S_OK);
    ASSERT_EQ(facet->QueryInterface(IID_IUnknown, Out(back)), S_OK);
    EXPECT_EQ(back.Get(), identity.Get());
  }
}

// --- what a released graph leaves behind ----------------------------------------------------------------

TEST_F(GraphManagerTest, LeakAuditFindsTheFilterSomeoneStillHolds) {
  Register(Converter(kVideoDecoderClass, L"Video Decoder", kCompressedVideo, kPictures), true, 0x600000);
  TestFilter* source = Add(Source(), L"Source");
  TestFilter* renderer = Add(Renderer(), L"Renderer");
  ASSERT_EQ(graph_->Connect(source->Pin(L"Video"), renderer->Pin(L"In")), S_OK);
  Ref<IBaseFilter> decoder;
  ASSERT_EQ(graph_->FindFilterByName(L"Video Decoder", decoder.Put()), S_OK);
  IBaseFilter* leaked = decoder.Get();
  // Adds a reference outside any Ref. Once decoder and held_ are cleared, it is the one reference
  // of the test that is left.
  leaked->AddRef();  // nobody will release this one until the audit has seen it
  decoder.Reset();
  // From here the source and the renderer live through the graph alone. Their pointers above must
  // not be used once the graph is released.
  held_.clear();

  graph_.Reset();

  // Everything else went, connected as it was: only the decoder and its pins are left.
  const std::vector<std::string> kinds = platform::LiveObjectKinds();
  // Pins are counted as objects of their own: the decoder, its "In" and its "Out" make three.
  EXPECT_EQ(platform::LiveObjectCount(), baseline_ + 3);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "filter Video Decoder"), 1);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "FilterGraph"), 0);
  // Nobody called Disconnect, so the graph freed the pins while it was going away; otherwise the
  // decoder would still be tied to the source. The cast holds because the class registered as
  // "Video Decoder" creates a TestFilter.
  EXPECT_FALSE(IsConnected(static_cast<platform::BaseFilter*>(leaked)->PinNamed(L"In")));
  leaked->Release();
  EXPECT_EQ(platform::LiveObjectCount(), baseline_);
}

TEST_F(GraphManagerTest, DescribeGraphReadsOurGraphThroughAnyInterfaceOnly) {
  TestFilter* source = Add(Source(), L"Source");
  // Without a name the filter is listed under its class name, so both parts of its line in the
  // text are the same.
  TestFilter* sink = Add(Renderer({kCompressedVideo}), nullptr);
  Add(Renderer(), L"Idle");
  ASSERT_EQ(graph_->ConnectDirect(source->Pin(L"Video"), sink->Pin(L"In"), nullptr), S_OK);

  // The description starts from an interface other than the one the graph was created with, so it
  // must find the filters by itself from there.
  const Ref<IMediaControl> control = Query<IMediaControl>(IID_IMediaControl);
  const platform::GraphDescription graph = platform::DescribeGraph(control.Get());
  // The text lists the filters in graph order, name first and class second, and then the
  // connections from output to input. The idle renderer has a line but no connection.
  EXPECT_EQ(graph.Text(),
            "\"Source\" Test Source\n"
            "\"Test Renderer\" Test Renderer\n"
            "\"Idle\" Test Renderer\n"
            "\"Source\".\"Video\" -> \"Test Renderer\".\"In\"\n");
  EXPECT_EQ(graph.CountClass(kRendererClass), 2);
  EXPECT_EQ(graph.PeerOf("Test Renderer", "In"), "Source.Video");
  // An unconnected pin gives an empty text, while a connected one gives its peer as filter and pin
  // joined by a dot.
  EXPECT_EQ(graph.PeerOf("Idle", "In"), "");
  // A filter is not a graph, and null is nothing at all; both give an empty description instead of
  // a failure.
  EXPECT_TRUE(platform::DescribeGraph(source).filters.empty());
  EXPECT_TRUE(platform::DescribeGraph(nullptr).filters.empty());
}

}  // namespace
