#pragma once
// The window side of the settings storage for a plain HWND. The form's own state (its
// position mode, window state, text fields, main-window flag, the application's window
// and error display) comes from the form through FormBindings.
#include <windows.h>

#include <functional>
#include <string>

#include "FormWindow.h"

namespace folian::settings {

struct FormBindings {
  std::string className;
  // The application's own window, the one with the taskbar button.
  std::function<HWND()> applicationWindow;
  // True for the main window, and while the application has none yet.
  std::function<bool()> isMainWindow;
  std::function<TPosition()> position;
  std::function<void(TPosition)> setPosition;
  std::function<void(TWindowState)> setWindowState;
  std::function<void(const std::string&)> showError;
  // The stored text properties, e.g. {"FNameEdit", "Text", get, set}.
  PublishedTexts texts;
};

class HwndFormWindow : public FormWindow {
 public:
  // Takes the screen's pixels per inch now, once.
  HwndFormWindow(HWND window, FormBindings bindings);

  std::string ClassName() const override { return bindings_.className; }
  Placement GetPlacement() const override;
  void SetPlacement(const Placement& placement) override;
  bool IsVisible() const override;
  bool IsMainWindow() const override;
  bool IsApplicationMinimized() const override;
  void MinimizeApplication() override;
  Size PrimaryScreenSize() const override;
  Size DialogFrameSize() const override;
  int PixelsPerInch() const override { return pixelsPerInch_; }
  TPosition Position() const override;
  void SetPosition(TPosition position) override;
  void SetWindowState(TWindowState state) override;
  std::optional<std::string> FindComponent(std::string_view name) const override;
  std::optional<std::string> FindProperty(std::string_view component, std::string_view property) const override;
  std::string GetText(std::string_view component, std::string_view property) const override;
  void SetText(std::string_view component, std::string_view property, const std::string& text) override;
  void ShowError(const std::string& message) override;

 private:
  HWND window_;
  FormBindings bindings_;
  int pixelsPerInch_;
};

}  // namespace folian::settings
