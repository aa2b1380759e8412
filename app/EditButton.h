#pragma once
// The edit-with-button: a standard single-line edit box with a 21-pixel button inside its
// right end. A click on the button or Alt+Down Arrow in the box runs the box's action;
// the whole text is selected when the focus arrives other than by a click into the box.
#include <windows.h>

#include <functional>

namespace folian::app {

inline constexpr int kEditButtonWidth = 21;

// Adds the button to `edit` (which must have WS_CLIPCHILDREN) and takes over its keys. The
// button and the behaviour go with the edit box. `glyph` stays owned by the caller.
void AttachEditButton(HWND edit, HICON glyph, std::function<void()> onClick);

// The button's picture: an open folder, 14 x 12 pixels in the 16 standard colours.
HICON CreateFolderGlyph();

}  // namespace folian::app
