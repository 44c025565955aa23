// The COM runtime as the engine relies on it: one apartment per thread with the documented answers,
// CoCreateInstance's failures and the journal entry each call leaves, and the class registry.
#include "platform/com/runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/com/journal.h"
#include "platform/com/live_objects.h"
#include "platform/graph/com_object.h"

namespace {

using platform::TheJournal;

// The ids differ only in their last byte. The fixture registers the first two and removes the
// third, so looking up the third fails whatever the process-wide registry held before.
constexpr CLSID kThingClass = {0x7E570002, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr CLSID kFailingClass = {0x7E570002, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr CLSID kMissingClass = {0x7E570002, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};

class Thing final : public platform::ComObject<IPersist> {
 public:
  Thing() : ComObject("test thing") {}
  STDMETHOD(GetClassID)(CLSID* clsid) override {
    *clsid = kThingClass;
    return S_OK;
  }

 private:
  // Only IPersist is named here, yet cases below create a Thing through IID_IUnknown and expect
  // S_OK, so they count on the base class to answer for IUnknown.
  void* Interface(REFIID riid) override { return riid == IID_IPersist ? static_cast<IPersist*>(this) : nullptr; }
};

// Runs `body` on a thread of its own, which starts outside any apartment.
template <class Body>
void OnFreshThread(Body body) {
  std::thread thread(body);
  // Joining before returning lets a body write to the caller's locals by reference and lets the
  // caller read them afterwards without a lock.
  thread.join();
}

enum class Call { CoInitialize, CoInitializeSta, CoInitializeMta, CoInitializeReserved, CoUninitialize };

struct Step {
  Call call;
  HRESULT hr;  // not checked for CoUninitialize
  int depth;   // afterwards
  const char* journal;
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

struct Outcome {
  HRESULT hr;
  int depth;
};

// Makes one call and reads the depth on the same thread straight after, since the apartment
// belongs to the calling thread. CoUninitialize returns nothing, so its hr stays at the S_OK set
// here and carries no meaning.
Outcome Perform(Call call) {
  int reserved = 0;
  HRESULT hr = S_OK;
  switch (call) {
    case Call::CoInitialize:
      hr = CoInitialize(nullptr);
      break;
    case Call::CoInitializeSta:
      hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      break;
    case Call::CoInitializeMta:
      hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      break;
    case Call::CoInitializeReserved:
      // The parameter is reserved and must be null; the address of a local is enough to have the
      // call refused with E_INVALIDARG.
      hr = CoInitialize(&reserved);
      break;
    case Call::CoUninitialize:
      CoUninitialize();
      break;
  }
  return {hr, platform::com::ApartmentDepth()};
}

// The depth counts successful entries, S_FALSE included: the single-threaded scenario climbs 1, 2,
// 3, and the refused change of mode leaves it at 3. Three CoUninitialize calls bring it back to 0,
// and a fourth keeps it at 0 but still leaves a journal entry.
TEST(ApartmentTest, EachCallAnswersAsTheThreadsApartmentDecides) {
  const Scenario scenarios[] = {
      {"single-threaded",
       {
           {Call::CoInitializeReserved, E_INVALIDARG, 0, "CoInitialize = 0x80070057"},
           {Call::CoInitialize, S_OK, 1, "CoInitialize = S_OK"},
           {Call::CoInitialize, S_FALSE, 2, "CoInitialize = S_FALSE"},
           {Call::CoInitializeSta, S_FALSE, 3, "CoInitialize = S_FALSE"},
           {Call::CoInitializeMta, RPC_E_CHANGED_MODE, 3, "CoInitialize = 0x80010106"},
           {Call::CoUninitialize, S_OK, 2, "CoUninitialize"},
           {Call::CoUninitialize, S_OK, 1, "CoUninitialize"},
           {Call::CoUninitialize, S_OK, 0, "CoUninitialize"},
           {Call::CoUninitialize, S_OK, 0, "CoUninitialize"},
           // Once out of its apartment, the thread may enter the other kind.
           {Call::CoInitializeMta, S_OK, 1, "CoInitialize = S_OK"},
           {Call::CoUninitialize, S_OK, 0, "CoUninitialize"},
       }},
      {"multithreaded",
       {
           {Call::CoInitializeMta, S_OK, 1, "CoInitialize = S_OK"},
           {Call::CoInitialize, RPC_E_CHANGED_MODE, 1, "CoInitialize = 0x80010106"},
           {Call::CoInitializeMta, S_FALSE, 2, "CoInitialize = S_FALSE"},
           {Call::CoUninitialize, S_OK, 1, "CoUninitialize"},
           {Call::CoUninitialize, S_OK, 0, "CoUninitialize"},
       }},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    TheJournal().Clear();
    std::vector<Outcome> outcomes;
    // A new thread for each scenario starts at depth 0, and all of its steps must share that
    // thread. The outcomes are only collected here and are checked after the join.
    OnFreshThread([&] {
      for (const Step& step : scenario.steps) outcomes.push_back(Perform(step.call));
    });
    ASSERT_EQ(outcomes.size(), scenario.steps.size());
    std::vector<std::string> journal;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& step = scenario.steps[i];
      if (step.call != Call::CoUninitialize) {
        EXPECT_EQ(outcomes[i].hr, step.hr);
      }
      EXPECT_EQ(outcomes[i].depth, step.depth);
      journal.push_back(step.journal);
    }
    // The whole journal is compared, so an additional entry or a different order fails too; this
    // is why it is cleared before each scenario.
    EXPECT_EQ(TheJournal().Entries(), journal);
  }
}

TEST(ApartmentTest, ThreadsDoNotShareApartments) {
  HRESULT outer_first = E_FAIL, inner = E_FAIL;
  int outer_depth_after = -1, inner_depth = -1;
  OnFreshThread([&] {
    outer_first = CoInitialize(nullptr);
    // The inner thread enters the multithreaded kind while the outer one sits in a single-threaded
    // apartment. Shared state would give RPC_E_CHANGED_MODE here, and the inner CoUninitialize
    // could lower the outer depth.
    OnFreshThread([&] {
      inner = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      inner_depth = platform::com::ApartmentDepth();
      CoUninitialize();
    });
    outer_depth_after = platform::com::ApartmentDepth();
    CoUninitialize();
  });
  EXPECT_EQ(outer_first, S_OK);
  EXPECT_EQ(inner, S_OK);
  EXPECT_EQ(inner_depth, 1);
  EXPECT_EQ(outer_depth_after, 1);
}

class CoCreateInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    // The registry is process-wide, so a copy is kept and put back in TearDown; later tests then
    // see the classes as they were.
    saved_ = platform::com::Classes();
    platform::com::Classes().Register(kThingClass, {L"Test Thing", [](REFIID riid, void** object) {
                                                      return platform::CreateComObject<Thing>(riid, object);
                                                    }});
    platform::com::Classes().Register(kFailingClass, {L"Failing Thing", [](REFIID, void** object) {
                                                        *object = nullptr;
                                                        return E_OUTOFMEMORY;
                                                      }});
    platform::com::Classes().Unregister(kMissingClass);
    baseline_ = platform::LiveObjectCount();
  }
  void TearDown() override {
    // A test must have released its objects by now: a reference left over from a CoCreateInstance
    // call shows as a count above the baseline.
    EXPECT_EQ(platform::LiveObjectCount(), baseline_);
    platform::com::Classes() = saved_;
  }

 private:
  platform::com::ClassRegistry saved_;
  std::size_t baseline_ = 0;
};

TEST_F(CoCreateInstanceTest, AnswersAndRecordsEveryCall) {
  struct Case {
    const char* name;
    bool in_apartment;
    bool aggregate;
    CLSID clsid;
    DWORD context;
    IID iid;
    HRESULT hr;
    std::string journal;
  };
  // The journal shows a registered class by its name; one that is not registered has no name, so
  // its id is written out instead.
  const std::string missing = platform::GuidText(kMissingClass);
  // The ctx number is the context as the caller passed it: CLSCTX_INPROC_SERVER is 1 and
  // CLSCTX_INPROC_HANDLER is 2, so both together read 3, and CLSCTX_LOCAL_SERVER reads 4. Refused
  // calls are journalled as well, with the failure code in hexadecimal.
  const Case cases[] = {
      {"created", true, false, kThingClass, CLSCTX_INPROC_SERVER, IID_IPersist, S_OK,
       "CoCreateInstance Test Thing ctx=1 = S_OK"},
      {"context as passed", true, false, kThingClass, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IUnknown, S_OK,
       "CoCreateInstance Test Thing ctx=3 = S_OK"},
      {"interface not offered", true, false, kThingClass, CLSCTX_INPROC_SERVER, IID_IBaseFilter, E_NOINTERFACE,
       "CoCreateInstance Test Thing ctx=1 = 0x80004002"},
      {"class not registered", true, false, kMissingClass, CLSCTX_INPROC_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG,
       "CoCreateInstance " + missing + " ctx=1 = 0x80040154"},
      {"out of process only", true, false, kThingClass, CLSCTX_LOCAL_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG,
       "CoCreateInstance Test Thing ctx=4 = 0x80040154"},
      {"aggregation", true, true, kThingClass, CLSCTX_INPROC_SERVER, IID_IUnknown, CLASS_E_NOAGGREGATION,
       "CoCreateInstance Test Thing ctx=1 = 0x80040110"},
      {"factory failure", true, false, kFailingClass, CLSCTX_INPROC_SERVER, IID_IUnknown, E_OUTOFMEMORY,
       "CoCreateInstance Failing Thing ctx=1 = 0x8007000E"},
      {"no apartment", false, false, kThingClass, CLSCTX_INPROC_SERVER, IID_IUnknown, CO_E_NOTINITIALIZED,
       "CoCreateInstance Test Thing ctx=1 = 0x800401F0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheJournal().Clear();
    HRESULT hr = E_FAIL;
    bool object_given = true;
    OnFreshThread([&] {
      if (c.in_apartment) CoInitialize(nullptr);
      platform::Ref<IUnknown> outer;
      if (c.aggregate) platform::CreateComObject<Thing>(IID_IUnknown, reinterpret_cast<void**>(outer.Put()));
      Thing sentinel;  // a failed call must not leave this in the out slot
      void* object = static_cast<IPersist*>(&sentinel);
      hr = CoCreateInstance(c.clsid, outer.Get(), c.context, c.iid, &object);
      object_given = object != nullptr;
      // A successful call hands over one reference, which is given back here so that the live
      // object count returns to the baseline.
      if (object) static_cast<IUnknown*>(object)->Release();
      if (c.in_apartment) CoUninitialize();
    });
    EXPECT_EQ(hr, c.hr);
    EXPECT_EQ(object_given, c.hr == S_OK);
    EXPECT_EQ(TheJournal().Matching("CoCreateInstance"), std::vector<std::string>{c.journal});
  }
}

TEST_F(CoCreateInstanceTest, RefusesANullOutSlot) {
  HRESULT hr = S_OK;
  OnFreshThread([&] {
    CoInitialize(nullptr);
    hr = CoCreateInstance(kThingClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr);
    CoUninitialize();
  });
  EXPECT_EQ(hr, E_POINTER);
}

TEST(ClassRegistryTest, IntermediatesComeByMeritThenRegistrationOrder) {
  const auto clsid = [](BYTE n) { return CLSID{0x7E570003, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, n}}; };
  const auto info = [](const wchar_t* name, bool intermediate, DWORD merit) {
    return platform::com::ClassInfo{name, nullptr, intermediate, merit};
  };
  // A registry of its own, so the process-wide one needs no saving. The factories are null because
  // nothing is created from it.
  platform::com::ClassRegistry registry;
  registry.Register(clsid(1), info(L"A", true, 5));
  registry.Register(clsid(2), info(L"B", false, 99));
  registry.Register(clsid(3), info(L"C", true, 9));
  registry.Register(clsid(4), info(L"D", true, 5));
  registry.Register(clsid(5), info(L"E", true, 5));
  registry.Register(clsid(5), info(L"E again", true, 1));  // replaces the earlier registration

  // B has the highest merit, 99, but is not an intermediate and is left out. C comes first with 9,
  // A and D tie at 5 and keep their registration order, and E follows with its new merit of 1,
  // listed once although registered twice.
  EXPECT_EQ(registry.IntermediatesByMerit(), (std::vector<CLSID>{clsid(3), clsid(1), clsid(4), clsid(5)}));
  ASSERT_NE(registry.Find(clsid(5)), nullptr);
  EXPECT_EQ(registry.Find(clsid(5))->name, L"E again");

  registry.Unregister(clsid(3));
  EXPECT_EQ(registry.Find(clsid(3)), nullptr);
  EXPECT_EQ(registry.IntermediatesByMerit(), (std::vector<CLSID>{clsid(1), clsid(4), clsid(5)}));
  registry.Clear();
  EXPECT_EQ(registry.Find(clsid(2)), nullptr);
  EXPECT_TRUE(registry.IntermediatesByMerit().empty());
}

}  // namespace
