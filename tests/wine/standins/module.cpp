// The stand-ins' COM in-process server: the class table, the class factory, and registration under
// HKEY_CLASSES_ROOT\CLSID. Nothing is registered with the filter mapper, so intelligent connection
// never picks a stand-in on its own.
#include <cwchar>
#include <iterator>
#include <new>
#include <string>

#include "graph/catalogue.h"
#include "standins.h"

namespace {

using Create = HRESULT (*)(const CLSID&, REFIID, void**);

// One row of the class table. `create` is handed the row's class identifier, so several rows can
// share one function and still report different identifiers.
struct StandIn {
  const CLSID* clsid;
  const wchar_t* name;
  Create create;
};

// DllGetClassObject, DllRegisterServer and DllUnregisterServer all walk this table, so a row added
// here is served, registered and removed without further changes. The name is only written to the
// registry as the key's default value; lookup goes by the identifier.
const StandIn kStandIns[] = {
    {&vod::clsid::PrimaryFileSource, L"PrimaryFileSource", standins::CreateFileSource},
    {&vod::clsid::SecondaryFileSource, L"SecondaryFileSource", standins::CreateFileSource},
    {&vod::clsid::MatroskaSource, L"MatroskaSource", standins::CreateMatroskaSource},
    {&vod::clsid::MainConceptDemux, L"MainConceptDemux", standins::CreateMainConceptDemux},
    {&vod::clsid::DivxSplitter, L"DivxSplitter", standins::CreateDivxSplitter},
    {&vod::clsid::RealMediaSplitter, L"RealMediaSplitter", standins::CreateRealMediaSplitter},
    {&vod::clsid::ElecardVideoDecoder, L"ElecardVideoDecoder", standins::CreateVideoDecoder},
    {&vod::clsid::FallbackVideoDecoder1, L"FallbackVideoDecoder1", standins::CreateVideoDecoder},
    {&vod::clsid::FallbackVideoDecoder2, L"FallbackVideoDecoder2", standins::CreateVideoDecoder},
    {&vod::clsid::DivxVideoDecoder, L"DivxVideoDecoder", standins::CreateVideoDecoder},
    {&vod::clsid::RealVideoDecoder, L"RealVideoDecoder", standins::CreateVideoDecoder},
    {&vod::clsid::AudioDecoderFilter, L"AudioDecoderFilter", standins::CreateAudioDecoder},
    {&vod::clsid::MatroskaAudioDecoder, L"MatroskaAudioDecoder", standins::CreateAudioDecoder},
    {&vod::clsid::RealAudioDecoder, L"RealAudioDecoder", standins::CreateAudioDecoder},
    {&vod::clsid::StreamSwitcher, L"StreamSwitcher", standins::CreateStreamSwitcher},
    {&vod::clsid::ChannelSelector, L"ChannelSelector", standins::CreateChannelSelector},
    {&vod::clsid::InfTee, L"Infinite Pin Tee", standins::CreateInfTee},
};

// Set when the process attaches. DllRegisterServer needs it because a null module would give the
// path of the running program, not of this library.
HMODULE g_module = nullptr;

// Makes objects for one table row; DllGetClassObject creates a new factory for each request.
class ClassFactory : public IClassFactory {
 public:
  explicit ClassFactory(const StandIn& stand_in) : stand_in_(stand_in) {}
  virtual ~ClassFactory() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The create functions take no outer object, so aggregation is refused before anything is
    // made.
    if (outer) return CLASS_E_NOAGGREGATION;
    return stand_in_.create(*stand_in_.clsid, iid, out);
  }
  // There is no lock count to keep, since DllCanUnloadNow never agrees to unloading.
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  // A reference is enough: the rows are static and last as long as the module.
  const StandIn& stand_in_;
  LONG refs_ = 1;
};

std::wstring KeyOf(const CLSID& clsid) {
  // The braced text form of a GUID takes 38 characters and a terminator, so 64 leaves room to
  // spare.
  wchar_t text[64];
  StringFromGUID2(clsid, text, 64);
  return std::wstring(L"CLSID\\") + text;
}

// Writes one string value and returns the Win32 status of the first step that fails. A null `name`
// sets the key's default value.
LONG SetString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle;
  // This opens the key if it exists and creates it otherwise, missing parent keys included, so
  // registering again overwrites the old values.
  LONG status = RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return status;
  // The registry wants the size in bytes with the terminator: "Both" is (4 + 1) * 2 = 10.
  status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  return status;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const StandIn& stand_in : kStandIns) {
    if (!IsEqualGUID(clsid, *stand_in.clsid)) continue;
    auto* factory = new (std::nothrow) ClassFactory(stand_in);
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(iid, out);
    // The factory starts with one reference and a successful query adds the caller's. Dropping the
    // first leaves the caller as sole owner, or deletes the factory if the interface was refused.
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Objects handed out keep no count of the module; it stays loaded for the life of the process.
extern "C" HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }

extern "C" HRESULT WINAPI DllRegisterServer() {
  wchar_t path[MAX_PATH];
  if (!GetModuleFileNameW(g_module, path, MAX_PATH)) return HRESULT_FROM_WIN32(GetLastError());
  for (const StandIn& stand_in : kStandIns) {
    const std::wstring key = KeyOf(*stand_in.clsid);
    // The class key gets the name, and its InprocServer32 subkey gets the library path and the
    // threading model. The first failure ends the loop; rows already written stay registered.
    if (SetString(HKEY_CLASSES_ROOT, key, nullptr, stand_in.name) != ERROR_SUCCESS ||
        SetString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr, path) != ERROR_SUCCESS ||
        SetString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel", L"Both") != ERROR_SUCCESS) {
      return SELFREG_E_CLASS;
    }
  }
  return S_OK;
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
  for (const StandIn& stand_in : kStandIns) {
    const std::wstring key = KeyOf(*stand_in.clsid);
    // The subkey goes first because RegDeleteKeyW doesn't delete a key that still has subkeys.
    // Results are ignored, so a class that was never registered doesn't stop the others from being
    // removed.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, (key + L"\\InprocServer32").c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
  }
  return S_OK;
}
