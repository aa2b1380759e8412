#pragma once
// Pixels per inch of a window and the frame around a client area at a given density.
// The per-window functions came with Windows 10 (1607); they are looked up at run time, so
// the program still starts on older Windows and falls back to the screen's density there.
#include <windows.h>

namespace folian::app {

// The density the window's layout is designed for.
inline constexpr int kDesignDpi = 96;

// The screen's logical pixels per inch (LOGPIXELSY).
int ScreenDpi();

// The pixels per inch of `window` (GetDpiForWindow) where the system tells them, else `fallback`.
int WindowDpi(HWND window, int fallback);

// The outer size of a window of `style` and `exStyle`, without a menu, around a client area
// of `client` at `dpi` (AdjustWindowRectExForDpi where there is one).
SIZE FrameSize(SIZE client, DWORD style, DWORD exStyle, int dpi);

}  // namespace folian::app
