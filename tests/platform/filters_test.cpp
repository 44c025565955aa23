// The filter and pin base classes and the system filter stand-ins, driven through their COM interfaces
// as the graph manager and the engine drive them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/journal.h"
#include "platform/com/live_objects.h"
#include "platform/com/runtime.h"
#include "platform/graph/com_object.h"
#include "platform/sim/classes.h"
#include "platform/sim/world.h"

namespace {

namespace classes = sim::classes;
namespace types = sim::types;
using platform::Ref;
using platform::TheJournal;

// Classes of our own for the pin protocol: one output offering two types, one input taking one.
constexpr CLSID kOfferer = {0x7E570001, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
// Differs from kOfferer in both the first field and the last byte, so the two classes can be
// installed side by side in one world.
constexpr CLSID kTaker = {0x7E570002, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};

// Fixture that gives a test a reset world, an initialised COM runtime and a live-object count to
// compare with later. The static helpers check with EXPECT rather than ASSERT, so a failed
// creation or lookup is recorded and the test runs on with whatever the returned Ref holds; tests
// that depend on the result assert it themselves.
class FilterTest : public testing::Test {
 protected:
  void SetUp() override {
    world_ = &sim::ResetWorld();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // Taken after the reset and CoInitialize, so that objects those calls may leave alive are part
    // of the baseline and do not show up as leaks of the test.
    baseline_ = platform::LiveObjectCount();
  }
  void TearDown() override { CoUninitialize(); }

  sim::World& World() { return *world_; }

  // Asks for IBaseFilter at creation, and the returned Ref owns the reference that
  // CoCreateInstance hands out. Leaving the scope of that Ref is therefore enough to let go of the
  // filter.
  static Ref<IBaseFilter> Make(const CLSID& clsid) {
    Ref<IBaseFilter> filter;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(filter.Put())),
              S_OK);
    return filter;
  }
  // Looks the pin up afresh on each call instead of caching it. The tee test needs this, because
  // its outputs appear while connections are being made.
  static Ref<IPin> PinOf(IBaseFilter* filter, const wchar_t* name) {
    Ref<IPin> pin;
    EXPECT_EQ(filter->FindPin(name, pin.Put()), S_OK) << platform::Narrow(name);
    return pin;
  }
  // Drops the HRESULT and returns an empty Ref when the interface is refused. Tests can thus check
  // for presence or absence with the same call, by testing the Ref as a bool.
  template <class I>
  static Ref<I> As(IUnknown* object, REFIID iid) {
    Ref<I> result;
    object->QueryInterface(iid, reinterpret_cast<void**>(result.Put()));
    return result;
  }
  // Collects the names in enumeration order, one pin per call to Next. If the enumerator cannot be
  // had the list is empty, which looks the same as a filter without pins.
  static std::vector<std::wstring> PinNames(IBaseFilter* filter) {
    std::vector<std::wstring> names;
    Ref<IEnumPins> pins;
    if (filter->EnumPins(pins.Put()) != S_OK) return names;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
      // Next hands over a counted pin. Adopt takes that reference without adding another, so the
      // pin is released at the end of each turn.
      const Ref<IPin> held = Ref<IPin>::Adopt(pin);
      PIN_INFO info{};
      held->QueryPinInfo(&info);
      // QueryPinInfo returns a counted filter pointer. Without this release a walk over the names
      // would keep the filter alive and upset the live-object counts.
      if (info.pFilter) info.pFilter->Release();
      names.emplace_back(info.achName);
    }
    return names;
  }
  // Reduces the connection's type to major type and subtype, which is what the tests compare;
  // sample sizes and format type play no part.
  static platform::MediaType ConnectionType(IPin* pin) {
    AM_MEDIA_TYPE mt{};
    EXPECT_EQ(pin->ConnectionMediaType(&mt), S_OK);
    return {mt.majortype, mt.subtype};
  }

  // Installs one output offering kMpegAudio and then kPcm, and one input taking just kPcm. A
  // default connection must therefore pass over the first offer to reach the common type. Calling
  // it again puts both specs back, which the loop over failure cases relies on after a case has
  // changed them.
  void InstallPair() {
    sim::FilterSpec offerer;
    offerer.class_name = L"Offerer";
    offerer.pins = {sim::OutputPin(L"Out", {types::kMpegAudio, types::kPcm})};
    World().Install(kOfferer, offerer);
    sim::FilterSpec taker;
    taker.class_name = L"Taker";
    taker.pins = {sim::InputPin(L"In", {types::kPcm})};
    World().Install(kTaker, taker);
  }

  std::size_t baseline_ = 0;

 private:
  sim::World* world_ = nullptr;
};

// --- the pin protocol ------------------------------------------------------------------------------

TEST_F(FilterTest, OutputOffersItsTypesInOrderAndTheFirstAcceptedWins) {
  InstallPair();
  const Ref<IBaseFilter> offerer = Make(kOfferer), taker = Make(kTaker);
  const Ref<IPin> out = PinOf(offerer.Get(), L"Out"), in = PinOf(taker.Get(), L"In");

  // With a null type the output goes through its own list: kMpegAudio is refused by the input,
  // then kPcm is accepted. Both pins must report the same agreed type afterwards.
  ASSERT_EQ(out->Connect(in.Get(), nullptr), S_OK);
  EXPECT_EQ(ConnectionType(out.Get()), types::kPcm);
  EXPECT_EQ(ConnectionType(in.Get()), types::kPcm);
  Ref<IPin> peer;
  ASSERT_EQ(in->ConnectedTo(peer.Put()), S_OK);
  EXPECT_EQ(peer.Get(), out.Get());

  // Disconnect acts on the pin it is called on. The second call finds the output already free and
  // says S_FALSE, while the input is still connected and needs its own call to reach S_OK.
  EXPECT_EQ(out->Disconnect(), S_OK);
  EXPECT_EQ(out->Disconnect(), S_FALSE);
  EXPECT_EQ(in->Disconnect(), S_OK);
  // peer was filled by the earlier successful call, so finding it empty below shows that no stale
  // pin remains after a failed one.
  EXPECT_EQ(in->ConnectedTo(peer.Put()), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(peer.Get(), nullptr);
  AM_MEDIA_TYPE mt{};
  EXPECT_EQ(in->ConnectionMediaType(&mt), VFW_E_NOT_CONNECTED);
}

TEST_F(FilterTest, ConnectFailsWithTheDocumentedCodes) {
  // change edits the installed specs before the filters are made, and attempt then works on the
  // live pins. Its HRESULT is compared exactly, since several failures differ just in their code.
  struct Case {
    const char* name;
    std::function<void(sim::World&)> change;
    std::function<HRESULT(IPin* out, IPin* in, IBaseFilter* offerer)> attempt;
    HRESULT expected;
  };
  // The plain attempt with no type requested, shared by the cases where the spec alone causes the
  // failure.
  const auto connect = [](IPin* out, IPin* in, IBaseFilter*) { return out->Connect(in, nullptr); };
  const Case cases[] = {
      {"no common type", [](sim::World& w) { w.Filter(kTaker).pins[0].types = {types::kRgb32}; }, connect,
       VFW_E_NO_ACCEPTABLE_TYPES},
      {"input refuses", [](sim::World& w) { w.Filter(kTaker).pins[0].refuses_connections = true; }, connect,
       VFW_E_NO_ACCEPTABLE_TYPES},
      {"output refuses", [](sim::World& w) { w.Filter(kOfferer).pins[0].refuses_connections = true; }, connect,
       VFW_E_CANNOT_CONNECT},
      {"from the input side", [](sim::World&) {}, [](IPin* out, IPin* in, IBaseFilter*) { return in->Connect(out, nullptr); },
       VFW_E_INVALID_DIRECTION},
      {"to an output", [](sim::World&) {}, [](IPin* out, IPin*, IBaseFilter*) { return out->Connect(out, nullptr); },
       VFW_E_INVALID_DIRECTION},
      {"null pin", [](sim::World&) {}, [](IPin* out, IPin*, IBaseFilter*) { return out->Connect(nullptr, nullptr); },
       E_POINTER},
      {"running filter", [](sim::World&) {},
       [](IPin* out, IPin* in, IBaseFilter* offerer) {
         offerer->Run(0);
         // The result is saved before Stop, so that the filter is back in the stopped state for
         // the cleanup in the loop without losing the answer under test.
         const HRESULT hr = out->Connect(in, nullptr);
         offerer->Stop();
         return hr;
       },
       VFW_E_NOT_STOPPED},
      {"type outside the offer",
       [](sim::World&) {},
       [](IPin* out, IPin* in, IBaseFilter*) {
         // A complete type that the output does not list. The common type kPcm is there, but it
         // must not be used in place of the one asked for.
         AM_MEDIA_TYPE mt{};
         mt.majortype = types::kRgb32.major;
         mt.subtype = types::kRgb32.sub;
         return out->Connect(in, &mt);
       },
       VFW_E_NO_ACCEPTABLE_TYPES},
      {"already connected", [](sim::World&) {},
       [](IPin* out, IPin* in, IBaseFilter*) {
         // The first call makes the connection and its result is ignored; the second finds both
         // pins taken and gives the code under test.
         out->Connect(in, nullptr);
         return out->Connect(in, nullptr);
       },
       VFW_E_ALREADY_CONNECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reinstalled for each case so that an earlier change cannot leak into a later one. If kRgb32
    // stayed on the input, the "already connected" case would get VFW_E_NO_ACCEPTABLE_TYPES
    // instead.
    InstallPair();
    c.change(World());
    {
      // The inner scope ends before the count below is taken, so the filters and pins held here
      // are already released by then.
      const Ref<IBaseFilter> offerer = Make(kOfferer), taker = Make(kTaker);
      const Ref<IPin> out = PinOf(offerer.Get(), L"Out"), in = PinOf(taker.Get(), L"In");
      EXPECT_EQ(c.attempt(out.Get(), in.Get(), offerer.Get()), c.expected);
      // Most cases have nothing to undo and get S_FALSE, but "already connected" leaves a real
      // connection behind. Both ends are cleared so that neither can hold on to the other when the
      // objects are counted.
      out->Disconnect();
      in->Disconnect();
    }
    EXPECT_EQ(platform::LiveObjectCount(), baseline_);
  }
}

TEST_F(FilterTest, APartialTypeChoosesAmongTheOfferedOnes) {
  InstallPair();
  // The input is widened to take both offered types. The outcome then depends on the requested
  // type alone and not on what the input refuses.
  World().Filter(kTaker).pins[0].types = {types::kMpegAudio, types::kPcm};
  const Ref<IBaseFilter> offerer = Make(kOfferer), taker = Make(kTaker);
  const Ref<IPin> out = PinOf(offerer.Get(), L"Out"), in = PinOf(taker.Get(), L"In");
  AM_MEDIA_TYPE pcm_only{};
  pcm_only.majortype = types::kPcm.major;
  pcm_only.subtype = types::kPcm.sub;
  // kPcm is second in the offer, yet it is chosen, because the full type given here rules out
  // kMpegAudio.
  ASSERT_EQ(out->Connect(in.Get(), &pcm_only), S_OK);
  EXPECT_EQ(ConnectionType(in.Get()), types::kPcm);
  // Both ends must be free before the next attempt, or it would fail with VFW_E_ALREADY_CONNECTED.
  out->Disconnect();
  in->Disconnect();

  // Only the major type is set; the zeroed subtype works as a wildcard. kMpegAudio and kPcm both
  // match, and the first one offered wins, although the major type was copied from kPcm.
  AM_MEDIA_TYPE any_audio{};
  any_audio.majortype = types::kPcm.major;
  ASSERT_EQ(out->Connect(in.Get(), &any_audio), S_OK);
  EXPECT_EQ(ConnectionType(in.Get()), types::kMpegAudio);
  out->Disconnect();
  in->Disconnect();
}

// Calls the receiving half of the protocol by hand, without Connect, so each check of the input
// shows its own code. The order matters: the refusals come first because the successful call
// leaves the pin connected.
TEST_F(FilterTest, ReceiveConnectionChecksDirectionStateAndType) {
  InstallPair();
  const Ref<IBaseFilter> offerer = Make(kOfferer), taker = Make(kTaker);
  const Ref<IPin> out = PinOf(offerer.Get(), L"Out"), in = PinOf(taker.Get(), L"In");
  AM_MEDIA_TYPE mpeg{};
  mpeg.majortype = types::kMpegAudio.major;
  mpeg.subtype = types::kMpegAudio.sub;
  AM_MEDIA_TYPE pcm{};
  pcm.majortype = types::kPcm.major;
  pcm.subtype = types::kPcm.sub;

  EXPECT_EQ(in->ReceiveConnection(out.Get(), &mpeg), VFW_E_TYPE_NOT_ACCEPTED);
  // The same refusal has two forms: ReceiveConnection fails with an error, while QueryAccept says
  // S_FALSE, which is a success code. Testing the latter with SUCCEEDED would accept the type.
  EXPECT_EQ(in->QueryAccept(&mpeg), S_FALSE);
  EXPECT_EQ(in->QueryAccept(&pcm), S_OK);
  EXPECT_EQ(out->ReceiveConnection(in.Get(), &pcm), VFW_E_INVALID_DIRECTION);
  EXPECT_EQ(in->ReceiveConnection(in.Get(), &pcm), VFW_E_INVALID_DIRECTION);
  EXPECT_EQ(in->ReceiveConnection(out.Get(), nullptr), E_POINTER);
  ASSERT_EQ(in->ReceiveConnection(out.Get(), &pcm), S_OK);
  // The type is still acceptable, so this code shows that an existing connection is what stops the
  // second call.
  EXPECT_EQ(in->ReceiveConnection(out.Get(), &pcm), VFW_E_ALREADY_CONNECTED);
  // Paused counts as not stopped. The pin looks at the state of its filter, so Disconnect is
  // refused until Stop.
  taker->Pause();
  EXPECT_EQ(in->Disconnect(), VFW_E_NOT_STOPPED);
  taker->Stop();
  EXPECT_EQ(in->Disconnect(), S_OK);
}

TEST_F(FilterTest, EnumMediaTypesListsTheOfferInTaskMemory) {
  InstallPair();
  const Ref<IBaseFilter> offerer = Make(kOfferer);
  const Ref<IPin> out = PinOf(offerer.Get(), L"Out");
  Ref<IEnumMediaTypes> listed;
  ASSERT_EQ(out->EnumMediaTypes(listed.Put()), S_OK);
  AM_MEDIA_TYPE* got[3] = {};
  ULONG fetched = 0;
  // Three are asked for and two exist: Next delivers both, says S_FALSE and reports 2 in fetched.
  // Only that many entries of got may be read.
  EXPECT_EQ(listed->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ((platform::MediaType{got[0]->majortype, got[0]->subtype}), types::kMpegAudio);
  EXPECT_EQ((platform::MediaType{got[1]->majortype, got[1]->subtype}), types::kPcm);
  // Each structure is a separate block of task memory that now belongs to the caller.
  for (ULONG i = 0; i < fetched; ++i) CoTaskMemFree(got[i]);
  EXPECT_EQ(listed->Reset(), S_OK);
  // Skipping three of two types ends at the end of the list with S_FALSE, so the following Next
  // has nothing left to give.
  EXPECT_EQ(listed->Skip(3), S_FALSE);
  EXPECT_EQ(listed->Next(1, got, nullptr), S_FALSE);
}

// --- filters, pins and lifetimes -------------------------------------------------------------------

TEST_F(FilterTest, EnumPinsWalksThePinsInOrderWithSkipResetAndClone) {
  const Ref<IBaseFilter> demux = Make(classes::MainConceptDemux);
  EXPECT_EQ(PinNames(demux.Get()), (std::vector<std::wstring>{L"Input", L"Video", L"Audio"}));

  Ref<IEnumPins> pins;
  ASSERT_EQ(demux->EnumPins(pins.Put()), S_OK);
  // Passes over "Input". The clone made next starts at "Video", so of four pins asked for it
  // delivers two.
  EXPECT_EQ(pins->Skip(1), S_OK);
  Ref<IEnumPins> clone;
  ASSERT_EQ(pins->Clone(clone.Put()), S_OK);
  IPin* got[4] = {};
  ULONG fetched = 0;
  EXPECT_EQ(clone->Next(4, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  for (ULONG i = 0; i < fetched; ++i) got[i]->Release();
  // The original still stands at "Video", since reading from the clone did not move it. Two pins
  // remain, so skipping five stops at the end.
  EXPECT_EQ(pins->Skip(5), S_FALSE);
  EXPECT_EQ(pins->Next(1, got, nullptr), S_FALSE);
  // The count pointer may be null when one pin is asked for, but not for two: the caller could not
  // tell how many of them to release.
  EXPECT_EQ(pins->Next(2, got, nullptr), E_POINTER);
  EXPECT_EQ(pins->Reset(), S_OK);
  ASSERT_EQ(pins->Next(1, got, nullptr), S_OK);
  const Ref<IPin> first = Ref<IPin>::Adopt(got[0]);
  // Starts as the opposite of the expected value, so the check passes only if QueryDirection
  // writes it.
  PIN_DIRECTION direction = PINDIR_OUTPUT;
  first->QueryDirection(&direction);
  EXPECT_EQ(direction, PINDIR_INPUT);
}

TEST_F(FilterTest, FindPinMatchesTheExactName) {
  const Ref<IBaseFilter> splitter = Make(classes::DivxSplitter);
  const Ref<IPin> audio = PinOf(splitter.Get(), L"Audio 1");
  // QueryId allocates the string in task memory. It is copied for the comparison before the caller
  // frees it.
  LPWSTR id = nullptr;
  ASSERT_EQ(audio->QueryId(&id), S_OK);
  EXPECT_EQ(std::wstring(id), L"Audio 1");
  CoTaskMemFree(id);
  // A doubled space, a different case, a prefix and an empty name: none of them may be taken for
  // "Audio 1".
  for (const wchar_t* near_miss : {L"Audio  1", L"audio 1", L"Audio", L""}) {
    // An impossible pointer value goes in, so the null found afterwards must have been written by
    // the failing call.
    IPin* pin = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(splitter->FindPin(near_miss, &pin), VFW_E_NOT_FOUND) << platform::Narrow(near_miss);
    EXPECT_EQ(pin, nullptr);
  }
}

// A pin name one character longer than PIN_INFO holds with its terminator arrives cut and terminated,
// and nothing past the name array is written.
TEST_F(FilterTest, PinInfoCutsALongNameWithinTheStructure) {
  // With MAX_PIN_NAME at 128, the name has 128 characters and would need 129 places with its
  // terminator. The structure therefore gets 127 of them and the terminator.
  const std::wstring long_name(MAX_PIN_NAME, L'p');
  sim::FilterSpec filter_spec;
  filter_spec.class_name = L"Long Names";
  filter_spec.pins = {sim::OutputPin(long_name, {types::kPcm})};
  World().Install(kOfferer, filter_spec);
  const Ref<IBaseFilter> filter = Make(kOfferer);
  // The pin is found under its full name, so the cut happens in PIN_INFO and not in the name the
  // pin keeps.
  const Ref<IPin> pin = PinOf(filter.Get(), long_name.c_str());
  ASSERT_TRUE(pin);

  constexpr unsigned char kUntouched = 0xA5;
  // The spare bytes behind the structure make a write past its end visible. Filling the whole slot
  // with one pattern first lets the loop below spot a changed byte.
  struct {
    PIN_INFO info;
    unsigned char after[16];
  } slot;
  std::memset(&slot, kUntouched, sizeof slot);
  ASSERT_EQ(pin->QueryPinInfo(&slot.info), S_OK);
  slot.info.pFilter->Release();
  EXPECT_EQ(std::wstring(slot.info.achName), long_name.substr(0, MAX_PIN_NAME - 1));
  const auto* bytes = reinterpret_cast<const unsigned char*>(&slot);
  // The check starts right behind the name array and not behind the structure, so padding at the
  // end of PIN_INFO is covered as well.
  const std::size_t end_of_name = offsetof(PIN_INFO, achName) + sizeof slot.info.achName;
  for (std::size_t i = end_of_name; i < sizeof slot; ++i) EXPECT_EQ(bytes[i], kUntouched) << "byte " << i;
}

// Uses a raw pin pointer so that the test controls when its reference ends. When the inner scope
// closes, the filter's own Ref is gone and the pin alone must keep it usable.
TEST_F(FilterTest, AHeldPinKeepsItsFilterAlive) {
  IPin* pin = nullptr;
  {
    const Ref<IBaseFilter> source = Make(classes::PrimaryFileSource);
    ASSERT_EQ(source->FindPin(L"Output", &pin), S_OK);
  }
  EXPECT_GT(platform::LiveObjectCount(), baseline_);
  PIN_INFO info{};
  // Reaching the filter through the pin and reading its class proves that it is still a working
  // object and not merely counted.
  ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
  CLSID clsid{};
  info.pFilter->GetClassID(&clsid);
  EXPECT_EQ(clsid, classes::PrimaryFileSource);
  // Two references are left, the filter from QueryPinInfo and the pin. Once both are released, the
  // count must be back at the baseline.
  info.pFilter->Release();
  pin->Release();
  EXPECT_EQ(platform::LiveObjectCount(), baseline_);
}

TEST_F(FilterTest, ConnectedFiltersLetGoOfEachOtherOnDisconnect) {
  {
    const Ref<IBaseFilter> source = Make(classes::PrimaryFileSource), demux = Make(classes::MainConceptDemux);
    const Ref<IPin> out = PinOf(source.Get(), L"Output"), in = PinOf(demux.Get(), L"Input");
    ASSERT_EQ(out->Connect(in.Get(), nullptr), S_OK);
    // Each end is disconnected separately, as one call does not free the other pin. On failure the
    // message below lists the kinds of objects still alive.
    out->Disconnect();
    in->Disconnect();
  }
  EXPECT_EQ(platform::LiveObjectCount(), baseline_) << testing::PrintToString(platform::LiveObjectKinds());
}

TEST_F(FilterTest, QueryFilterInfoGivesTheGraphNameAndACountedGraph) {
  Ref<IFilterGraph> graph;
  ASSERT_EQ(CoCreateInstance(classes::FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph,
                             reinterpret_cast<void**>(graph.Put())),
            S_OK);
  const Ref<IBaseFilter> demux = Make(classes::MainConceptDemux);
  FILTER_INFO info{};
  ASSERT_EQ(demux->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(std::wstring(info.achName), L"");
  // Outside a graph there is no pointer to release. After AddFilter the pointer is counted, and
  // the test has to give it back.
  EXPECT_EQ(info.pGraph, nullptr);

  ASSERT_EQ(graph->AddFilter(demux.Get(), L"MainConcept_Demultiplexer"), S_OK);
  ASSERT_EQ(demux->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(std::wstring(info.achName), L"MainConcept_Demultiplexer");
  ASSERT_NE(info.pGraph, nullptr);
  info.pGraph->Release();

  ASSERT_EQ(graph->RemoveFilter(demux.Get()), S_OK);
  ASSERT_EQ(demux->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(info.pGraph, nullptr);
}

TEST_F(FilterTest, SyncSourceIsHeldUntilReplaced) {
  const Ref<IBaseFilter> renderer = Make(classes::DSoundRender);
  // Taken with the renderer alive and no clock yet, so the clock adds exactly one to this number.
  const std::size_t with_renderer = platform::LiveObjectCount();
  Ref<IReferenceClock> clock;
  ASSERT_EQ(CoCreateInstance(classes::SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                             reinterpret_cast<void**>(clock.Put())),
            S_OK);
  ASSERT_EQ(renderer->SetSyncSource(clock.Get()), S_OK);
  Ref<IReferenceClock> got;
  ASSERT_EQ(renderer->GetSyncSource(got.Put()), S_OK);
  EXPECT_EQ(got.Get(), clock.Get());
  // Both of the test's references to the clock go here. The one object still counted above
  // with_renderer can then be held by the renderer alone.
  got.Reset();
  clock.Reset();
  EXPECT_EQ(platform::LiveObjectCount(), with_renderer + 1);  // the renderer still holds the clock
  renderer->SetSyncSource(nullptr);
  EXPECT_EQ(platform::LiveObjectCount(), with_renderer);
}

// --- the system filters ----------------------------------------------------------------------------

TEST_F(FilterTest, TeeOffersASpareOutputEachTimeTheLastFreeOneIsConnected) {
  // The decoder feeds the tee and two renderers take its outputs. Pins are looked up by name at
  // each step because the set of outputs grows as they are used.
  const Ref<IBaseFilter> decoder = Make(classes::ElecardVideoDecoder), tee = Make(classes::InfTee);
  const Ref<IBaseFilter> first = Make(classes::VideoRenderer), second = Make(classes::VideoRenderer);
  EXPECT_EQ(PinNames(tee.Get()), (std::vector<std::wstring>{L"Input", L"Output1"}));

  // Nothing goes out before something comes in.
  EXPECT_EQ(PinOf(tee.Get(), L"Output1")->Connect(PinOf(first.Get(), L"In").Get(), nullptr),
            VFW_E_NO_ACCEPTABLE_TYPES);
  // The tee passes on what it receives, so Output1 has a type to offer once the input is
  // connected. The input itself adds no output: the pin list below is unchanged.
  ASSERT_EQ(PinOf(decoder.Get(), L"Out")->Connect(PinOf(tee.Get(), L"Input").Get(), nullptr), S_OK);
  EXPECT_EQ(PinNames(tee.Get()), (std::vector<std::wstring>{L"Input", L"Output1"}));

  ASSERT_EQ(PinOf(tee.Get(), L"Output1")->Connect(PinOf(first.Get(), L"In").Get(), nullptr), S_OK);
  EXPECT_EQ(ConnectionType(PinOf(first.Get(), L"In").Get()), types::kRgb32);
  EXPECT_EQ(PinNames(tee.Get()), (std::vector<std::wstring>{L"Input", L"Output1", L"Output2"}));

  // Output2 exists because Output1 was taken. Connecting it uses up the free output again, so
  // Output3 appears.
  ASSERT_EQ(PinOf(tee.Get(), L"Output2")->Connect(PinOf(second.Get(), L"In").Get(), nullptr), S_OK);
  EXPECT_EQ(PinNames(tee.Get()), (std::vector<std::wstring>{L"Input", L"Output1", L"Output2", L"Output3"}));

  // Walks the pins of the four filters and disconnects each, which frees both ends of the three
  // connections. Unconnected pins just answer S_FALSE.
  for (const Ref<IBaseFilter>& f : {decoder, tee, first, second}) {
    Ref<IEnumPins> pins;
    f->EnumPins(pins.Put());
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
      pin->Disconnect();
      pin->Release();
    }
  }
}

TEST_F(FilterTest, TeeInputTakesOnlyListedTypesOnceTheyAreListed) {
  // In the previous test the input took the decoder's output with no list set here. Naming one
  // type turns the list into a restriction, and the decoder's kRgb32 is no longer accepted.
  World().Filter(classes::InfTee).pins[0].types = {types::kMpeg2Video};
  const Ref<IBaseFilter> decoder = Make(classes::ElecardVideoDecoder), tee = Make(classes::InfTee);
  EXPECT_EQ(PinOf(decoder.Get(), L"Out")->Connect(PinOf(tee.Get(), L"Input").Get(), nullptr),
            VFW_E_NO_ACCEPTABLE_TYPES);
}

TEST_F(FilterTest, Vmr9IsWindowedUntilSetWindowlessBeforeConnection) {
  const Ref<IBaseFilter> windowed = Make(classes::VideoMixingRenderer9);
  // The mode decides which interface the renderer gives out: IVideoWindow while windowed,
  // IVMRWindowlessControl9 once windowless, and not both at once.
  EXPECT_TRUE(As<IVideoWindow>(windowed.Get(), IID_IVideoWindow));
  EXPECT_FALSE(As<IVMRWindowlessControl9>(windowed.Get(), IID_IVMRWindowlessControl9));

  const Ref<IBaseFilter> windowless = Make(classes::VideoMixingRenderer9);
  const Ref<IVMRFilterConfig9> config = As<IVMRFilterConfig9>(windowless.Get(), IID_IVMRFilterConfig9);
  ASSERT_TRUE(config);
  // An unsupported mode is refused without harm, so the valid call after it still succeeds.
  EXPECT_EQ(config->SetRenderingMode(3), E_INVALIDARG);
  ASSERT_EQ(config->SetRenderingMode(VMR9Mode_Windowless), S_OK);
  EXPECT_FALSE(As<IVideoWindow>(windowless.Get(), IID_IVideoWindow));
  const Ref<IVMRWindowlessControl9> control = As<IVMRWindowlessControl9>(windowless.Get(), IID_IVMRWindowlessControl9);
  ASSERT_TRUE(control);
  RECT destination{0, 0, 1280, 720};
  // A null source rectangle is allowed and is journalled as NULL, but the destination is required.
  EXPECT_EQ(control->SetVideoPosition(nullptr, &destination), S_OK);
  EXPECT_EQ(control->SetVideoPosition(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(control->GetNativeVideoSize(nullptr, nullptr, nullptr, nullptr), E_POINTER);
  // Start at -1 so that the zeros must have been written. The two aspect ratio outputs may be null
  // as long as width and height are given.
  LONG width = -1, height = -1;
  EXPECT_EQ(control->GetNativeVideoSize(&width, &height, nullptr, nullptr), S_OK);
  EXPECT_EQ(width, 0);  // nothing connected yet
  EXPECT_EQ(height, 0);
  EXPECT_TRUE(TheJournal().Contains("\"Video Mixing Renderer 9\".SetRenderingMode(2)"));
  EXPECT_TRUE(TheJournal().Contains("\"Video Mixing Renderer 9\".SetVideoPosition(NULL, {0, 0, 1280, 720})"));
}

TEST_F(FilterTest, Vmr9KeepsItsModeOnceConnected) {
  const Ref<IBaseFilter> decoder = Make(classes::ElecardVideoDecoder), renderer = Make(classes::VideoMixingRenderer9);
  const Ref<IPin> out = PinOf(decoder.Get(), L"Out"), in = PinOf(renderer.Get(), L"VMR Input0");
  ASSERT_EQ(out->Connect(in.Get(), nullptr), S_OK);
  const Ref<IVMRFilterConfig9> config = As<IVMRFilterConfig9>(renderer.Get(), IID_IVMRFilterConfig9);
  // A connection fixes the mode. The renderer stays windowed, as both the mode read back and the
  // IVideoWindow it still offers show.
  EXPECT_EQ(config->SetRenderingMode(VMR9Mode_Windowless), VFW_E_WRONG_STATE);
  DWORD mode = 0;
  config->GetRenderingMode(&mode);
  EXPECT_EQ(mode, static_cast<DWORD>(VMR9Mode_Windowed));
  EXPECT_TRUE(As<IVideoWindow>(renderer.Get(), IID_IVideoWindow));
  out->Disconnect();
  in->Disconnect();
}

TEST_F(FilterTest, VideoWindowsJournalTheCallsUnderTheirNames) {
  const CLSID renderers[] = {classes::VideoMixingRenderer9, classes::VideoMixingRenderer, classes::VideoRenderer};
  for (const CLSID& clsid : renderers) {
    const Ref<IBaseFilter> renderer = Make(clsid);
    // Cleared for each renderer, because the entries are compared as a complete list.
    TheJournal().Clear();
    const std::string name = platform::Narrow(World().Filter(clsid).class_name);
    const Ref<IVideoWindow> window = As<IVideoWindow>(renderer.Get(), IID_IVideoWindow);
    ASSERT_TRUE(window) << name;
    window->put_Owner(4242);
    // The style is journalled as one hexadecimal number: 0x40000000, 0x04000000 and 0x02000000
    // combine to 0x46000000.
    window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    window->SetWindowPosition(0, 0, 640, 480);
    window->put_FullScreenMode(-1);
    EXPECT_EQ(TheJournal().Entries(),
              (std::vector<std::string>{"\"" + name + "\".put_Owner(4242)", "\"" + name + "\".put_WindowStyle(0x46000000)",
                                        "\"" + name + "\".SetWindowPosition(0, 0, 640, 480)",
                                        "\"" + name + "\".put_FullScreenMode(-1)"}));
    // Width and height start at zero, so 640 by 480 can come only from the position set above.
    LONG left = 1, top = 1, width = 0, height = 0;
    window->GetWindowPosition(&left, &top, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
  }
}

TEST_F(FilterTest, DirectSoundRendererTakesVolumesInTheDocumentedRange) {
  const Ref<IBaseFilter> renderer = Make(classes::DSoundRender);
  const Ref<IBasicAudio> audio = As<IBasicAudio>(renderer.Get(), IID_IBasicAudio);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->put_Volume(-301), S_OK);
  // One above the top of the range, 0, and on the next line one below the bottom, -10000. Both are
  // refused and the volume stays at -301, yet the journal records the refused calls too.
  EXPECT_EQ(audio->put_Volume(1), E_INVALIDARG);
  EXPECT_EQ(audio->put_Volume(-10001), E_INVALIDARG);
  LONG volume = 0;
  audio->get_Volume(&volume);
  EXPECT_EQ(volume, -301);
  EXPECT_EQ(TheJournal().Matching("\"DirectSound Renderer\".put_Volume"),
            (std::vector<std::string>{"\"DirectSound Renderer\".put_Volume(-301)",
                                      "\"DirectSound Renderer\".put_Volume(1)",
                                      "\"DirectSound Renderer\".put_Volume(-10001)"}));
}

TEST_F(FilterTest, DmoWrapperHasPinsOnlyAfterInit) {
  const Ref<IBaseFilter> wrapper = Make(classes::DMOWrapperFilter);
  EXPECT_TRUE(PinNames(wrapper.Get()).empty());
  const Ref<IDMOWrapperFilter> init = As<IDMOWrapperFilter>(wrapper.Get(), IID_IDMOWrapperFilter);
  ASSERT_TRUE(init);
  ASSERT_EQ(init->Init(classes::CWMADecMediaObject, classes::DMOCATEGORY_AUDIO_DECODER), S_OK);
  EXPECT_EQ(PinNames(wrapper.Get()), (std::vector<std::wstring>{L"in0", L"out0"}));
  // A second Init with the same arguments succeeds and does not add the pins again.
  EXPECT_EQ(init->Init(classes::CWMADecMediaObject, classes::DMOCATEGORY_AUDIO_DECODER), S_OK);
  EXPECT_EQ(PinNames(wrapper.Get()), (std::vector<std::wstring>{L"in0", L"out0"}));
  EXPECT_TRUE(TheJournal().Contains(
      "\"DMO Wrapper Filter\".Init({2EEB4ADF-4578-4D10-BCA7-BB955F56320A}, {57F2DB8B-E6BB-4513-9D43-DCD2A6593125})"));
}

TEST_F(FilterTest, AsfReaderHasPinsOnlyAfterASuccessfulLoad) {
  // Pairs the scripted answer of Load with the pins expected after it, so success and failure run
  // through the same steps.
  struct Case {
    HRESULT load;
    std::vector<std::wstring> pins_after;
  };
  for (const Case& c : {Case{S_OK, {L"Raw Audio 0", L"Raw Video 1"}}, Case{E_FAIL, {}}}) {
    // Set in the world before the reader is made. Load then returns this value, whichever path it
    // is given.
    World().Filter(classes::WMAsfReader).file_source_load = c.load;
    const Ref<IBaseFilter> reader = Make(classes::WMAsfReader);
    EXPECT_TRUE(PinNames(reader.Get()).empty());
    const Ref<IFileSourceFilter> source = As<IFileSourceFilter>(reader.Get(), IID_IFileSourceFilter);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Load(L"/media/a.wmv", nullptr), c.load);
    EXPECT_EQ(PinNames(reader.Get()), c.pins_after);
  }
}

TEST_F(FilterTest, SystemClockReadsTheInstallationsTime) {
  Ref<IReferenceClock> clock;
  ASSERT_EQ(CoCreateInstance(classes::SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                             reinterpret_cast<void**>(clock.Put())),
            S_OK);
  // The time is set after the clock was made, so the clock must read the world's time on each call
  // and not keep a value from its creation.
  World().SetTime(123456789);
  REFERENCE_TIME now = 0;
  ASSERT_EQ(clock->GetTime(&now), S_OK);
  EXPECT_EQ(now, 123456789);
  // The clock also offers IPersist, which lets a caller that has just a clock pointer find out its
  // class.
  const Ref<IPersist> persist = As<IPersist>(clock.Get(), IID_IPersist);
  CLSID clsid{};
  ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, classes::SystemClock);
}

}  // namespace
