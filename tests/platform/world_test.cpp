// The simulated world's classes: installing and scripting them, what scripted filters journal, and the
// default world's filters joining into the recipes' graphs through the real graph manager.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine/device_interfaces.h"
#include "graph/catalogue.h"
#include "platform/com/journal.h"
#include "platform/com/live_objects.h"
#include "platform/com/runtime.h"
#include "platform/com/step_faults.h"
#include "platform/graph/com_object.h"
#include "platform/graph/describe.h"
#include "platform/sim/classes.h"
#include "platform/sim/world.h"

namespace {

namespace classes = sim::classes;
using platform::Ref;
using platform::TheJournal;

template <class I>
Ref<I> As(IUnknown* object, REFIID iid) {
  Ref<I> result;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(result.Put()));
  return result;
}

// Shared ground for the tests: a reset world, COM initialised, and helpers that create filters,
// graphs and pins through the same COM calls an application would make. The helpers report trouble
// with EXPECT, since ASSERT can't be used in a function that returns a value, and then hand back
// whatever they got. That may be an empty Ref.
class WorldTest : public testing::Test {
 protected:
  void SetUp() override {
    world_ = &sim::ResetWorld();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // Counted last, after the reset and CoInitialize, so that whatever those two keep alive is on
    // both sides of the later comparison and only the test's own objects can make a difference.
    baseline_ = platform::LiveObjectCount();
  }
  // GoogleTest runs this even when an ASSERT ended the test body early, so the CoInitialize in
  // SetUp stays paired.
  void TearDown() override { CoUninitialize(); }

  sim::World& World() { return *world_; }

  // Returns the raw HRESULT and expects nothing, so that tests of failing creation can use it.
  // Make is the variant for filters that must come into being.
  static HRESULT Create(const CLSID& clsid, Ref<IBaseFilter>& filter) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            reinterpret_cast<void**>(filter.Put()));
  }
  static Ref<IBaseFilter> Make(const CLSID& clsid) {
    Ref<IBaseFilter> filter;
    EXPECT_EQ(Create(clsid, filter), S_OK);
    return filter;
  }
  static Ref<IGraphBuilder> NewGraph() {
    Ref<IGraphBuilder> graph;
    EXPECT_EQ(CoCreateInstance(classes::FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(graph.Put())),
              S_OK);
    return graph;
  }
  static Ref<IBaseFilter> Add(IGraphBuilder* graph, const CLSID& clsid, const wchar_t* name) {
    Ref<IBaseFilter> filter = Make(clsid);
    // An empty Ref means Make has already recorded a failure; the check keeps a null filter out of
    // AddFilter.
    if (filter) {
      // SUCCEEDED rather than S_OK, because AddFilter also has success codes other than S_OK, such
      // as the one for a name it had to change to avoid a duplicate. The graph holds its own
      // reference to the filter, so callers may drop the returned Ref and the filter stays in the
      // graph.
      EXPECT_TRUE(SUCCEEDED(graph->AddFilter(filter.Get(), name)));
    }
    return filter;
  }
  // Looks a pin up by the identifier FindPin matches. A null filter gives an empty pin without a
  // new failure, because the helper that made the filter has already reported it; a missing pin is
  // reported here with its name.
  static Ref<IPin> PinOf(IBaseFilter* filter, const wchar_t* name) {
    Ref<IPin> pin;
    if (filter) {
      EXPECT_EQ(filter->FindPin(name, pin.Put()), S_OK) << platform::Narrow(name);
    }
    return pin;
  }

  // Live objects at the start of the test. Tests that check for leaks compare against this and not
  // against zero.
  std::size_t baseline_ = 0;

 private:
  sim::World* world_ = nullptr;
};

// --- installing and scripting classes --------------------------------------------------------------

TEST_F(WorldTest, CreationAnswersWhatTheWorldScripts) {
  struct Case {
    const char* name;
    // Applied to a freshly reset world before the filter is created, since creation is what reads
    // the script.
    std::function<void(sim::World&)> change;
    HRESULT expected;
  };
  const Case cases[] = {
      {"default", [](sim::World&) {}, S_OK},
      {"failed creation", [](sim::World& w) { w.FailCreation(classes::RealVideoDecoder, E_OUTOFMEMORY); }, E_OUTOFMEMORY},
      {"failed with the default code", [](sim::World& w) { w.FailCreation(classes::RealVideoDecoder); }, E_FAIL},
      {"removed", [](sim::World& w) { w.Remove(classes::RealVideoDecoder); }, REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting for each case keeps one script from reaching the next: without it, the failure set
    // by the second case would still be in force for the later ones.
    c.change(sim::ResetWorld());
    Ref<IBaseFilter> filter;
    EXPECT_EQ(Create(classes::RealVideoDecoder, filter), c.expected);
    // The out pointer has to agree with the result: a filter on S_OK, and an empty Ref for each of
    // the failures.
    EXPECT_EQ(static_cast<bool>(filter), c.expected == S_OK);
  }
}

TEST_F(WorldTest, ResetBringsBackTheDefaultCatalogueWithoutTheCard) {
  // Four different kinds of change are made first: a class removed, a class added, a creation
  // result scripted and the duration altered. Each has its own check after the reset, so a reset
  // that forgot one of them would show.
  World().Remove(classes::InfTee);
  World().InstallCard();
  World().FailCreation(classes::DSoundRender);
  World().SetMediaDuration(5);
  sim::World& world = sim::ResetWorld();
  // CardFilter is left out on purpose. The default catalogue doesn't hold it, and tests that need
  // it call InstallCard first.
  const CLSID installed[] = {
      classes::FilterGraph,         classes::SystemClock,         classes::DSoundRender,
      classes::VideoMixingRenderer9, classes::VideoMixingRenderer, classes::VideoRenderer,
      classes::InfTee,              classes::MPEG1Splitter,       classes::WAVEParser,
      classes::WMAsfReader,         classes::DMOWrapperFilter,    classes::PrimaryFileSource,
      classes::SecondaryFileSource, classes::MatroskaSource,      classes::MainConceptDemux,
      classes::CardSplitter,        classes::ElecardVideoDecoder, classes::FallbackVideoDecoder1,
      classes::FallbackVideoDecoder2, classes::FallbackTee,       classes::StreamSwitcher,
      classes::ChannelSelector,     classes::AudioDecoderFilter,  classes::MatroskaAudioDecoder,
      classes::PcmSwapper,          classes::DivxSplitter,        classes::DivxVideoDecoder,
      classes::RealMediaSplitter,   classes::RealVideoDecoder,    classes::RealAudioDecoder,
  };
  for (const CLSID& clsid : installed) EXPECT_TRUE(world.IsInstalled(clsid)) << platform::GuidText(clsid);
  EXPECT_FALSE(world.IsInstalled(classes::CardFilter));
  // IsInstalled wouldn't notice a leftover scripted failure, since a class scripted to fail is
  // still installed. The creation result is therefore checked by itself.
  EXPECT_EQ(world.Filter(classes::DSoundRender).creation_result, S_OK);
  // Durations are in DirectShow's units of 100 nanoseconds, 10,000,000 to the second, so the
  // default is 10 seconds and the 5 set above was half a microsecond.
  EXPECT_EQ(world.MediaDuration(), 10 * 10'000'000LL);
  EXPECT_TRUE(TheJournal().Entries().empty());
}

TEST_F(WorldTest, TheSpecOfAClassNobodyInstalledIsNotHandedOut) {
  EXPECT_THROW(World().Filter(classes::CardFilter), std::out_of_range);
  // FilterGraph is in the default catalogue, yet it has no filter spec to hand out. Being
  // installed is therefore not enough for Filter to succeed; the class must have been installed as
  // a filter.
  EXPECT_THROW(World().Filter(classes::FilterGraph), std::out_of_range);
  World().InstallCard();
  EXPECT_NO_THROW(World().Filter(classes::CardFilter));
}

TEST_F(WorldTest, AnInstalledClassIsReplacedAndEditsReachOnlyLaterFilters) {
  // The replacement shares no pin name with the default decoder, whose input is called In. That
  // lets the last check tell a replacement from a merge.
  sim::FilterSpec other;
  other.class_name = L"Other";
  other.pins = {sim::InputPin(L"Only", {})};
  World().Install(classes::RealVideoDecoder, other);
  const Ref<IBaseFilter> before = Make(classes::RealVideoDecoder);
  // Edits the installed spec in place between two creations. The first filter keeps the pins it
  // was created with and answers VFW_E_NOT_FOUND for Later, while the second has both Only and
  // Later. Tests must therefore script a class before they create its filters.
  World().Filter(classes::RealVideoDecoder).pins.push_back(sim::OutputPin(L"Later", {}));
  const Ref<IBaseFilter> after = Make(classes::RealVideoDecoder);
  Ref<IPin> pin;
  EXPECT_EQ(before->FindPin(L"Later", pin.Put()), VFW_E_NOT_FOUND);
  EXPECT_EQ(after->FindPin(L"Later", pin.Put()), S_OK);
  EXPECT_EQ(after->FindPin(L"In", pin.Put()), VFW_E_NOT_FOUND);
}

// --- what scripted filters journal -----------------------------------------------------------------

TEST_F(WorldTest, LoadAnswersTheScriptedResultAndJournalsThePath) {
  struct Case {
    const char* name;
    HRESULT load;
    const wchar_t* graph_name;  // nullptr: not in a graph
    std::wstring path;
    // The expected journal line begins with the name the filter has in its graph, or with its
    // class name when it is in none. The result is written as S_OK or as the hexadecimal code, so
    // E_FAIL appears as 0x80004005.
    std::string entry;
  };
  // In the last row the byte E9 stands before a plain letter t, which is not valid UTF-8. The path
  // must still pass through Widen, Load and the journal and come out as the same bytes. The
  // escapes end where they should only because t and the full stop are not hexadecimal digits; a
  // letter from a to f there would be read as part of the escape.
  const Case cases[] = {
      {"in a graph", S_OK, L"MPG_Source_0", L"/media/a.vob", "\"MPG_Source_0\".Load(\"/media/a.vob\") = S_OK"},
      {"outside a graph", S_OK, nullptr, L"/media/a.vob", "\"PrimaryFileSource\".Load(\"/media/a.vob\") = S_OK"},
      {"failing", E_FAIL, L"MPG_Source_0", L"/m/b.mpg", "\"MPG_Source_0\".Load(\"/m/b.mpg\") = 0x80004005"},
      {"bytes that are not text", S_OK, nullptr, platform::Widen("/m/\xE9t\xE9.vob"),
       "\"PrimaryFileSource\".Load(\"/m/\xE9t\xE9.vob\") = S_OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is scripted before the source is made, because a filter that already exists
    // doesn't see later edits to its spec.
    sim::ResetWorld().Filter(classes::PrimaryFileSource).file_source_load = c.load;
    const Ref<IGraphBuilder> graph = NewGraph();
    const Ref<IBaseFilter> source = c.graph_name ? Add(graph.Get(), classes::PrimaryFileSource, c.graph_name)
                                                 : Make(classes::PrimaryFileSource);
    const Ref<IFileSourceFilter> file = As<IFileSourceFilter>(source.Get(), IID_IFileSourceFilter);
    // ASSERT and not EXPECT: the calls below go through this pointer.
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Load(c.path.c_str(), nullptr), c.load);
    EXPECT_TRUE(TheJournal().Contains(c.entry)) << testing::PrintToString(TheJournal().Entries());
    // Starts as null so that the check below can tell whether GetCurFile handed out a string.
    // After a failed Load there is no current file and E_FAIL is expected.
    LPOLESTR current = nullptr;
    EXPECT_EQ(file->GetCurFile(&current, nullptr), c.load == S_OK ? S_OK : E_FAIL);
    if (current) {
      EXPECT_EQ(std::wstring(current), c.path);
    }
    // The string from GetCurFile belongs to the caller and comes from the COM task allocator.
    // Freeing null does nothing, so the failing case needs no branch of its own.
    CoTaskMemFree(current);
  }
}

TEST_F(WorldTest, OptionalInterfacesAreOfferedOnlyWhenScripted) {
  // The load result and the stream count are optional values, and clearing them withdraws the
  // interface altogether; that differs from scripting a failing result, where the interface is
  // still offered and its method fails. The other two interfaces are switched by plain flags.
  World().Filter(classes::PrimaryFileSource).file_source_load.reset();
  World().Filter(classes::CardSplitter).stream_select_count.reset();
  World().Filter(classes::ChannelSelector).channel_mode = false;
  World().Filter(classes::PrimaryFileSource).reports_duration = false;
  // The temporary Ref from Make lives until the end of the full expression, so the pointer from
  // Get stays valid while As queries it.
  EXPECT_FALSE(As<IFileSourceFilter>(Make(classes::PrimaryFileSource).Get(), IID_IFileSourceFilter));
  EXPECT_FALSE(As<IMediaSeeking>(Make(classes::PrimaryFileSource).Get(), IID_IMediaSeeking));
  EXPECT_FALSE(As<IAMStreamSelect>(Make(classes::CardSplitter).Get(), IID_IAMStreamSelect));
  EXPECT_FALSE(As<vod::IChannelMode>(Make(classes::ChannelSelector).Get(), vod::iid::ChannelMode));
  // A filter without them still answers for itself.
  EXPECT_TRUE(As<IBaseFilter>(Make(classes::ChannelSelector).Get(), IID_IBaseFilter));
}

TEST_F(WorldTest, StreamSelectCountsAndJournalsEveryEnable) {
  // Three streams make the valid indexes 0 to 2, so below, 2 is the last good one, 3 is just past
  // the end and -1 lies before the start.
  World().Filter(classes::StreamSwitcher).stream_select_count = 3;
  const Ref<IGraphBuilder> graph = NewGraph();
  const Ref<IBaseFilter> switcher = Add(graph.Get(), classes::StreamSwitcher, L"Track Switcher");
  const Ref<IAMStreamSelect> select = As<IAMStreamSelect>(switcher.Get(), IID_IAMStreamSelect);
  ASSERT_TRUE(select);
  DWORD count = 0;
  ASSERT_EQ(select->Count(&count), S_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(select->Enable(2, AMSTREAMSELECTENABLE_ENABLE), S_OK);
  EXPECT_EQ(select->Enable(3, AMSTREAMSELECTENABLE_ENABLE), E_INVALIDARG);
  EXPECT_EQ(select->Enable(-1, AMSTREAMSELECTENABLE_ENABLE), E_INVALIDARG);
  // Refused calls are journalled as well as the accepted one, with the index as given, so the
  // journal shows what was asked for and not only what took effect. The second number is the
  // enable flag, whose value is 1.
  EXPECT_EQ(TheJournal().Matching("\"Track Switcher\".Enable"),
            (std::vector<std::string>{"\"Track Switcher\".Enable(2, 1)", "\"Track Switcher\".Enable(3, 1)",
                                      "\"Track Switcher\".Enable(-1, 1)"}));
  DWORD flags = 0;
  // Stream 2 is still the selected one, which shows that the two refused calls after it left the
  // selection alone. Info accepts null for the outputs the caller doesn't want.
  EXPECT_EQ(select->Info(2, nullptr, &flags, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(flags, 1u);
  EXPECT_EQ(select->Info(0, nullptr, &flags, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(flags, 0u);
  // An index past the end gives S_FALSE here, where Enable gives E_INVALIDARG. S_FALSE passes a
  // SUCCEEDED test, so code that walks the streams has to compare with S_OK.
  EXPECT_EQ(select->Info(3, nullptr, &flags, nullptr, nullptr, nullptr, nullptr, nullptr), S_FALSE);
}

// Calls vtable slot `slot` of the object's `iid` interface with one argument, as a caller compiled against
// the device's own declaration would, so the test depends on no declaration of ours.
template <class Arg>
HRESULT CallSlot(IUnknown* object, REFIID iid, std::size_t slot, Arg arg) {
  void* iface = nullptr;
  // A null object, a refused query and a query that succeeds without giving a pointer all end as
  // E_NOINTERFACE, before any slot is read.
  if (!object || object->QueryInterface(iid, &iface) != S_OK || !iface) return E_NOINTERFACE;
  using Method = HRESULT (*)(void*, Arg);
  // A COM interface pointer points at an object whose first word is the address of its method
  // table, hence the two levels of pointer. The slot isn't checked against the table's length; the
  // caller must name one that exists.
  void* const* vtable = *static_cast<void* const* const*>(iface);
  // The object is passed explicitly as the first argument, in the place of this. Arg is deduced
  // from the call, so it must have exactly the type the real method takes: the rows below write
  // LONG{2} and not a bare 2 to fix that type.
  const HRESULT hr = reinterpret_cast<Method>(vtable[slot])(iface, arg);
  // Gives back the reference QueryInterface added. The cast is valid because every COM interface
  // begins with the methods of IUnknown. The result was saved first, since the object may be
  // destroyed here.
  static_cast<IUnknown*>(iface)->Release();
  return hr;
}

// The simulated card and channel selector answer at the devices' slots: the methods are counted after
// IUnknown's three, so the fourth is slot 6. A slot out of place shows as the wrong journal entry.
TEST_F(WorldTest, DeviceInterfacesAnswerAtTheDevicesSlots) {
  // Has to come before the card is created, because the default world doesn't contain its class.
  World().InstallCard();
  const Ref<IBaseFilter> card = Make(classes::CardFilter);
  const Ref<IBaseFilter> selector = Make(classes::ChannelSelector);
  // The channel mode is passed by address, unlike the card's values. The journal shows the 1
  // stored here, which proves the pointer was followed.
  LONG mode = 1;
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT hr;
    std::string entry;
  };
  // Method n sits at slot n + 2: brightness is first and at 3, contrast is fifth and at 7. Each
  // row passes a value of its own, so an entry confirms both the method and its argument. The two
  // reserved methods journal the call although they answer E_NOTIMPL; their numbers follow the
  // same count, with slot 4 as the second method and slot 8 as the sixth.
  const Case cases[] = {
      {"audio mode, fourth method", [&] { return CallSlot(card.Get(), vod::iid::CardAudioMode, 6, LONG{2}); }, S_OK,
       "\"CardFilter\".SetAudioMode(2)"},
      {"brightness, first method", [&] { return CallSlot(card.Get(), vod::iid::CardPicture, 3, LONG{40}); }, S_OK,
       "\"CardFilter\".SetBrightness(40)"},
      {"saturation, third method", [&] { return CallSlot(card.Get(), vod::iid::CardPicture, 5, LONG{-5}); }, S_OK,
       "\"CardFilter\".SetSaturation(-5)"},
      {"contrast, fifth method", [&] { return CallSlot(card.Get(), vod::iid::CardPicture, 7, LONG{77}); }, S_OK,
       "\"CardFilter\".SetContrast(77)"},
      {"channel mode, fifth method", [&] { return CallSlot(selector.Get(), vod::iid::ChannelMode, 7, &mode); }, S_OK,
       "\"ChannelSelector\".SetChannelMode(1)"},
      {"a slot the engine never calls", [&] { return CallSlot(card.Get(), vod::iid::CardPicture, 4, LONG{9}); },
       E_NOTIMPL, "\"CardFilter\".CardPictureReserved2(9)"},
      {"the last slot the engine declares", [&] { return CallSlot(card.Get(), vod::iid::CardPicture, 8, LONG{3}); },
       E_NOTIMPL, "\"CardFilter\".CardPictureReserved6(3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole journal is compared with a single entry below, so anything left by creating the
    // filters or by the row before has to go first.
    TheJournal().Clear();
    EXPECT_EQ(c.call(), c.hr);
    EXPECT_EQ(TheJournal().Entries(), std::vector<std::string>{c.entry});
  }
}

TEST_F(WorldTest, SourcesReportTheWorldsMediaDurationToTheGraph) {
  World().SetMediaDuration(25 * 10'000'000LL);
  const Ref<IGraphBuilder> graph = NewGraph();
  // The source is the only filter in the graph, so the duration the graph manager reports can only
  // have come from it.
  Add(graph.Get(), classes::MatroskaSource, L"MPG_Source_0");
  const Ref<IMediaSeeking> seeking = As<IMediaSeeking>(graph.Get(), IID_IMediaSeeking);
  LONGLONG duration = 0;
  ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, 25 * 10'000'000LL);
  // The source says so: it can report its duration and stop position, and nothing it cannot do.
  const Ref<IBaseFilter> source = Make(classes::MatroskaSource);
  const Ref<IMediaSeeking> own = As<IMediaSeeking>(source.Get(), IID_IMediaSeeking);
  ASSERT_TRUE(own);
  constexpr DWORD kCanGetStopPos = 0x10, kCanGetDuration = 0x20, kCanPlayBackwards = 0x40, kReserved = 0x100;
  DWORD caps = 0;
  ASSERT_EQ(own->GetCapabilities(&caps), S_OK);
  // Masking before comparing tests just the named bits, so a source may offer further capabilities
  // without breaking this check.
  EXPECT_EQ(caps & (kCanGetStopPos | kCanGetDuration), kCanGetStopPos | kCanGetDuration);
  EXPECT_EQ(caps & (kCanPlayBackwards | kReserved), 0u);
  // CheckCapabilities takes the wanted bits in and writes its answer to the same variable, so it
  // needs a variable and not the constant. S_OK means that all the bits asked for are present; a
  // partial match would give S_FALSE.
  DWORD asked = kCanGetDuration;
  EXPECT_EQ(own->CheckCapabilities(&asked), S_OK);
}

// --- the default world in the recipes' graphs ------------------------------------------------------

TEST_F(WorldTest, DefaultWorldBuildsAPlainChainAndReleasesItWhole) {
  {
    // The inner block ends the life of every Ref before the count after it is taken. The graph is
    // declared first and so released last, which means the filters are by then held only by the
    // graph and by their connections. A reference cycle between joined pins would show up as
    // objects left over.
    const Ref<IGraphBuilder> graph = NewGraph();
    const Ref<IBaseFilter> source = Add(graph.Get(), classes::PrimaryFileSource, L"MPG_Source_0");
    As<IFileSourceFilter>(source.Get(), IID_IFileSourceFilter)->Load(L"/media/a.vob", nullptr);
    const Ref<IBaseFilter> demux = Add(graph.Get(), classes::MainConceptDemux, L"MainConcept_Demultiplexer");
    const Ref<IBaseFilter> decoder = Add(graph.Get(), classes::ElecardVideoDecoder, L"Elecard_Video_Decoder");
    const Ref<IBaseFilter> renderer = Add(graph.Get(), classes::VideoMixingRenderer9, L"First Video Window");
    const Ref<IBaseFilter> sound = Add(graph.Get(), classes::DSoundRender, L"Default_DirectSound_Device");
    // ConnectDirect joins exactly these two pins or fails, while Connect may put other filters
    // between them. Direct calls are used where the pins must fit each other as they are.
    EXPECT_EQ(graph->ConnectDirect(PinOf(source.Get(), L"Output").Get(), PinOf(demux.Get(), L"Input").Get(), nullptr),
              S_OK);
    EXPECT_EQ(graph->ConnectDirect(PinOf(demux.Get(), L"Video").Get(), PinOf(decoder.Get(), L"In").Get(), nullptr),
              S_OK);
    EXPECT_EQ(graph->Connect(PinOf(decoder.Get(), L"Out").Get(), PinOf(renderer.Get(), L"VMR Input0").Get()), S_OK);
    // The compressed audio reaches the renderer through a decoder intelligent Connect inserts.
    EXPECT_EQ(graph->Connect(PinOf(demux.Get(), L"Audio").Get(),
                             PinOf(sound.Get(), L"Audio Input pin (rendered)").Get()),
              S_OK);
    const platform::GraphDescription described = platform::DescribeGraph(graph.Get());
    EXPECT_TRUE(described.HasConnection("MPG_Source_0", "Output", "MainConcept_Demultiplexer", "Input"));
    EXPECT_TRUE(described.HasConnection("MainConcept_Demultiplexer", "Video", "Elecard_Video_Decoder", "In"));
    EXPECT_TRUE(described.HasConnection("Elecard_Video_Decoder", "Out", "First Video Window", "VMR Input0"));
    EXPECT_EQ(described.CountClass(classes::IntermediateAudioDecoder), 1);
    // Guards the leak check after the block: if the count never moved, the comparison with the
    // baseline would pass without proving anything.
    EXPECT_GT(platform::LiveObjectCount(), baseline_);
  }
  EXPECT_EQ(platform::LiveObjectCount(), baseline_) << testing::PrintToString(platform::LiveObjectKinds());
}

// Every link the recipes make between two of the default world's filters. Intelligent links name the
// intermediate decoder they need, if any.
struct Link {
  const char* name;
  CLSID from;
  const wchar_t* from_pin;
  CLSID to;
  const wchar_t* to_pin;
  // True joins the pins with Connect, false with ConnectDirect.
  bool intelligent;
  // Empty means that no filter may be added. For an intelligent link this is a real check, because
  // Connect was free to insert one.
  std::optional<CLSID> inserted;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the parameter in its
// messages. Without it a Link would be shown as raw bytes.
void PrintTo(const Link& link, std::ostream* out) { *out << link.name; }

// The same demux audio pin shows both outcomes of an intelligent link. Into the audio decoder it
// joins as it is, giving two filters; into the switcher or the swapper it needs the intermediate
// decoder, giving three. Row names become test names, so they must stay different even after each
// space and punctuation mark has turned into an underscore.
const Link kRecipeLinks[] = {
    {"source to demux", classes::PrimaryFileSource, L"Output", classes::MainConceptDemux, L"Input", false, {}},
    {"source to card splitter", classes::PrimaryFileSource, L"Output", classes::CardSplitter, L"Input", false, {}},
    {"source to MPEG-1 splitter", classes::PrimaryFileSource, L"Output", classes::MPEG1Splitter, L"Input", false, {}},
    {"source to DivX splitter", classes::PrimaryFileSource, L"Output", classes::DivxSplitter, L"Input", false, {}},
    {"source to RealMedia splitter", classes::PrimaryFileSource, L"Output", classes::RealMediaSplitter, L"Input",
     false, {}},
    {"second source to demux", classes::SecondaryFileSource, L"Output", classes::MainConceptDemux, L"Input", false,
     {}},
    {"second source to WAVE parser", classes::SecondaryFileSource, L"Output", classes::WAVEParser, L"input pin",
     false, {}},
    {"demux video to decoder", classes::MainConceptDemux, L"Video", classes::ElecardVideoDecoder, L"In", false, {}},
    {"demux audio to audio decoder", classes::MainConceptDemux, L"Audio", classes::AudioDecoderFilter, L"In", true,
     {}},
    {"demux audio to switcher", classes::MainConceptDemux, L"Audio", classes::StreamSwitcher, L"Input 1", true,
     classes::IntermediateAudioDecoder},
    {"demux audio to swapper", classes::MainConceptDemux, L"Audio", classes::PcmSwapper, L"Input", true,
     classes::IntermediateAudioDecoder},
    {"switcher to swapper", classes::StreamSwitcher, L"Out", classes::PcmSwapper, L"Input", true, {}},
    {"switcher to sound", classes::StreamSwitcher, L"Out", classes::DSoundRender, L"Audio Input pin (rendered)", true,
     {}},
    {"audio decoder to selector", classes::AudioDecoderFilter, L"Out", classes::ChannelSelector, L"In", true, {}},
    {"selector to sound", classes::ChannelSelector, L"Out", classes::DSoundRender, L"Audio Input pin (rendered)",
     true, {}},
    {"decoder to VMR 9", classes::ElecardVideoDecoder, L"Out", classes::VideoMixingRenderer9, L"VMR Input0", true, {}},
    {"decoder to VMR 7", classes::FallbackVideoDecoder1, L"Out", classes::VideoMixingRenderer, L"VMR Input0", true,
     {}},
    {"decoder to Video Renderer", classes::FallbackVideoDecoder2, L"Out", classes::VideoRenderer, L"In", true, {}},
    {"card splitter audio to card", classes::CardSplitter, L"Audio", classes::CardFilter, L"Audio In", false, {}},
    {"card splitter video to card", classes::CardSplitter, L"Video", classes::CardFilter, L"Video In", false, {}},
    {"card splitter video to fallback tee", classes::CardSplitter, L"Video", classes::FallbackTee, L"Input", false,
     {}},
    {"fallback tee to card", classes::FallbackTee, L"Output1", classes::CardFilter, L"Video In", false, {}},
    {"fallback tee to decoder", classes::FallbackTee, L"Output2", classes::ElecardVideoDecoder, L"In", false, {}},
    {"MPEG-1 audio to decoder", classes::MPEG1Splitter, L"Audio", classes::AudioDecoderFilter, L"In", false, {}},
    {"MPEG-1 audio straight to card", classes::MPEG1Splitter, L"Audio", classes::CardFilter, L"Audio In", false, {}},
    {"decoder to swapper", classes::AudioDecoderFilter, L"Out", classes::PcmSwapper, L"Input", false, {}},
    {"swapper to card", classes::PcmSwapper, L"Output", classes::CardFilter, L"Audio In", false, {}},
    {"WAVE parser to swapper", classes::WAVEParser, L"output", classes::PcmSwapper, L"Input", true, {}},
    {"WAVE parser to sound", classes::WAVEParser, L"output", classes::DSoundRender, L"Audio Input pin (rendered)",
     true, {}},
    {"DivX video to card", classes::DivxSplitter, L"Video 0", classes::CardFilter, L"Video In", false, {}},
    {"DivX video to decoder", classes::DivxSplitter, L"Video 0", classes::DivxVideoDecoder, L"In", false, {}},
    {"DivX audio to decoder", classes::DivxSplitter, L"Audio 1", classes::AudioDecoderFilter, L"In", true, {}},
    {"DivX decoder to VMR 9", classes::DivxVideoDecoder, L"Out", classes::VideoMixingRenderer9, L"VMR Input0", true,
     {}},
    {"Real video to decoder", classes::RealMediaSplitter, L"Output 01 (Video Stream)", classes::RealVideoDecoder,
     L"In", false, {}},
    {"Real audio to decoder", classes::RealMediaSplitter, L"Output 00 (Audio Stream)", classes::RealAudioDecoder,
     L"In", true, {}},
    {"Real audio decoder to selector", classes::RealAudioDecoder, L"Out", classes::ChannelSelector, L"In", true, {}},
    {"Matroska video to Real decoder", classes::MatroskaSource, L"Video 1", classes::RealVideoDecoder, L"In", false,
     {}},
    {"Matroska video to DivX decoder", classes::MatroskaSource, L"Video 1", classes::DivxVideoDecoder, L"In", false,
     {}},
    {"Matroska audio to decoder", classes::MatroskaSource, L"Audio 1", classes::MatroskaAudioDecoder, L"In", true,
     {}},
    {"Matroska audio to switcher", classes::MatroskaSource, L"Audio 1", classes::StreamSwitcher, L"Input 1", true,
     classes::IntermediateAudioDecoder},
};

// Takes the reset, the COM start-up and the baseline from WorldTest, so each link runs in a world
// of its own.
class RecipeLinkTest : public WorldTest, public testing::WithParamInterface<Link> {};

TEST_P(RecipeLinkTest, JoinsInTheDefaultWorld) {
  const Link& link = GetParam();
  // Done for every link, so that the rows which end at the card need no special case. It must
  // precede the creation of the filters.
  World().InstallCard();
  {
    const Ref<IGraphBuilder> graph = NewGraph();
    const Ref<IBaseFilter> from = Add(graph.Get(), link.from, L"from");
    const Ref<IBaseFilter> to = Add(graph.Get(), link.to, L"to");
    const Ref<IPin> out = PinOf(from.Get(), link.from_pin), in = PinOf(to.Get(), link.to_pin);
    // Without both pins the connection below would say nothing about the link. This leaves the
    // whole test body, so the leak check at its end doesn't run in that case.
    ASSERT_TRUE(out && in);
    const HRESULT hr = link.intelligent ? graph->Connect(out.Get(), in.Get()) : graph->ConnectDirect(out.Get(), in.Get(), nullptr);
    EXPECT_EQ(hr, S_OK);
    const platform::GraphDescription described = platform::DescribeGraph(graph.Get());
    // The total shows whether anything was inserted, and the class count below shows that it was
    // the expected decoder. For a link with no decoder named, a total of 2 rules out every extra
    // filter.
    EXPECT_EQ(described.filters.size(), link.inserted ? 3u : 2u) << described.Text();
    if (link.inserted) {
      EXPECT_EQ(described.CountClass(*link.inserted), 1) << described.Text();
    }
  }
  EXPECT_EQ(platform::LiveObjectCount(), baseline_) << testing::PrintToString(platform::LiveObjectKinds());
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so every other
// character is replaced: MPEG-1 audio to decoder becomes MPEG_1_audio_to_decoder.
INSTANTIATE_TEST_SUITE_P(Recipes, RecipeLinkTest, testing::ValuesIn(kRecipeLinks),
                         [](const testing::TestParamInfo<Link>& info) {
                           std::string name = info.param.name;
                           // Changed in place through a reference. The cast to unsigned char
                           // matters because isalnum is undefined for negative values, which a
                           // plain char can hold.
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The Windows Media graph: the reader's pins after Load, the wrapper's after Init, and raw video that
// needs a decoder inserted on each branch of the tee.
TEST_F(WorldTest, WindowsMediaGraphInsertsAVideoDecoderOnEachTeeBranch) {
  {
    const Ref<IGraphBuilder> graph = NewGraph();
    const Ref<IBaseFilter> reader = Add(graph.Get(), classes::WMAsfReader, L"WMV_Source_0");
    ASSERT_EQ(As<IFileSourceFilter>(reader.Get(), IID_IFileSourceFilter)->Load(L"/media/a.wmv", nullptr), S_OK);
    // Made without the Add helper because Init has to come between creating the wrapper and
    // putting it in the graph.
    const Ref<IBaseFilter> wrapper = Make(classes::DMOWrapperFilter);
    As<IDMOWrapperFilter>(wrapper.Get(), IID_IDMOWrapperFilter)
        ->Init(classes::CWMADecMediaObject, classes::DMOCATEGORY_AUDIO_DECODER);
    graph->AddFilter(wrapper.Get(), L"g_AudioDecoder");
    const Ref<IBaseFilter> selector = Add(graph.Get(), classes::ChannelSelector, L"Track Switcher");
    const Ref<IBaseFilter> sound = Add(graph.Get(), classes::DSoundRender, L"Default_DirectSound_Device");
    const Ref<IBaseFilter> tee = Add(graph.Get(), classes::InfTee, L"VideoTee");
    const Ref<IBaseFilter> first = Add(graph.Get(), classes::VideoMixingRenderer9, L"First Video Window");
    const Ref<IBaseFilter> second = Add(graph.Get(), classes::VideoMixingRenderer9, L"Second Video Window");
    // The mode is set while the renderer's pins are still unconnected, since VMR 9 doesn't accept
    // a change of rendering mode after that.
    As<IVMRFilterConfig9>(second.Get(), IID_IVMRFilterConfig9)->SetRenderingMode(VMR9Mode_Windowless);

    EXPECT_EQ(graph->Connect(PinOf(reader.Get(), L"Raw Audio 0").Get(), PinOf(wrapper.Get(), L"in0").Get()), S_OK);
    EXPECT_EQ(graph->Connect(PinOf(wrapper.Get(), L"out0").Get(), PinOf(selector.Get(), L"In").Get()), S_OK);
    EXPECT_EQ(graph->Connect(PinOf(selector.Get(), L"Out").Get(),
                             PinOf(sound.Get(), L"Audio Input pin (rendered)").Get()),
              S_OK);
    // A direct connection keeps the video undecoded up to the tee. Had Connect placed a decoder in
    // front of the tee, both branches would have shared it and the count below would be 1 instead
    // of 2.
    EXPECT_EQ(graph->ConnectDirect(PinOf(reader.Get(), L"Raw Video 1").Get(), PinOf(tee.Get(), L"Input").Get(),
                                   nullptr),
              S_OK);
    EXPECT_EQ(graph->Connect(PinOf(tee.Get(), L"Output1").Get(), PinOf(first.Get(), L"VMR Input0").Get()), S_OK);
    EXPECT_EQ(graph->Connect(PinOf(tee.Get(), L"Output2").Get(), PinOf(second.Get(), L"VMR Input0").Get()), S_OK);
    const platform::GraphDescription described = platform::DescribeGraph(graph.Get());
    EXPECT_EQ(described.CountClass(classes::IntermediateVideoDecoder), 2) << described.Text();
    // The wrapper already decodes the audio, so the links from it to the selector and on to the
    // sound renderer need no intermediate decoder.
    EXPECT_EQ(described.CountClass(classes::IntermediateAudioDecoder), 0) << described.Text();
  }
  EXPECT_EQ(platform::LiveObjectCount(), baseline_) << testing::PrintToString(platform::LiveObjectKinds());
}

TEST_F(WorldTest, ARefusingPinFailsTheGraphsConnection) {
  // The test relies on the first pin of the spec being In, the one joined below. The flag is set
  // before the decoder is created, because the filter takes its pins from the spec at that moment.
  World().Filter(classes::ElecardVideoDecoder).pins[0].refuses_connections = true;
  const Ref<IGraphBuilder> graph = NewGraph();
  const Ref<IBaseFilter> demux = Add(graph.Get(), classes::MainConceptDemux, L"MainConcept_Demultiplexer");
  const Ref<IBaseFilter> decoder = Add(graph.Get(), classes::ElecardVideoDecoder, L"Elecard_Video_Decoder");
  EXPECT_TRUE(FAILED(
      graph->ConnectDirect(PinOf(demux.Get(), L"Video").Get(), PinOf(decoder.Get(), L"In").Get(), nullptr)));
  // An intelligent connection may try other filters on the way, but each route has to end at the
  // refusing pin, so this fails too.
  EXPECT_TRUE(FAILED(graph->Connect(PinOf(demux.Get(), L"Video").Get(), PinOf(decoder.Get(), L"In").Get())));
  // Neither attempt may leave a half-made link behind, and that includes any link the intelligent
  // attempt made while it was searching.
  EXPECT_TRUE(platform::DescribeGraph(graph.Get()).connections.empty());
}

}  // namespace

// --- single steps scripted to fail -----------------------------------------------------------------

// Each kind of step fails on the occurrence scripted and on no other: the step taken three times (with
// what it left undone between the calls), the second call scripted to fail. With tracing on, the journal
// names every one of the calls with its result.
TEST(StepFaults, OnlyTheScriptedOccurrenceOfTheStepFails) {
  using Call = std::function<HRESULT()>;
  struct Case {
    const char* name;
    // The text that names a step, both for the fault script and in the journal. A traced entry is
    // this text, then an equals sign between spaces, then the result, so the wording here must
    // match the journal's exactly.
    std::string step;
    // Each kind of step fails with a code that fits it: a pin look-up as not found, a query as no
    // such interface, a connection as unable to connect, and creation and Load with E_FAIL.
    std::vector<std::string> traced;  // the journal entries of the step, in order
  };
  // This test doesn't use the WorldTest fixture, so it starts COM here and ends it in its last
  // line.
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  const Case cases[] = {
      {"creation",
       "CoCreateInstance DivxVideoDecoder ctx=1",
       {"CoCreateInstance DivxVideoDecoder ctx=1 = S_OK", "CoCreateInstance DivxVideoDecoder ctx=1 = 0x80004005",
        "CoCreateInstance DivxVideoDecoder ctx=1 = S_OK"}},
      {"pin look-up",
       "\"Decoder\".FindPin(\"In\")",
       {"\"Decoder\".FindPin(\"In\") = S_OK", "\"Decoder\".FindPin(\"In\") = 0x80040216",
        "\"Decoder\".FindPin(\"In\") = S_OK"}},
      {"interface query",
       "\"Source\".QueryInterface(IFileSourceFilter)",
       {"\"Source\".QueryInterface(IFileSourceFilter) = S_OK", "\"Source\".QueryInterface(IFileSourceFilter) = 0x80004002",
        "\"Source\".QueryInterface(IFileSourceFilter) = S_OK"}},
      {"graph manager's query",
       "\"Filter Graph Manager\".QueryInterface(IMediaSeeking)",
       {"\"Filter Graph Manager\".QueryInterface(IMediaSeeking) = S_OK",
        "\"Filter Graph Manager\".QueryInterface(IMediaSeeking) = 0x80004002",
        "\"Filter Graph Manager\".QueryInterface(IMediaSeeking) = S_OK"}},
      {"Load",
       "\"Source\".Load(\"a.avi\")",
       {"\"Source\".Load(\"a.avi\") = S_OK", "\"Source\".Load(\"a.avi\") = 0x80004005",
        "\"Source\".Load(\"a.avi\") = S_OK"}},
      {"direct connection",
       "ConnectDirect \"Source\".\"Output\" -> \"Splitter\".\"Input\"",
       {"ConnectDirect \"Source\".\"Output\" -> \"Splitter\".\"Input\" = S_OK",
        "ConnectDirect \"Source\".\"Output\" -> \"Splitter\".\"Input\" = 0x80040217",
        "ConnectDirect \"Source\".\"Output\" -> \"Splitter\".\"Input\" = S_OK"}},
      {"intelligent connection",
       "Connect \"Source\".\"Output\" -> \"Splitter\".\"Input\"",
       {"Connect \"Source\".\"Output\" -> \"Splitter\".\"Input\" = S_OK",
        "Connect \"Source\".\"Output\" -> \"Splitter\".\"Input\" = 0x80040217",
        "Connect \"Source\".\"Output\" -> \"Splitter\".\"Input\" = S_OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ResetWorld();
    Ref<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(classes::FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(graph.Put())),
              S_OK);
    Ref<IBaseFilter> source, splitter, decoder;
    // The tuples hold pointers to the three Refs, so the loop fills the variables declared above
    // it. Deduction turns the names into plain pointers, which gives all three tuples one type, as
    // a braced list in a for loop requires, although the literals differ in length.
    for (auto [clsid, filter, name] : {std::tuple{&classes::PrimaryFileSource, &source, L"Source"},
                                       std::tuple{&classes::DivxSplitter, &splitter, L"Splitter"},
                                       std::tuple{&classes::DivxVideoDecoder, &decoder, L"Decoder"}}) {
      ASSERT_EQ(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                 reinterpret_cast<void**>(filter->Put())),
                S_OK);
      // These names are part of the step texts in the table, so renaming a filter here would stop
      // its faults and journal entries from matching.
      ASSERT_EQ(graph->AddFilter(filter->Get(), name), S_OK);
    }
    Ref<IPin> output, input;
    ASSERT_EQ(source->FindPin(L"Output", output.Put()), S_OK);
    ASSERT_EQ(splitter->FindPin(L"Input", input.Put()), S_OK);
    // Built anew for each case because the lambdas capture that case's graph, filters and pins by
    // reference. The keys must equal the case names; a name without a call makes at throw.
    const std::map<std::string, Call> calls = {
        {"creation",
         [] {
           // Released when the lambda returns, so each of the three calls creates a decoder of its
           // own.
           Ref<IBaseFilter> made;
           return CoCreateInstance(classes::DivxVideoDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(made.Put()));
         }},
        {"pin look-up",
         [&] {
           Ref<IPin> pin;
           return decoder->FindPin(L"In", pin.Put());
         }},
        {"interface query",
         [&] {
           Ref<IFileSourceFilter> file_source;
           return source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(file_source.Put()));
         }},
        {"graph manager's query",
         [&] {
           Ref<IMediaSeeking> seeking;
           return graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.Put()));
         }},
        {"Load",
         [&] { return As<IFileSourceFilter>(source.Get(), IID_IFileSourceFilter)->Load(L"a.avi", nullptr); }},
        {"direct connection",
         [&] {
           const HRESULT hr = graph->ConnectDirect(output.Get(), input.Get(), nullptr);
           // Disconnect releases only the pin it is given, so both ends need a call; otherwise the
           // next attempt would find a pin still connected and fail for the wrong reason. After
           // the scripted failure there is nothing to undo and the results are ignored. The
           // connection's own result was saved beforehand.
           graph->Disconnect(output.Get());
           graph->Disconnect(input.Get());
           return hr;
         }},
        {"intelligent connection",
         [&] {
           const HRESULT hr = graph->Connect(output.Get(), input.Get());
           graph->Disconnect(output.Get());
           graph->Disconnect(input.Get());
           return hr;
         }},
    };
    // Set only after the preparation, and occurrences count from here. The preparation has already
    // created one DivxVideoDecoder; if that counted, the first call below would be the second
    // occurrence and would fail in place of the next one.
    platform::TheStepFaults().Fail(c.step, 2);
    TheJournal().Clear();
    TheJournal().TraceSteps(true);
    const Call& call = calls.at(c.name);
    EXPECT_TRUE(SUCCEEDED(call()));
    EXPECT_TRUE(FAILED(call()));
    // The third success shows that the fault is used up by one occurrence and doesn't stick to the
    // step.
    EXPECT_TRUE(SUCCEEDED(call()));
    std::vector<std::string> traced;
    for (const std::string& entry : TheJournal().Entries()) {
      // Tracing also records other steps: the Load call, for one, first queries Source for
      // IFileSourceFilter. Including the equals sign in the prefix accepts only this exact step
      // and not a longer one that begins with the same text.
      if (entry.starts_with(c.step + " = ")) traced.push_back(entry);
    }
    EXPECT_EQ(traced, c.traced);
    // Withdraws the script before the next case prepares its own filters and pins.
    platform::TheStepFaults().Clear();
    // Lets go of the graph while the filters and pins are still held. Left to the end of the scope
    // it would be released last, because it is declared first.
    graph.Reset();
  }
  // Puts the world back after the last case too, since the loop resets it only at the start of
  // each one.
  sim::ResetWorld();
  CoUninitialize();
}
