#pragma once
// The settings store in the registry: string values (REG_SZ) through the W functions,
// which the 8-bit functions read back as text, so stored settings stay compatible.
#include <windows.h>

#include <memory>
#include <string>

#include "SettingsStore.h"

namespace folian::settings {

class RegistryStore : public SettingsStore {
 public:
  // `root` is a predefined key such as HKEY_CURRENT_USER; it is never closed.
  explicit RegistryStore(HKEY root = HKEY_CURRENT_USER) : root_(root) {}

  // Opens the key for reading and writing, creating it when missing.
  std::unique_ptr<SettingsKey> Open(const std::string& path) override;

 private:
  HKEY root_;
};

}  // namespace folian::settings
