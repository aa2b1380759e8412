#pragma once
// The edit-with-button: a standard single-line edit box with a 21-pixel button inside its
// right end. A click on the button or Alt+Down Arrow in the box runs the box's action;
// the whole text is selected when the focus arrives other than by a click into the box.
#include <windows.h>

#include <functional>

#include "ScopedWin.h"

namespace folian::app {

inline constexpr int kEditButtonWidth = 21;

// Owned by the window that holds the box. Its destructor undoes the subclassing of the box
// and the button while they still exist, so it may go before them or after them.
class EditButton {
 public:
  EditButton() = default;
  ~EditButton();
  EditButton(const EditButton&) = delete;
  EditButton& operator=(const EditButton&) = delete;

  // Adds the button over the right end of `edit` and takes over the box's keys. The button
  // is the box's sibling, just above it (the box needs WS_CLIPSIBLINGS): an edit box does
  // not reliably keep its own children painted. The parent routes the button's click to
  // Click. `glyph` stays owned by the caller.
  void Attach(HWND edit, HICON glyph, std::function<void()> onClick);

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

// The button's picture: an open folder, 14 x 12 pixels in the 16 standard colours.
win::ScopedIcon CreateFolderGlyph();

}  // namespace folian::app
