#pragma once
// Redirects HKEY_CURRENT_USER of this process to a throwaway key, removed afterwards.
// Writes are refused by making a key volatile: the registry creates no lasting key below
// a volatile one (Wine enforces neither key ACLs nor handle access rights on creation).
#include <windows.h>

#include <string>

#include "RegistryStore.h"
#include "ScopedWin.h"

namespace folian::settings::testing {

enum class Refuse {
  Nothing,
  SectionKey,      // the application key exists but no section key can be created in it
  ApplicationKey,  // the application key cannot be created
};

class RegistrySandbox {
 public:
  explicit RegistrySandbox(Refuse refuse = Refuse::Nothing)
      : path_(L"Software\\FolianTests\\Settings-" + std::to_wstring(GetCurrentProcessId())) {
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    HKEY created = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr,
                    refuse == Refuse::ApplicationKey ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                    nullptr, &created, nullptr);
    root_.reset(created);
    if (refuse == Refuse::SectionKey) {
      HKEY parent = nullptr;
      HKEY app = nullptr;
      RegCreateKeyExW(root_.get(), L"Software\\Quenbry\\Folian", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &parent, nullptr);
      const win::ScopedKey ownedParent(parent);
      RegCreateKeyExW(parent, L"1.0", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &app, nullptr);
      const win::ScopedKey ownedApp(app);
    }
    RegOverridePredefKey(HKEY_CURRENT_USER, root_.get());
  }

  ~RegistrySandbox() {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    root_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  }

  RegistrySandbox(const RegistrySandbox&) = delete;
  RegistrySandbox& operator=(const RegistrySandbox&) = delete;

  bool Ready() const { return root_ != nullptr; }

  // The redirected root, for the test's own look at it.
  HKEY Root() const { return root_.get(); }

  // Puts a raw value below the sandbox root.
  void Put(const std::wstring& key, const std::wstring& name, DWORD type, const void* data, DWORD size) const {
    HKEY k = nullptr;
    RegCreateKeyExW(root_.get(), key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k,
                    nullptr);
    const win::ScopedKey owned(k);
    RegSetValueExW(k, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  }
  void PutString(const std::wstring& key, const std::wstring& name, const std::wstring& text) const {
    Put(key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

  // A raw value below the sandbox root: its type and data; type REG_NONE when missing.
  struct RawValue {
    DWORD type = REG_NONE;
    std::wstring text;  // the data as UTF-16, its terminating zero included
  };
  RawValue Get(const std::wstring& key, const std::wstring& name) const {
    RawValue v;
    HKEY k = nullptr;
    if (RegOpenKeyExW(root_.get(), key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return v;
    const win::ScopedKey owned(k);
    DWORD size = 0;
    if (RegQueryValueExW(k, name.c_str(), nullptr, &v.type, nullptr, &size) != ERROR_SUCCESS) return v;
    v.text.assign(size / sizeof(wchar_t), L'\0');
    RegQueryValueExW(k, name.c_str(), nullptr, &v.type, reinterpret_cast<BYTE*>(v.text.data()), &size);
    return v;
  }

 private:
  std::wstring path_;
  win::ScopedKey root_;
};

inline const std::wstring kAppKey = L"Software\\Quenbry\\Folian\\1.0";
inline const std::wstring kSectionKey = L"Software\\Quenbry\\Folian\\1.0\\TForm1";

}  // namespace folian::settings::testing
