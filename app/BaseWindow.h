#pragma once
// The one way a window of the program is tied to its C++ object: `this` goes in at
// WM_NCCREATE (from lpCreateParams into GWLP_USERDATA), and every later message reaches
// the object's one HandleMessage switch inside Guarded, so no exception leaves a
// window procedure.
#include <windows.h>

#include <string>

#include "Unicode.h"

namespace folian::app {

// Hands the exception being caught to the application's error display; does nothing
// when there is no application object.
void HandleCurrentException() noexcept;

// Runs a message handler so that no exception leaves it: a failure goes to the
// application's error display and `onFailure` is returned to the system.
template <class Handler>
LRESULT Guarded(Handler&& handler, LRESULT onFailure = 0) noexcept {
  try {
    return handler();
  } catch (...) {
    HandleCurrentException();
    return onFailure;
  }
}

// T derives from BaseWindow<T> and has `LRESULT HandleMessage(UINT, WPARAM, LPARAM)`,
// reachable from here (public, or with BaseWindow<T> as a friend).
template <class T>
class BaseWindow {
 public:
  HWND Handle() const noexcept { return hwnd_; }

 protected:
  BaseWindow() = default;
  ~BaseWindow() { Destroy(); }
  BaseWindow(const BaseWindow&) = delete;
  BaseWindow& operator=(const BaseWindow&) = delete;

  // Registers the class once per process, with this template's window procedure; the
  // caller fills in the rest of `wc` (cursor, background, icon, name).
  static bool RegisterClassOnce(WNDCLASSEXW wc) {
    wc.cbSize = sizeof wc;
    wc.hInstance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(wc.hInstance, wc.lpszClassName, &existing)) return true;
    wc.lpfnWndProc = WindowProc;
    return RegisterClassExW(&wc) != 0;
  }

  // Creates the window of a class registered by RegisterClassOnce; null when that fails.
  HWND Create(DWORD exStyle, const wchar_t* className, const std::string& text, DWORD style, int left, int top,
              int width, int height, HWND owner) {
    return CreateWindowExW(exStyle, className, Widen(text).c_str(), style, left, top, width, height, owner, nullptr,
                           GetModuleHandleW(nullptr), static_cast<T*>(this));
  }

  // Unties the window from the object first, so that the messages of its destruction
  // reach no half-destroyed object, then destroys it.
  void Destroy() noexcept {
    if (!hwnd_) return;
    const HWND hwnd = hwnd_;
    hwnd_ = nullptr;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    T* self = nullptr;
    if (msg == WM_NCCREATE) {
      self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      static_cast<BaseWindow*>(self)->hwnd_ = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
      self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
      // Destroyed by the system rather than by Destroy: the object keeps no stale handle.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      static_cast<BaseWindow*>(self)->hwnd_ = nullptr;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    return Guarded([&] { return self->HandleMessage(msg, wParam, lParam); });
  }

  HWND hwnd_ = nullptr;
};

}  // namespace folian::app
