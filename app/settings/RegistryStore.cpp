#include "RegistryStore.h"

#include <vector>

#include "ScopedWin.h"
#include "Unicode.h"

namespace folian::settings {

namespace {

class RegistryKey : public SettingsKey {
 public:
  explicit RegistryKey(win::ScopedKey key) : key_(std::move(key)) {}

  std::optional<std::string> ReadString(const std::string& section, const std::string& name) override {
    if (!key_) return std::nullopt;
    HKEY raw = nullptr;
    if (RegOpenKeyExW(key_.get(), Widen(section).c_str(), 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    const win::ScopedKey sectionKey(raw);
    const std::wstring wideName = Widen(name);

    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(sectionKey.get(), wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::vector<wchar_t> data;
    // A value that keeps growing while it is read is given up after a few tries.
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryError::InvalidDataType(name);
      if (size == 0) return std::string();
      // One spare character so that data without its terminating zero still ends in one.
      data.assign(size / sizeof(wchar_t) + 2, L'\0');
      DWORD got = size;
      const LSTATUS status = RegQueryValueExW(sectionKey.get(), wideName.c_str(), nullptr, &type,
                                              reinterpret_cast<BYTE*>(data.data()), &got);
      // The value grew since its size was taken: take the new size and read again.
      if (status == ERROR_MORE_DATA) {
        size = got;
        continue;
      }
      if (status != ERROR_SUCCESS) throw ERegistryError::GetDataFailed(name);
      if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryError::InvalidDataType(name);
      // The text ends at the first zero character.
      return Narrow(std::wstring_view(data.data()));
    }
    throw ERegistryError::GetDataFailed(name);
  }

  void WriteString(const std::string& section, const std::string& name, const std::string& value) override {
    HKEY raw = nullptr;
    if (!key_ || RegCreateKeyExW(key_.get(), Widen(section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                 nullptr, &raw, nullptr) != ERROR_SUCCESS) {
      throw ERegistryError::CreateKeyFailed(section);
    }
    const win::ScopedKey sectionKey(raw);
    const std::wstring data = Widen(value);
    const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(sectionKey.get(), Widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       bytes) != ERROR_SUCCESS) {
      throw ERegistryError::SetDataFailed(name);
    }
  }

 private:
  win::ScopedKey key_;  // empty when the application key could not be opened at all
};

}  // namespace

std::unique_ptr<SettingsKey> RegistryStore::Open(const std::string& path) {
  HKEY raw = nullptr;
  if (RegCreateKeyExW(root_, Widen(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                      &raw, nullptr) != ERROR_SUCCESS) {
    raw = nullptr;
  }
  return std::make_unique<RegistryKey>(win::ScopedKey(raw));
}

}  // namespace folian::settings
