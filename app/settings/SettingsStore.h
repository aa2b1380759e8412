#pragma once
// Where the window's settings live: an application key holding one section key per
// window, whose values are strings. The registry is one implementation, a map another.
#include <memory>
#include <optional>
#include <string>

#include "Exceptions.h"

namespace folian::settings {

// A failure of the settings store; the message is the one the user sees.
class ERegistryError : public folian::Exception {
 public:
  using Exception::Exception;

  static ERegistryError InvalidDataType(const std::string& valueName) {
    return ERegistryError("Invalid data type for '" + valueName + "'");
  }
  static ERegistryError GetDataFailed(const std::string& valueName) {
    return ERegistryError("Failed to get data for '" + valueName + "'");
  }
  static ERegistryError CreateKeyFailed(const std::string& keyName) {
    return ERegistryError("Failed to create key " + keyName);
  }
  static ERegistryError SetDataFailed(const std::string& valueName) {
    return ERegistryError("Failed to set data for '" + valueName + "'");
  }
};

// The open application key; closed when the object goes.
class SettingsKey {
 public:
  virtual ~SettingsKey() = default;

  // The text of a string value of `section`; nothing when the section or the value is
  // missing. Throws ERegistryError when the value is not a string or cannot be read.
  virtual std::optional<std::string> ReadString(const std::string& section, const std::string& name) = 0;

  // Writes a string value, creating `section` when missing. Throws ERegistryError when
  // the section cannot be created or the value cannot be set.
  virtual void WriteString(const std::string& section, const std::string& name, const std::string& value) = 0;
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // Opens the application key at `path` below the store's root, creating it when
  // missing. Never fails: a key that can be neither created nor opened reads as empty
  // and refuses every write.
  virtual std::unique_ptr<SettingsKey> Open(const std::string& path) = 0;
};

}  // namespace folian::settings
