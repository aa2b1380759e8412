#pragma once
// What the settings storage needs from the window it serves: the placement record, a
// few screen facts, the form's position mode and state, its stored text properties and
// the application's error display. Coordinates are those of the placement record.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folian::settings {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const Rect&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// The window placement record: flags, show command, minimized and maximized positions
// and the normal (restored) rectangle.
struct Placement {
  std::uint32_t flags = 0;
  std::uint32_t showCmd = 0;
  Point minPosition;
  Point maxPosition;
  Rect normalPosition;
  bool operator==(const Placement&) const = default;
};

// Show commands the storage reads, writes or sets.
inline constexpr std::uint32_t kSwHide = 0;
inline constexpr std::uint32_t kSwShowMinimized = 2;

// Where a form puts itself when first shown.
enum class TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter,
};

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// The window is taken to have a fixed-size dialog border: only its position is ever
// restored, and its maximized position is set from the dialog frame's size.
class FormWindow {
 public:
  virtual ~FormWindow() = default;

  // The section of the stored values when the storage names none.
  virtual std::string ClassName() const = 0;

  virtual Placement GetPlacement() const = 0;
  virtual void SetPlacement(const Placement& placement) = 0;
  virtual bool IsVisible() const = 0;

  // True for the application's main window, and while the application has none yet.
  virtual bool IsMainWindow() const = 0;
  // Whether the application's own window, the one with the taskbar button, is minimized.
  virtual bool IsApplicationMinimized() const = 0;
  // Asks the application's own window to minimize once its message loop runs.
  virtual void MinimizeApplication() = 0;

  virtual Size PrimaryScreenSize() const = 0;
  virtual Size DialogFrameSize() const = 0;
  // Logical pixels per inch of the screen, as taken at start-up.
  virtual int PixelsPerInch() const = 0;

  virtual TPosition Position() const = 0;
  // Changes the mode without recreating the window.
  virtual void SetPosition(TPosition position) = 0;
  virtual void SetWindowState(TWindowState state) = 0;

  // The name of the window's component called `name`, case ignored; nothing when none.
  virtual std::optional<std::string> FindComponent(std::string_view name) const = 0;
  // The name under which `component` publishes `property`, case ignored; nothing when it
  // publishes none such.
  virtual std::optional<std::string> FindProperty(std::string_view component, std::string_view property) const = 0;
  virtual std::string GetText(std::string_view component, std::string_view property) const = 0;
  virtual void SetText(std::string_view component, std::string_view property, const std::string& text) = 0;

  // Hands a failure's message to the application's error display.
  virtual void ShowError(const std::string& message) = 0;
};

// One published text property of a component, reached through its accessors.
struct TextProperty {
  std::string component;
  std::string property;
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
};

// The component and property look-ups of FormWindow over a table of text properties.
class PublishedTexts {
 public:
  PublishedTexts() = default;
  explicit PublishedTexts(std::vector<TextProperty> properties) : properties_(std::move(properties)) {}

  std::optional<std::string> FindComponent(std::string_view name) const;
  std::optional<std::string> FindProperty(std::string_view component, std::string_view property) const;
  // Throws folian::Exception when the property is not in the table.
  std::string Get(std::string_view component, std::string_view property) const;
  void Set(std::string_view component, std::string_view property, const std::string& text) const;

 private:
  const TextProperty& Find(std::string_view component, std::string_view property) const;
  std::vector<TextProperty> properties_;
};

}  // namespace folian::settings
