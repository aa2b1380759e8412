#pragma once
// The edit-with-button: a standard single-line edit box with a button inside its right
// end, 21 pixels wide at 96 pixels per inch. A click on the button or Alt+Down Arrow in the
// box runs the box's action; the whole text is selected when the focus arrives other than
// by a click into the box.
#include <windows.h>

#include <functional>

#include "ScopedWin.h"

namespace folian::app {

// The button's width and its picture's size at 96 pixels per inch.
inline constexpr int kEditButtonWidth = 21;
inline constexpr SIZE kFolderGlyphSize{14, 12};

// Owned by the window that holds the box. Its destructor undoes the subclassing of the box
// and the button while they still exist, so it may go before them or after them.
class EditButton {
 public:
  EditButton() = default;
  ~EditButton();
  EditButton(const EditButton&) = delete;
  EditButton& operator=(const EditButton&) = delete;

  // Adds the button to `edit` and takes over the box's keys. The button is the box's
  // sibling, just above it (the box needs WS_CLIPSIBLINGS): an edit box does not reliably
  // keep its own children painted. The parent routes the button's click to Click. The
  // button has no size until Layout.
  void Attach(HWND edit, std::function<void()> onClick);

  // Places the button, `width` pixels wide, over the right end of the box's client area as
  // the box now is, showing `glyph` (which stays owned by the caller); typed text stops
  // short of it. Called again whenever the box's size or font changes.
  void Layout(int width, HICON glyph);

  HWND Button() const noexcept { return button_; }

  // The box's action, for a click on the button and for Alt+Down Arrow: the focus goes
  // into the box before and after.
  void Click();

 private:
  static LRESULT CALLBACK EditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self);
  static LRESULT CALLBACK ButtonProc(HWND button, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self);

  HWND edit_ = nullptr;
  HWND button_ = nullptr;
  std::function<void()> onClick_;
  bool clickingEdit_ = false;  // a mouse press into the edit box is under way
};

// The button of an edit box set up by EditButton::Attach, or null.
HWND EditButtonOf(HWND edit);

// The button's picture: an open folder in the 16 standard colours, drawn for 14 x 12
// pixels and stretched to `size` pixel by pixel.
win::ScopedIcon CreateFolderGlyph(SIZE size);

}  // namespace folian::app
