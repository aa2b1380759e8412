/*
 * Stands in for a real form so that a test can set up any state and see what the storage did to
 * it. Tests change the public fields directly, and the overrides read them back at the next call.
 * Placement and position setters change the state they report, while window states, minimize
 * requests and errors are only recorded. Texts pass through accessors bound to the `fields` map.
 */
#pragma once
// A window for the storage's logic: the placement record and the form's state as plain
// fields, texts in a map, calls recorded.
#include <map>
#include <string>
#include <vector>

#include "FormWindow.h"

namespace folian::settings::testing {

class FakeWindow : public FormWindow {
 public:
  // The layout's own placement: 341 x 248 at 200, 150, not yet on screen.
  Placement placement{0, 1, {-1, -1}, {-1, -1}, {200, 150, 541, 398}};
  bool visible = false;
  bool mainWindow = true;
  bool applicationMinimized = false;
  int applicationMinimizeRequests = 0;
  Size screen{1024, 768};
  Size frame{3, 3};
  int pixelsPerInch = 96;
  TPosition position = TPosition::poDesktopCenter;
  std::vector<TWindowState> statesSet;
  std::vector<Placement> placementsSet;
  // The getters use `at`, which throws for a missing key, so a test that replaces the whole map
  // must supply both names.
  std::map<std::string, std::string> fields{{"FNameEdit", ""}, {"DirOut", ""}};
  std::vector<std::string> errors;

  FakeWindow()
      : texts_({{"FNameEdit", "Text", [this] { return fields.at("FNameEdit"); },
                 [this](const std::string& t) { fields["FNameEdit"] = t; }},
                {"DirOut", "Text", [this] { return fields.at("DirOut"); },
                 [this](const std::string& t) { fields["DirOut"] = t; }}}) {}

  // The accessors capture `this`, so those of a copy would still read and write the first window's
  // fields.
  FakeWindow(const FakeWindow&) = delete;
  FakeWindow& operator=(const FakeWindow&) = delete;

  // What showing the window does to the record.
  void Show() {
    // A restore leaves kSwHide in the record of a hidden window; showing it puts back 1, the
    // command that a later save is expected to write.
    visible = true;
    placement.showCmd = 1;
  }

  std::string ClassName() const override { return "TForm1"; }
  Placement GetPlacement() const override { return placement; }
  // The history keeps intermediate records that a later call overwrites in `placement`.
  void SetPlacement(const Placement& p) override {
    placement = p;
    placementsSet.push_back(p);
  }
  bool IsVisible() const override { return visible; }
  bool IsMainWindow() const override { return mainWindow; }
  bool IsApplicationMinimized() const override { return applicationMinimized; }
  void MinimizeApplication() override { ++applicationMinimizeRequests; }
  Size PrimaryScreenSize() const override { return screen; }
  Size DialogFrameSize() const override { return frame; }
  int PixelsPerInch() const override { return pixelsPerInch; }
  TPosition Position() const override { return position; }
  void SetPosition(TPosition p) override { position = p; }
  // Leaves `placement` alone, so a requested state never shows up in its show command.
  void SetWindowState(TWindowState s) override { statesSet.push_back(s); }
  std::optional<std::string> FindComponent(std::string_view name) const override { return texts_.FindComponent(name); }
  std::optional<std::string> FindProperty(std::string_view component, std::string_view property) const override {
    return texts_.FindProperty(component, property);
  }
  std::string GetText(std::string_view component, std::string_view property) const override {
    return texts_.Get(component, property);
  }
  void SetText(std::string_view component, std::string_view property, const std::string& text) override {
    texts_.Set(component, property, text);
  }
  void ShowError(const std::string& message) override { errors.push_back(message); }

 private:
  PublishedTexts texts_;
};

}  // namespace folian::settings::testing
