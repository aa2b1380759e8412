/*
 * Carries out the storage's requests on a real HWND: placement, visibility and screen metrics go
 * to Win32, and the form's own state goes to the callbacks and text table in the bindings. The
 * placement calls throw the system's error text as an exception. The callbacks are invoked without
 * a check, so each must be set before its method is used.
 */
#include "HwndFormWindow.h"

#include "Exceptions.h"
#include "ScopedWin.h"
#include "Unicode.h"

namespace folian::settings {

namespace {

int ScreenPixelsPerInch() { return GetDeviceCaps(win::ScopedGetDC(nullptr), LOGPIXELSY); }

// The system's text for the calling thread's last error.
folian::Exception LastError() {
  // Read before anything else, since later system calls may overwrite the thread's last error.
  const DWORD code = GetLastError();
  wchar_t* raw = nullptr;
  // The system allocates the buffer and stores its address in raw, hence the cast; inserts are
  // ignored because no arguments are passed for them.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  // Owns the system's buffer from here, so it is released even if building the string throws.
  const win::ScopedLocalMem<wchar_t> text(raw);
  // Without a system text the number stands in: code 5 would give "System error 5". The loop below
  // strips the line break that system messages end with.
  std::wstring message = length != 0 ? std::wstring(text.get(), length) : L"System error " + std::to_wstring(code);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
  return folian::Exception(Narrow(message));
}

}  // namespace

HwndFormWindow::HwndFormWindow(HWND window, FormBindings bindings)
    : window_(window), bindings_(std::move(bindings)), pixelsPerInch_(ScreenPixelsPerInch()) {}

Placement HwndFormWindow::GetPlacement() const {
  WINDOWPLACEMENT wp{};
  // Windows requires the structure's size before the call; without it the call fails.
  wp.length = sizeof wp;
  if (!GetWindowPlacement(window_, &wp)) throw LastError();
  return {wp.flags,
          wp.showCmd,
          {wp.ptMinPosition.x, wp.ptMinPosition.y},
          {wp.ptMaxPosition.x, wp.ptMaxPosition.y},
          {wp.rcNormalPosition.left, wp.rcNormalPosition.top, wp.rcNormalPosition.right, wp.rcNormalPosition.bottom}};
}

void HwndFormWindow::SetPlacement(const Placement& p) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  wp.flags = p.flags;
  wp.showCmd = p.showCmd;
  wp.ptMinPosition = {p.minPosition.x, p.minPosition.y};
  wp.ptMaxPosition = {p.maxPosition.x, p.maxPosition.y};
  wp.rcNormalPosition = {p.normalPosition.left, p.normalPosition.top, p.normalPosition.right, p.normalPosition.bottom};
  if (!SetWindowPlacement(window_, &wp)) throw LastError();
}

bool HwndFormWindow::IsVisible() const { return IsWindowVisible(window_) != FALSE; }

bool HwndFormWindow::IsMainWindow() const { return bindings_.isMainWindow(); }

bool HwndFormWindow::IsApplicationMinimized() const {
  const HWND application = bindings_.applicationWindow();
  // While there is no application window, the answer is false.
  return application != nullptr && IsIconic(application) != FALSE;
}

void HwndFormWindow::MinimizeApplication() {
  // Posted rather than sent, so this returns at once and the window minimizes when its message
  // loop handles the command.
  PostMessageW(bindings_.applicationWindow(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

Size HwndFormWindow::PrimaryScreenSize() const {
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

Size HwndFormWindow::DialogFrameSize() const {
  return {GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME)};
}

TPosition HwndFormWindow::Position() const { return bindings_.position(); }

void HwndFormWindow::SetPosition(TPosition position) { bindings_.setPosition(position); }

void HwndFormWindow::SetWindowState(TWindowState state) { bindings_.setWindowState(state); }

std::optional<std::string> HwndFormWindow::FindComponent(std::string_view name) const {
  return bindings_.texts.FindComponent(name);
}

std::optional<std::string> HwndFormWindow::FindProperty(std::string_view component, std::string_view property) const {
  return bindings_.texts.FindProperty(component, property);
}

std::string HwndFormWindow::GetText(std::string_view component, std::string_view property) const {
  return bindings_.texts.Get(component, property);
}

void HwndFormWindow::SetText(std::string_view component, std::string_view property, const std::string& text) {
  bindings_.texts.Set(component, property, text);
}

void HwndFormWindow::ShowError(const std::string& message) { bindings_.showError(message); }

}  // namespace folian::settings
