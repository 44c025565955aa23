/*
 * Opens or creates a key under HKEY_CURRENT_USER and returns it as an object that owns the handle,
 * writes DWORD values through it and closes it on destruction.
 */
#include "os/win32/registry_key.h"

namespace vod::os::win32 {

namespace {

class Win32RegistryKey final : public RegistryKey {
 public:
  explicit Win32RegistryKey(HKEY key) : key_(key) {}
  // A copy would close the same handle a second time.
  Win32RegistryKey(const Win32RegistryKey&) = delete;
  Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;
  ~Win32RegistryKey() override { RegCloseKey(key_); }

  bool WriteDword(const std::string& name, std::uint32_t value) override {
    const DWORD data = value;
    return RegSetValueExA(key_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) ==
           ERROR_SUCCESS;
  }

 private:
  HKEY key_;
};

}  // namespace

std::unique_ptr<RegistryKey> OpenOrCreateCurrentUserKey(const std::string& path) {
  HKEY key = nullptr;
  const LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr);
  // Only an open handle is ever wrapped, so the destructor closes it unchecked.
  if (result != ERROR_SUCCESS || !key) return nullptr;
  return std::make_unique<Win32RegistryKey>(key);
}

}  // namespace vod::os::win32
