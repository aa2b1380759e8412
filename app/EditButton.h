#pragma once
// The edit-with-button: a standard single-line edit box with a 21-pixel button inside its
// right end. A click on the button or Alt+Down Arrow in the box runs the box's action;
// the whole text is selected when the focus arrives other than by a click into the box.
#include <windows.h>

#include <functional>

namespace folian::app {

inline constexpr int kEditButtonWidth = 21;

// Adds the button over the right end of `edit` and takes over the box's keys. The button is
// the box's sibling, just above it (the box needs WS_CLIPSIBLINGS): an edit box does not
// reliably keep its own children painted. The parent must hand the button's notifications
// back to it with kReflectedCommand. `glyph` stays owned by the caller.
void AttachEditButton(HWND edit, HICON glyph, std::function<void()> onClick);

// The button of an edit box set up by AttachEditButton, or null.
HWND EditButtonOf(HWND edit);

// A WM_COMMAND notification sent back by the parent to the control it came from (same
// parameters); a control that handles it returns nonzero.
inline constexpr UINT kReflectedCommand = WM_APP + 0x200;

// The button's picture: an open folder, 14 x 12 pixels in the 16 standard colours.
HICON CreateFolderGlyph();

}  // namespace folian::app
