/*
 * Creates a fixed-size top-level window, shows it, and routes its messages to close, activation
 * and button handlers. CreateHandle has to run before the methods that use the handle. Show runs
 * OnShow first and only then reads the position mode and window state, so a handler can still
 * change both. WM_CLOSE goes through Close, which asks CloseQuery and then either ends the
 * application or hides the window; destruction is a separate path through DestroyHandle.
 */
#include "Form.h"

#include "Application.h"
#include "Dpi.h"
#include "WindowRules.h"

namespace folian::app {
namespace {

// A dialog border: fixed size, only the close box in the title bar.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;

}  // namespace

// A fallback for forms that did not call DestroyHandle themselves; here the derived part is
// already gone.
TForm::~TForm() { DestroyHandle(); }

void TForm::OnClick(HWND button, std::function<void()> handler) { clickHandlers_[button] = std::move(handler); }

bool TForm::IsMainWindow() const noexcept { return Application && Application->MainForm() == this; }

void TForm::CreateHandle(const wchar_t* className, const std::string& caption, int left, int top, SIZE clientSize) {
  WNDCLASSEXW wc{};
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = className;
  if (!RegisterClassOnce(wc)) throw folian::Exception("Cannot register the window class");
  const SIZE frame = FrameSizeAt(clientSize, ScreenDpi());
  const HWND owner = Application ? Application->Handle() : nullptr;
  if (!Create(kExStyle, className, caption, kStyle, left, top, frame.cx, frame.cy, owner)) {
    throw folian::Exception("Cannot create the window");
  }
  // The size given at creation is computed from the screen's density; this corrects it from the
  // real window.
  SetClientSize(clientSize);
}

void TForm::SetClientSize(SIZE clientSize) {
  // Measured rather than computed: the frame's metrics may differ from what the system's
  // adjustment assumed.
  RECT client{}, outer{};
  GetClientRect(Handle(), &client);
  GetWindowRect(Handle(), &outer);
  // The client rectangle starts at 0, so its right edge is its width. With an outer width of 416,
  // a client width of 400 and 500 wanted, the new outer width is 416 + 500 - 400 = 516.
  const int width = outer.right - outer.left + clientSize.cx - client.right;
  const int height = outer.bottom - outer.top + clientSize.cy - client.bottom;
  SetWindowPos(Handle(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE TForm::FrameSizeAt(SIZE clientSize, int dpi) { return FrameSize(clientSize, kStyle, kExStyle, dpi); }

void TForm::DestroyHandle() noexcept {
  if (!Handle()) return;
  if (OnDestroy) {
    // Moved to a local and cleared before the call, so a nested or later DestroyHandle cannot run
    // the handler again.
    auto onDestroy = std::move(OnDestroy);
    OnDestroy = nullptr;
    Guarded([&] {
      onDestroy();
      return LRESULT{0};
    });
  }
  Destroy();
}

void TForm::SetWindowState(TWindowState state) {
  windowState_ = state;
  if (Handle() && IsWindowVisible(Handle())) ShowInState();
}

void TForm::Show() {
  if (OnShow)
    Guarded([&] {
      OnShow();
      return LRESULT{0};
    });
  if (position_ == TPosition::poDesktopCenter) {
    CentreIn(GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
  } else if (position_ == TPosition::poScreenCenter) {
    CentreIn(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  }
  // Centring happens once: a later Show leaves the window where it was last placed, unless
  // SetPosition asks again.
  position_ = TPosition::poDesigned;
  ShowInState();
}

void TForm::Hide() { ShowWindow(Handle(), SW_HIDE); }

void TForm::ShowInState() {
  // Indexed by the numeric value of TWindowState, so the two orders must stay in step.
  static constexpr int kShowCommand[] = {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED};
  ShowWindow(Handle(), kShowCommand[static_cast<int>(windowState_)]);
}

void TForm::CentreIn(int width, int height) {
  RECT frame{};
  GetWindowRect(Handle(), &frame);
  const int left = CentredOrigin(width, frame.right - frame.left);
  const int top = CentredOrigin(height, frame.bottom - frame.top);
  SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool TForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery)
    Guarded([&] {
      OnCloseQuery(canClose);
      return LRESULT{0};
    });
  return canClose;
}

void TForm::Close() {
  if (!CloseQuery()) return;
  if (IsMainWindow()) {
    Application->Terminate();
  } else {
    Hide();
  }
}

LRESULT TForm::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE: Close(); return 0;
    // Only answers whether the session may end; the program terminates at WM_ENDSESSION, when
    // wParam confirms it.
    case WM_QUERYENDSESSION: return CloseQuery() ? TRUE : FALSE;
    case WM_ENDSESSION:
      if (wParam && IsMainWindow()) Application->Terminate();
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wParam itself, so they are masked off before
      // comparing.
      if ((wParam & 0xFFF0) == SC_MINIMIZE && IsMainWindow()) {
        Application->Minimize();
        return 0;
      }
      break;
    case WM_ACTIVATE:
      // Keep the focused control across deactivation, as a dialog does; at the first
      // activation the focus goes to the first control in tab order.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && IsChild(Handle(), focus)) focused_ = focus;
      } else if (!HIWORD(wParam)) {
        // The remembered control may have been destroyed since, so its handle is checked before it
        // gets the focus.
        if (!focused_ || !IsWindow(focused_)) focused_ = GetNextDlgTabItem(Handle(), nullptr, FALSE);
        if (focused_) SetFocus(focused_);
        return 0;
      }
      break;
    case WM_COMMAND:
      // BN_CLICKED is 0, as is the high word of a menu command; a nonzero lParam is what marks a
      // control.
      if (HIWORD(wParam) == BN_CLICKED && lParam) {
        const auto handler = clickHandlers_.find(reinterpret_cast<HWND>(lParam));
        if (handler != clickHandlers_.end()) {
          handler->second();
          return 0;
        }
      }
      // Enter and Esc reach the window as IDOK and IDCANCEL; it has no default or cancel button.
      if (lParam == 0 && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) return 0;
      break;
  }
  return DefWindowProcW(Handle(), msg, wParam, lParam);
}

}  // namespace folian::app
