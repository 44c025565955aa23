// The COM runtime of our platform: apartments, task memory, the class registry behind CoCreateInstance.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/com/interfaces.h"

HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD model);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* memory);
void CoFreeUnusedLibraries();

namespace platform::com {

// What an installation registers for one class. `intermediate` filters (decoders, converters) are the
// ones the graph builder's intelligent Connect may insert, tried in descending `merit`.
struct ClassInfo {
  std::wstring name;
  std::function<HRESULT(REFIID riid, void** object)> create;
  bool intermediate = false;
  DWORD merit = 0;
};

class ClassRegistry {
 public:
  void Register(REFCLSID clsid, ClassInfo info);  // replaces an earlier registration
  void Unregister(REFCLSID clsid);
  void Clear();
  const ClassInfo* Find(REFCLSID clsid) const;
  // What CoFreeUnusedLibraries lets go of: what the installation keeps for the graphs it may build
  // (processes, loaded code) while none is built. Clear forgets it.
  void OnFreeUnused(std::function<void()> release);
  void FreeUnused() const;
  // Intermediate classes, highest merit first (registration order among equals).
  std::vector<CLSID> IntermediatesByMerit() const;

 private:
  struct Entry {
    CLSID clsid;
    ClassInfo info;
  };
  std::vector<Entry> entries_;
  std::function<void()> release_unused_;
};

ClassRegistry& Classes();

// How many CoInitialize calls on this thread are not yet matched by CoUninitialize.
int ApartmentDepth();

}  // namespace platform::com
