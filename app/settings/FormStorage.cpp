/*
 * Saves a form's placement and selected properties as texts in a settings key, and restores them.
 * Loaded resolves StoredProps into the list that both directions walk, so it has to run before
 * either. While Active is set, showing the form restores, the close query saves, and destruction
 * saves only if no save has completed since the last restore. A save does nothing until a restore
 * has set restored_. Registry read errors in the placement fall back to defaults and the first is
 * thrown once the restore is done, while write errors end the save at once.
 */
#include "FormStorage.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>

#include "SettingsText.h"
#include "Text.h"

namespace folian::settings {

namespace {

const std::string kFormVersion = "FormVersion";
const std::string kFlags = "Flags";
const std::string kShowCmd = "ShowCmd";
const std::string kPixelsPerInch = "PixelsPerInch";
const std::string kMinMaxPos = "MinMaxPos";
const std::string kNormPos = "NormPos";
const std::string kVisible = "Visible";

// left + extent without overflow: a stored position far out stays an int.
int Offset(int origin, int extent) {
  // The sum is formed in 64 bits, where two ints cannot overflow, and then clamped to the int
  // range.
  const std::int64_t sum = std::int64_t{origin} + extent;
  return static_cast<int>(
      std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Codes not listed, such as 0 for a hidden window or a missing value, give the fallback.
TWindowState StateOfShowCmd(int showCmd, TWindowState fallback) {
  switch (showCmd) {
    case 1:  // SW_SHOWNORMAL
    case 5:  // SW_SHOW
    case 9:  // SW_RESTORE
      return TWindowState::wsNormal;
    case 2:  // SW_SHOWMINIMIZED
    case 6:  // SW_MINIMIZE
    case 7:  // SW_SHOWMINNOACTIVE
      return TWindowState::wsMinimized;
    case 3:  // SW_SHOWMAXIMIZED
      return TWindowState::wsMaximized;
    default: return fallback;
  }
}

}  // namespace

void TFormStorage::Loaded() {
  // Cleared first, so a repeated call rebuilds the list instead of adding duplicates.
  resolved_.clear();
  for (const std::string& line : StoredProps) {
    const auto dot = line.find('.');
    if (dot == std::string::npos) continue;
    // Split at the first period, with blanks trimmed: " Edit1 . Text" gives Edit1 and Text, while
    // "A.B.C" gives A and B.C.
    const std::string component(TrimBlanks(std::string_view(line).substr(0, dot)));
    const std::string property(TrimBlanks(std::string_view(line).substr(dot + 1)));
    if (component.empty() || property.empty()) continue;
    const auto found = owner_.FindComponent(component);
    if (!found) continue;
    resolved_.push_back({*found, property});
  }
}

std::string TFormStorage::Section() const { return IniSection.empty() ? owner_.ClassName() : IniSection; }

std::string TFormStorage::ApplicationKeyPath() const {
  std::string_view path = IniFileName;
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  return std::string(path);
}

std::optional<std::string> TFormStorage::ValueName(const StoredProp& prop) const {
  const auto published = owner_.FindProperty(prop.component, prop.property);
  if (!published) return std::nullopt;
  // Uses the property name as the owner reports it, not as StoredProps spells it, so saving and
  // restoring agree on the value name.
  return prop.component + "_" + *published;
}

int TFormStorage::ReadInteger(SettingsKey& key, const std::string& name, int fallback) {
  try {
    const auto text = key.ReadString(Section(), name);
    return text ? StrToIntDef(*text, fallback) : fallback;
  } catch (const ERegistryError& e) {
    // Keeps only the first failure and lets the restore go on with the fallback;
    // RestoreFormPlacement throws it at the end.
    if (!readFailure_) readFailure_ = e;
    return fallback;
  }
}

std::string TFormStorage::ReadString(SettingsKey& key, const std::string& name, const std::string& fallback) {
  try {
    return key.ReadString(Section(), name).value_or(fallback);
  } catch (const ERegistryError& e) {
    if (!readFailure_) readFailure_ = e;
    return fallback;
  }
}

void TFormStorage::Write(SettingsKey& key, const std::string& name, const std::string& value) {
  key.WriteString(Section(), name, value);
}

// Keeps standard exceptions from the action out of the form's events by showing their message
// through the owner.
template <typename Action>
void TFormStorage::Guarded(Action action) {
  try {
    action();
  } catch (const std::exception& e) {
    owner_.ShowError(e.what());
  }
}

void TFormStorage::FormShow() {
  if (Active) Guarded([this] { RestoreFormPlacement(); });
}

void TFormStorage::FormCloseQuery() {
  if (Active) Guarded([this] { SaveFormPlacement(); });
}

void TFormStorage::FormDestroy() {
  if (!Active || saved_) return;
  // SavePlacement reads this flag to decide what it writes under Visible.
  savingAtDestroy_ = true;
  Guarded([this] { SaveFormPlacement(); });
  savingAtDestroy_ = false;
}

void TFormStorage::RestoreFormPlacement() {
  saved_ = false;
  readFailure_.reset();
  {
    const auto key = store_.Open(ApplicationKeyPath());
    // A missing version reads as 0. With Version at 2, stored data marked 0 or 1 is ignored and
    // the form keeps its current placement and texts.
    if (ReadInteger(*key, kFormVersion, 0) >= Version) {
      RestorePlacement(*key);
      restored_ = true;
      RestoreProperties(*key);
    }
    // Also set when nothing usable was stored; otherwise a first run could never save.
    restored_ = true;
  }
  UpdateMaxPosition();
  if (readFailure_) {
    // Copied out because the reset destroys the stored exception before it is thrown.
    const ERegistryError failure = *readFailure_;
    readFailure_.reset();
    throw failure;
  }
}

void TFormStorage::RestorePlacement(SettingsKey& key) {
  RestorePosition(key);
  RestoreState(key);
}

void TFormStorage::RestorePosition(SettingsKey& key) {
  Placement placement = owner_.GetPlacement();
  if (!owner_.IsVisible()) placement.showCmd = kSwHide;  // applying it must not show the window
  const Rect current = placement.normalPosition;
  const int width = current.right - current.left;
  const int height = current.bottom - current.top;

  placement.flags = static_cast<std::uint32_t>(ReadInteger(key, kFlags, static_cast<int>(placement.flags)));

  const Size screen = owner_.PrimaryScreenSize();
  const std::string suffix = ScreenSuffix(screen.width, screen.height);
  bool dataFound = false;

  // The value saved for this screen size comes first; the one without a suffix serves a size that
  // has none of its own.
  std::string text = ReadString(key, kMinMaxPos + suffix, "");
  if (text.empty()) text = ReadString(key, kMinMaxPos, "");
  if (!text.empty()) {
    dataFound = true;
    placement.minPosition = {PositionNumber(text, 0, 0), PositionNumber(text, 1, 0)};
    placement.maxPosition = {PositionNumber(text, 2, 0), PositionNumber(text, 3, 0)};
  }

  text = ReadString(key, kNormPos + suffix, "");
  if (text.empty()) text = ReadString(key, kNormPos, "");
  if (!text.empty()) {
    dataFound = true;
    // A number that cannot be taken from the text falls back to the matching edge of the current
    // frame.
    placement.normalPosition = {PositionNumber(text, 0, current.left), PositionNumber(text, 1, current.top),
                                PositionNumber(text, 2, Offset(current.left, width)),
                                PositionNumber(text, 3, Offset(current.top, height))};
  }

  // Positions saved at another density are dropped altogether. A missing density defaults to the
  // current one and so counts as a match.
  if (ReadInteger(key, kPixelsPerInch, owner_.PixelsPerInch()) != owner_.PixelsPerInch()) dataFound = false;
  if (!dataFound) return;

  // A dialog border cannot be resized: only the position is restored.
  Rect& normal = placement.normalPosition;
  // A stored 100,50,900,650 on a form now 400 by 300 becomes 100,50,500,350.
  normal.right = Offset(normal.left, width);
  normal.bottom = Offset(normal.top, height);
  // Fails when the left edge is already the largest int: the clamped right edge equals it, and the
  // placement is not applied.
  if (normal.right > normal.left) {
    const TPosition mode = owner_.Position();
    if (mode == TPosition::poScreenCenter || mode == TPosition::poDesktopCenter) {
      // A centring mode left in place would move the form away from the restored position when it
      // is shown.
      owner_.SetPosition(TPosition::poDesigned);
    }
    owner_.SetPlacement(placement);
  }
}

void TFormStorage::RestoreState(SettingsKey& key) {
  const TWindowState state = StateOfShowCmd(ReadInteger(key, kShowCmd, 0), TWindowState::wsNormal);
  if (state == TWindowState::wsMinimized && owner_.IsMainWindow()) {
    // The whole application minimizes, so the window itself stays normal.
    owner_.SetWindowState(TWindowState::wsNormal);
    owner_.MinimizeApplication();
  } else {
    owner_.SetWindowState(state);
  }
}

void TFormStorage::RestoreProperties(SettingsKey& key) {
  for (const StoredProp& prop : resolved_) {
    // A text that cannot be restored leaves its field as it is, silently.
    try {
      const auto name = ValueName(prop);
      if (!name) continue;
      const std::string current = owner_.GetText(prop.component, prop.property);
      // The current text stands in for a missing value, so the field keeps its content apart from
      // trimmed blanks.
      const std::string text = key.ReadString(Section(), *name).value_or(current);
      owner_.SetText(prop.component, prop.property, std::string(TrimBlanks(text)));
    } catch (const std::exception&) {
    }
  }
}

void TFormStorage::UpdateMaxPosition() {
  Placement placement = owner_.GetPlacement();
  if (!owner_.IsVisible()) placement.showCmd = kSwHide;
  const Size frame = owner_.DialogFrameSize();
  // Replaces any restored maximized position: a frame 3 wide and 3 high gives -3,-3, which puts
  // the left and top borders just off the screen.
  placement.maxPosition = {-frame.width, -frame.height};
  owner_.SetPlacement(placement);
}

void TFormStorage::SaveFormPlacement() {
  // Without this, a form closed before its restore would overwrite the stored values with its
  // initial ones.
  if (!restored_) return;
  const auto key = store_.Open(ApplicationKeyPath());
  SavePlacement(*key);
  SaveProperties(*key);
  // Reached only when no write threw, so after a failed save FormDestroy tries again.
  saved_ = true;
}

void TFormStorage::SavePlacement(SettingsKey& key) {
  Write(key, kFormVersion, std::to_string(Version));
  Placement placement = owner_.GetPlacement();
  // Records a minimized application as the form's own state; RestoreState turns that back into
  // minimizing the application.
  if (owner_.IsMainWindow() && owner_.IsApplicationMinimized()) placement.showCmd = kSwShowMinimized;

  const Size screen = owner_.PrimaryScreenSize();
  const std::string suffix = ScreenSuffix(screen.width, screen.height);
  const std::string minMax =
      JoinNumbers(placement.minPosition.x, placement.minPosition.y, placement.maxPosition.x, placement.maxPosition.y);
  const Rect& r = placement.normalPosition;
  const std::string normal = JoinNumbers(r.left, r.top, r.right, r.bottom);

  Write(key, kFlags, std::to_string(static_cast<int>(placement.flags)));
  Write(key, kShowCmd, std::to_string(static_cast<int>(placement.showCmd)));
  Write(key, kPixelsPerInch, std::to_string(owner_.PixelsPerInch()));
  // Each position is written twice, under the screen size and without it, to match the two-step
  // lookup in RestorePosition.
  Write(key, kMinMaxPos + suffix, minMax);
  Write(key, kMinMaxPos, minMax);
  Write(key, kNormPos + suffix, normal);
  Write(key, kNormPos, normal);
  Write(key, kVisible, savingAtDestroy_ ? "1" : "0");
}

void TFormStorage::SaveProperties(SettingsKey& key) {
  for (const StoredProp& prop : resolved_) {
    const auto name = ValueName(prop);
    if (!name) continue;
    Write(key, *name, std::string(TrimBlanks(owner_.GetText(prop.component, prop.property))));
  }
}

}  // namespace folian::settings
