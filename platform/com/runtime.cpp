/*
 * Creates objects by class id: a process-wide table maps each id to a factory, and a per-thread
 * count tells whether the calling thread has entered COM. A creation call consults the step faults
 * first, then the thread's count and the table, and only then runs the factory. Initialisation and
 * creation results go to the journal, failures included. Classes must be registered, and the
 * thread initialised, before anything can be created.
 */
#include "platform/com/runtime.h"

#include <algorithm>
#include <cstdlib>

#include "platform/com/journal.h"
#include "platform/com/step_faults.h"

namespace {

// Each thread enters an apartment of one model and stays in it until its last CoUninitialize.
struct Apartment {
  int depth = 0;
  bool single_threaded = false;
};

thread_local Apartment this_thread_apartment;

std::string ClassText(REFCLSID clsid) {
  const platform::com::ClassInfo* info = platform::com::Classes().Find(clsid);
  return info ? platform::Narrow(info->name) : platform::GuidText(clsid);
}

// Repeating the same model succeeds with S_FALSE and still needs its own CoUninitialize. Two
// apartment-threaded calls give S_OK, S_FALSE and depth 2; asking for the other model then fails
// and leaves the depth at 2.
HRESULT EnterApartment(void* reserved, DWORD model) {
  if (reserved) return E_INVALIDARG;
  const bool single_threaded = (model & COINIT_APARTMENTTHREADED) != 0;
  Apartment& apartment = this_thread_apartment;
  if (apartment.depth == 0) {
    apartment.single_threaded = single_threaded;
    apartment.depth = 1;
    return S_OK;
  }
  if (apartment.single_threaded != single_threaded) return RPC_E_CHANGED_MODE;
  ++apartment.depth;
  return S_FALSE;
}

HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (this_thread_apartment.depth == 0) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  const platform::com::ClassInfo* info = platform::com::Classes().Find(clsid);
  // Every class of our installations is an in-process server.
  if (!info || !info->create || (context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  // The factory runs through a pointer into the registry's vector, so it must not register or
  // remove classes.
  const HRESULT hr = info->create(riid, object);
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

}  // namespace

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(void* reserved, DWORD model) {
  const HRESULT hr = EnterApartment(reserved, model);
  platform::TheJournal().Record("CoInitialize = " + platform::HresultText(hr));
  return hr;
}

void CoUninitialize() {
  platform::TheJournal().Record("CoUninitialize");
  // A surplus call is journalled but cannot take the depth below zero, so the next CoInitialize
  // still enters properly.
  if (this_thread_apartment.depth > 0) --this_thread_apartment.depth;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  const std::string step = "CoCreateInstance " + ClassText(clsid) + " ctx=" + std::to_string(context);
  HRESULT hr = E_FAIL;
  // A struck step fails with E_FAIL without running the factory, and clears the output as an
  // ordinary failure does.
  if (!platform::TheStepFaults().Strikes(step)) {
    hr = CreateInstance(clsid, outer, context, riid, object);
  } else if (object) {
    *object = nullptr;
  }
  platform::TheJournal().Record(step + " = " + platform::HresultText(hr));
  return hr;
}

void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size); }

void CoTaskMemFree(void* memory) { std::free(memory); }

void CoFreeUnusedLibraries() { platform::com::Classes().FreeUnused(); }

namespace platform::com {

void ClassRegistry::Register(REFCLSID clsid, ClassInfo info) {
  // Registering a class again replaces its entry in place, so its position among classes of equal
  // merit is kept.
  for (Entry& entry : entries_) {
    if (entry.clsid == clsid) {
      entry.info = std::move(info);
      return;
    }
  }
  entries_.push_back({clsid, std::move(info)});
}

void ClassRegistry::Unregister(REFCLSID clsid) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.clsid == clsid; }),
                 entries_.end());
}

void ClassRegistry::Clear() {
  entries_.clear();
  release_unused_ = nullptr;
}

void ClassRegistry::OnFreeUnused(std::function<void()> release) { release_unused_ = std::move(release); }

void ClassRegistry::FreeUnused() const {
  if (release_unused_) release_unused_();
}

// The pointer is valid only until the registry next changes.
const ClassInfo* ClassRegistry::Find(REFCLSID clsid) const {
  for (const Entry& entry : entries_)
    if (entry.clsid == clsid) return &entry.info;
  return nullptr;
}

// The stable sort keeps registration order among equals: A, B and C with merits 5, 8 and 5 come
// out as B, A, C.
std::vector<CLSID> ClassRegistry::IntermediatesByMerit() const {
  std::vector<const Entry*> found;
  for (const Entry& entry : entries_)
    if (entry.info.intermediate) found.push_back(&entry);
  std::stable_sort(found.begin(), found.end(),
                   [](const Entry* a, const Entry* b) { return a->info.merit > b->info.merit; });
  std::vector<CLSID> classes;
  classes.reserve(found.size());
  for (const Entry* entry : found) classes.push_back(entry->clsid);
  return classes;
}

ClassRegistry& Classes() {
  // Built on first use, so registrations made during static initialisation already find it.
  static ClassRegistry registry;
  return registry;
}

int ApartmentDepth() { return this_thread_apartment.depth; }

}  // namespace platform::com
