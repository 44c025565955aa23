// What the graph manager asks of the objects in it: identities, classes, pins and their peers, all
// through the filters' and pins' public interfaces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/com/interfaces.h"
#include "platform/com/journal.h"
#include "platform/com/runtime.h"
#include "platform/graph/com_object.h"

namespace platform {

// COM identity: the object's own IUnknown (not counted).
inline IUnknown* IdentityOf(IUnknown* object) {
  IUnknown* unknown = nullptr;
  if (object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)) != S_OK || !unknown) return object;
  unknown->Release();
  return unknown;
}

inline std::optional<CLSID> ClassIdOf(IUnknown* object) {
  IPersist* persist = nullptr;
  if (object->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)) != S_OK || !persist) return {};
  const Ref<IPersist> held = Ref<IPersist>::Adopt(persist);
  CLSID clsid{};
  if (held->GetClassID(&clsid) != S_OK) return {};
  return clsid;
}

// The registered name of a class, else its GUID in registry form.
inline std::string ClassText(const CLSID& clsid) {
  const com::ClassInfo* info = com::Classes().Find(clsid);
  return info ? Narrow(info->name) : GuidText(clsid);
}

// The class of any object, as ClassText gives it; "unknown" when the object does not say.
inline std::string ClassTextOf(IUnknown* object) {
  const std::optional<CLSID> clsid = ClassIdOf(object);
  return clsid ? ClassText(*clsid) : "unknown";
}

inline std::wstring WideClassText(const CLSID& clsid) {
  const com::ClassInfo* info = com::Classes().Find(clsid);
  return info ? info->name : Widen(GuidText(clsid));
}

struct PinFacts {
  Ref<IBaseFilter> filter;  // empty when the pin does not say
  std::wstring name;
  PIN_DIRECTION direction = PINDIR_INPUT;
};

inline PinFacts FactsOf(IPin* pin) {
  PIN_INFO info{};
  if (pin->QueryPinInfo(&info) != S_OK) return {};
  info.achName[MAX_PIN_NAME - 1] = L'\0';
  return {Ref<IBaseFilter>::Adopt(info.pFilter), info.achName, info.dir};
}

// The pin connected to `pin`; empty when it is not connected.
inline Ref<IPin> PeerOf(IPin* pin) {
  IPin* peer = nullptr;
  if (pin->ConnectedTo(&peer) != S_OK || !peer) return {};
  return Ref<IPin>::Adopt(peer);
}

// The filter's pins as it lists them now.
inline std::vector<Ref<IPin>> PinsOf(IBaseFilter* filter) {
  std::vector<Ref<IPin>> pins;
  IEnumPins* raw = nullptr;
  if (filter->EnumPins(&raw) != S_OK || !raw) return pins;
  const Ref<IEnumPins> walker = Ref<IEnumPins>::Adopt(raw);
  IPin* pin = nullptr;
  while (walker->Next(1, &pin, nullptr) == S_OK && pin) {
    pins.push_back(Ref<IPin>::Adopt(pin));
    pin = nullptr;
  }
  return pins;
}

// Undoes a connection on both ends, as a graph manager must: each pin only lets go of its own side.
inline void DisconnectBothSides(IPin* pin) {
  if (const Ref<IPin> peer = PeerOf(pin)) peer->Disconnect();
  pin->Disconnect();
}

}  // namespace platform
