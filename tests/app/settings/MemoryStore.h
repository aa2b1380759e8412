/*
 * Keeps sections of named values in plain maps, so a test can prepare them, run the code that uses
 * a settings store and inspect the result. Keys handed out by Open work directly on the store's
 * public members, so the store must outlive them. The path is logged but selects nothing: all keys
 * see the same sections.
 */
#pragma once
// An in-memory settings store that logs what is read and written and refuses on demand.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SettingsStore.h"

namespace folian::settings::testing {

struct StoredValue {
  std::string text;
  bool isString = true;  // false stands for a value of another registry type
};

class MemoryStore : public SettingsStore {
 public:
  using Section = std::map<std::string, StoredValue>;

  std::map<std::string, Section> sections;
  std::vector<std::string> openedPaths;
  std::vector<std::string> reads;
  std::vector<std::pair<std::string, std::string>> writes;
  std::set<std::string> refusedValues;
  bool refuseSections = false;

  std::unique_ptr<SettingsKey> Open(const std::string& path) override {
    openedPaths.push_back(path);
    return std::make_unique<Key>(*this);
  }

  // Fills the section with string values.
  void Put(const std::string& section, const std::map<std::string, std::string>& values) {
    // Adds to the section or overwrites in it; values not named here stay.
    for (const auto& [name, text] : values) sections[section][name] = {text, true};
  }

 private:
  class Key : public SettingsKey {
   public:
    explicit Key(MemoryStore& store) : store_(store) {}

    std::optional<std::string> ReadString(const std::string& section, const std::string& name) override {
      // Logged before the lookup, so misses and wrong types appear in the log too.
      store_.reads.push_back(name);
      const auto s = store_.sections.find(section);
      if (s == store_.sections.end()) return std::nullopt;
      const auto v = s->second.find(name);
      if (v == s->second.end()) return std::nullopt;
      if (!v->second.isString) throw ERegistryError::InvalidDataType(name);
      return v->second.text;
    }

    void WriteString(const std::string& section, const std::string& name, const std::string& value) override {
      // The section is refused before the value is looked at. Both refusals come before the change
      // and the log entry, so writes holds successful writes only.
      if (store_.refuseSections) throw ERegistryError::CreateKeyFailed(section);
      if (store_.refusedValues.count(name) != 0) throw ERegistryError::SetDataFailed(name);
      store_.sections[section][name] = {value, true};
      store_.writes.emplace_back(name, value);
    }

   private:
    MemoryStore& store_;
  };
};

}  // namespace folian::settings::testing
