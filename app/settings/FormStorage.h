#pragma once
// The form storage: keeps a window's placement and listed text properties in a settings
// store. It restores when the window is shown, saves when the window agrees to close,
// and saves once more at the window's destruction when no save has succeeded yet.
#include <optional>
#include <string>
#include <vector>

#include "FormWindow.h"
#include "SettingsStore.h"

namespace folian::settings {

// A resolved line of StoredProps: the component's name as the window knows it and the
// property's name as written in the line.
struct StoredProp {
  std::string component;
  std::string property;
};

class TFormStorage {
 public:
  TFormStorage(FormWindow& owner, SettingsStore& store) : owner_(owner), store_(store) {}
  TFormStorage(const TFormStorage&) = delete;
  TFormStorage& operator=(const TFormStorage&) = delete;

  // Set by the window's layout before Loaded(); the rest keep the component's defaults.
  bool Active = true;
  // The application key; a leading backslash makes the path start at the store's root.
  std::string IniFileName;
  // The section key; empty means the owner's class name.
  std::string IniSection;
  int Version = 0;
  // Lines "Component.Property", in the order they are stored.
  std::vector<std::string> StoredProps;

  // Resolves StoredProps against the owner once its layout has been loaded: a line that
  // does not give two names, or whose component does not exist, is dropped.
  void Loaded();

  // The owner's events. Each catches every failure of its restore or save and shows it
  // with the owner's error display, so the window opens, closes and goes all the same.
  void FormShow();
  // Called once the owner has agreed to close.
  void FormCloseQuery();
  void FormDestroy();

  // The restore and the save themselves; they throw folian::Exception. A value of the
  // wrong type does not stop the restore: it gives its default, the restore runs to its
  // end, and then the first such failure is thrown, so the next save repairs the key.
  void RestoreFormPlacement();
  void SaveFormPlacement();

  bool Restored() const noexcept { return restored_; }
  bool Saved() const noexcept { return saved_; }
  const std::vector<StoredProp>& ResolvedProps() const noexcept { return resolved_; }

 private:
  std::string Section() const;
  std::string ApplicationKeyPath() const;
  std::optional<std::string> ValueName(const StoredProp& prop) const;

  int ReadInteger(SettingsKey& key, const std::string& name, int fallback);
  std::string ReadString(SettingsKey& key, const std::string& name, const std::string& fallback);
  void Write(SettingsKey& key, const std::string& name, const std::string& value);

  void RestorePlacement(SettingsKey& key);
  void RestorePosition(SettingsKey& key);
  void RestoreState(SettingsKey& key);
  void RestoreProperties(SettingsKey& key);
  void UpdateMaxPosition();
  void SavePlacement(SettingsKey& key);
  void SaveProperties(SettingsKey& key);

  template <typename Action>
  void Guarded(Action action);

  FormWindow& owner_;
  SettingsStore& store_;
  std::vector<StoredProp> resolved_;
  bool restored_ = false;
  bool saved_ = false;
  bool savingAtDestroy_ = false;
  // The first failed read of the running restore, thrown once the restore has ended.
  std::optional<ERegistryError> readFailure_;
};

}  // namespace folian::settings
