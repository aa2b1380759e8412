#pragma once
// Small RAII wrappers for Win32 objects: each gives back what it holds on every way out.
#include <windows.h>

#include <objbase.h>

#include <memory>
#include <type_traits>

namespace folian::win {

struct GdiObjectDeleter {
  void operator()(HGDIOBJ object) const noexcept { DeleteObject(object); }
};
// A font, bitmap, brush or pen of our own, deleted with DeleteObject.
template <class Handle>
using ScopedGdiObj = std::unique_ptr<std::remove_pointer_t<Handle>, GdiObjectDeleter>;
using ScopedFont = ScopedGdiObj<HFONT>;
using ScopedBitmap = ScopedGdiObj<HBITMAP>;

struct IconDestroyer {
  void operator()(HICON icon) const noexcept { DestroyIcon(icon); }
};
// An icon made at run time (CreateIconIndirect), not one loaded shared from resources.
using ScopedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;

struct HandleCloser {
  void operator()(HANDLE handle) const noexcept {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
// A kernel handle (process, thread, file, event), closed with CloseHandle.
using ScopedHandle = std::unique_ptr<void, HandleCloser>;

struct KeyCloser {
  void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
// An open registry key; never a predefined root such as HKEY_CURRENT_USER.
using ScopedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct WindowDestroyer {
  void operator()(HWND window) const noexcept { DestroyWindow(window); }
};
using ScopedWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

struct CoTaskMemFreer {
  void operator()(void* memory) const noexcept { CoTaskMemFree(memory); }
};
// Memory that a COM or shell function allocated for the caller (an item id list, say).
template <class T>
using ScopedCoMem = std::unique_ptr<T, CoTaskMemFreer>;

struct LocalFreer {
  void operator()(void* memory) const noexcept { LocalFree(memory); }
};
// Memory that a function allocated with LocalAlloc for the caller (FormatMessage's text).
template <class T>
using ScopedLocalMem = std::unique_ptr<T, LocalFreer>;

// A window's device context, or the screen's for a null window, released at the end.
class ScopedGetDC {
 public:
  explicit ScopedGetDC(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
  ~ScopedGetDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  ScopedGetDC(const ScopedGetDC&) = delete;
  ScopedGetDC& operator=(const ScopedGetDC&) = delete;
  operator HDC() const noexcept { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects an object into a device context and puts the previous one back at the end.
class ScopedSelectObject {
 public:
  ScopedSelectObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~ScopedSelectObject() {
    if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }
  ScopedSelectObject(const ScopedSelectObject&) = delete;
  ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace folian::win
