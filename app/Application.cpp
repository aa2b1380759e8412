/*
 * Runs the message loop around a hidden owner window and keeps the forms in creation order. Run
 * and ProcessMessages both pass what they take from the queue to ProcessMessage, which offers it
 * to the main form's dialog keys before dispatching it; either loop sets the shared terminated_
 * flag on taking WM_QUIT. A failure caught in a window procedure arrives through
 * HandleCurrentException at HandleException, which displays it with ShowMessageBox. That box opens
 * inside two scopes: ModalScope disables the thread's other windows, and MonitorScope moves the
 * owner to the monitor in use.
 */
#include "Application.h"

#include <objbase.h>

#include "Form.h"
#include "Os.h"
#include "WindowRules.h"

namespace folian::app {

TApplication* Application = nullptr;

void HandleCurrentException() noexcept {
  if (Application) Application->HandleException();
}

namespace {

constexpr wchar_t kWindowClass[] = L"TApplication";

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A truncated result returns the full buffer size, so only a smaller length is a complete
    // path; otherwise the buffer doubles, 260 to 520 and so on. A failed call returns 0 and gives
    // an empty path.
    if (length < path.size()) {
      path.resize(length);
      return Narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

BOOL CALLBACK CollectEnabledWindow(HWND hwnd, LPARAM lParam) {
  auto* list = reinterpret_cast<std::vector<HWND>*>(lParam);
  // The first entry is the window to leave out. Windows already disabled are not collected, so a
  // nested scope does not enable what an outer one disabled.
  if (hwnd != list->front() && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) list->push_back(hwnd);
  return TRUE;
}

// Moves `hwnd` to the centre of the monitor of `active` when that is another monitor,
// and back again at the end.
class MonitorScope {
 public:
  MonitorScope(HWND hwnd, HWND active) : hwnd_(hwnd) {
    if (!active) return;
    const HMONITOR target = MonitorFromWindow(active, MONITOR_DEFAULTTONEAREST);
    if (target == MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST)) return;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(target, &info)) return;
    GetWindowRect(hwnd, &saved_);
    moved_ = true;
    const RECT& area = info.rcMonitor;
    // A monitor spanning x 1920 to 3840 puts the owner at 2880.
    SetWindowPos(hwnd, nullptr, (area.left + area.right) / 2, (area.top + area.bottom) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ~MonitorScope() {
    if (moved_) SetWindowPos(hwnd_, nullptr, saved_.left, saved_.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  MonitorScope(const MonitorScope&) = delete;
  MonitorScope& operator=(const MonitorScope&) = delete;

 private:
  HWND hwnd_;
  RECT saved_{};
  bool moved_ = false;
};

}  // namespace

ModalScope::ModalScope(HWND except) : active_(GetActiveWindow()) {
  // `except` stands first only while the callback compares against it; it is erased before the
  // disabling, so the destructor never enables it.
  disabled_.push_back(except);
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabledWindow, reinterpret_cast<LPARAM>(&disabled_));
  disabled_.erase(disabled_.begin());
  for (HWND hwnd : disabled_) EnableWindow(hwnd, FALSE);
}

ModalScope::~ModalScope() {
  // Enabling comes before activation, so the activated window can take input. The window may have
  // been destroyed meanwhile, hence IsWindow.
  for (HWND hwnd : disabled_) EnableWindow(hwnd, TRUE);
  if (active_ && IsWindow(active_)) SetActiveWindow(active_);
}

TApplication::TApplication() : title_(ApplicationTitle(ExecutablePath())) {
  icon_ = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
  WNDCLASSEXW wc{};
  wc.hIcon = icon_;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kWindowClass;
  RegisterClassOnce(wc);
  // Set before Create, because messages sent during creation already run under Guarded, which
  // finds the error display through this pointer.
  Application = this;
  // Zero-sized at the screen's centre: shown, it stands for the program in the taskbar.
  Create(0, kWindowClass, title_, WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
         GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr);
}

TApplication::~TApplication() {
  for (auto& form : forms_) {
    if (form->Handle()) form->Hide();
  }
  // The main window goes last, as it was created first.
  while (!forms_.empty()) forms_.pop_back();
  mainForm_ = nullptr;
  // Destroying an owner also destroys the windows it owns, so this follows the forms' own
  // destruction. The global pointer is cleared last, which keeps the error display reachable until
  // then.
  Destroy();
  if (comInitialized_) CoUninitialize();
  Application = nullptr;
}

// S_FALSE, for a thread already initialized, counts as success too and needs its matching
// CoUninitialize; a failure must not be balanced.
void TApplication::Initialize() { comInitialized_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }

void TApplication::AddForm(std::unique_ptr<TForm> form) {
  if (!mainForm_) mainForm_ = form.get();
  forms_.push_back(std::move(form));
}

void TApplication::Run() {
  if (!mainForm_) return;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
  if (show == SW_SHOWMAXIMIZED) mainForm_->SetWindowState(TWindowState::wsMaximized);
  ShowWindow(Handle(), SW_SHOWNOACTIVATE);
  mainForm_->Show();
  if (show == SW_SHOWMINNOACTIVE) Minimize();
  MSG msg;
  while (!terminated_) {
    // GetMessageW returns 0 for WM_QUIT and -1 for an error; both end the loop.
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      terminated_ = true;
      break;
    }
    ProcessMessage(msg);
  }
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (!terminated_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // WM_QUIT is removed from the queue here, so Run would never see it; the flag carries the news
    // to its loop.
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      break;
    }
    ProcessMessage(msg);
  }
}

void TApplication::ProcessMessage(MSG& msg) {
  // Tab, the arrow keys, Enter and Esc work in the form as in a dialog.
  const HWND form = mainForm_ ? mainForm_->Handle() : nullptr;
  // IsDialogMessageW has already dispatched a message it accepts, so dispatching it again would
  // handle it twice.
  if (form && IsDialogMessageW(form, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::Minimize() {
  if (!IsIconic(Handle())) ShowWindow(Handle(), SW_MINIMIZE);
}

void TApplication::Restore() {
  if (!IsIconic(Handle())) return;
  ShowWindow(Handle(), SW_RESTORE);
  if (mainForm_ && mainForm_->Handle()) SetActiveWindow(mainForm_->Handle());
}

int TApplication::ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) {
  const std::wstring wideText = Widen(text);
  const std::wstring wideCaption = Widen(caption);
  ModalScope modal(Handle());
  // Built after `modal`, whose Active() picks the monitor, and undone before it: the owner moves
  // back, then the windows are enabled.
  MonitorScope monitor(Handle(), modal.Active());
  return ::MessageBoxW(Handle(), wideText.c_str(), wideCaption.c_str(), flags);
}

void TApplication::ShowException(const std::exception& failure) {
  const auto* own = dynamic_cast<const folian::Exception*>(&failure);
  ShowMessageBox(WithPeriod(own ? own->Message() : failure.what()), title_, MB_OK | MB_ICONERROR);
}

void TApplication::HandleException() noexcept {
  try {
    if (const HWND capture = GetCapture()) SendMessageW(capture, WM_CANCELMODE, 0, 0);
    try {
      // Rethrows the exception being handled, so this needs an active catch block; without one,
      // the program terminates. EAbort is caught ahead of the general handlers, which would
      // display it.
      throw;
    } catch (const EAbort&) {
    } catch (const std::exception& failure) {
      ShowException(failure);
    } catch (...) {
      ShowException(folian::Exception("Unknown failure"));
    }
  } catch (...) {
    // A failure of the error display itself has nowhere left to go.
  }
}

LRESULT TApplication::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // The system's default minimum for a captioned window would enlarge the zero-sized one.
    case WM_GETMINMAXINFO: reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{0, 0}; return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wParam itself, so they are masked off before
      // comparing.
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: Minimize(); return 0;
        case SC_RESTORE: Restore(); return 0;
        case SC_CLOSE:
          if (mainForm_) mainForm_->Close();
          return 0;
      }
      break;
    case WM_CLOSE:
      if (mainForm_) mainForm_->Close();
      return 0;
    case WM_SETFOCUS:
      // The hidden window passes the focus on, except while the main form is disabled, as during a
      // modal box.
      if (mainForm_ && mainForm_->Handle() && IsWindowEnabled(mainForm_->Handle())) SetFocus(mainForm_->Handle());
      return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
      if (wParam) Terminate();
      return 0;
  }
  return DefWindowProcW(Handle(), msg, wParam, lParam);
}

}  // namespace folian::app
