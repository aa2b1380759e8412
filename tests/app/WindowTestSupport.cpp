/*
 * Lets a test act on windows from inside the message loops that would otherwise block it. Windows
 * calls the two thread hooks as plain functions, so each finds its live object through a
 * file-level pointer; the newest watcher or mouse is the one served, and only on the thread that
 * made it. Deferred actions wait in a map keyed by timer id until they report that they are done.
 */
#include "WindowTestSupport.h"

#include <shellapi.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include "Os.h"
#include "ScopedWin.h"

namespace folian::app::testing {
namespace {

DialogWatcher* current = nullptr;
Mouse* currentMouse = nullptr;
std::map<UINT_PTR, std::function<bool()>> pending;
HANDLE windowReport = nullptr;

// A thread timer repeats until it is killed, so an action that returns false stays in the map and
// runs again at the next tick. An id that is not in the map is ignored.
void CALLBACK RunLater(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = pending.find(id);
  if (it == pending.end()) return;
  if (it->second()) {
    KillTimer(nullptr, id);
    pending.erase(id);
  }
}

}  // namespace

void StartWatchdog(unsigned seconds) {
  std::thread([seconds] {
    Sleep(seconds * 1000);
    fprintf(stderr, "watchdog: the test did not end within %u s\n", seconds);
    // TerminateProcess skips the C runtime's cleanup, so the message is flushed first.
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 99);
  }).detach();
}

void TakeWindowReportPipe(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with(kReportWindowsFlag)) {
      const std::string handle(argument.substr(std::string_view(kReportWindowsFlag).size()));
      // An inherited handle has the same value in both processes, so "--report-windows-to=248"
      // gives handle 248. Without digits the result is null, which keeps reporting off.
      windowReport = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(handle.c_str(), nullptr, 10)));
    }
  }
}

void ReportShownWindow(HWND window) {
  if (!windowReport || !IsWindowVisible(window)) return;
  const std::string line = std::to_string(GetDeviceCaps(win::ScopedGetDC(nullptr), LOGPIXELSY)) + "\n";
  DWORD written = 0;
  WriteFile(windowReport, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

DialogWatcher::DialogWatcher(std::function<void(HWND)> onOpen) : onOpen_(std::move(onOpen)) {
  current = this;
  hook_ = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
}

DialogWatcher::~DialogWatcher() {
  UnhookWindowsHookEx(hook_);
  current = nullptr;
}

LRESULT CALLBACK DialogWatcher::Hook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && current) {
    const auto hwnd = reinterpret_cast<HWND>(wParam);
    static constexpr wchar_t kSeen[] = L"FolianTestSeen";
    // A dialog can be activated many times; the property left on the window makes only the first
    // activation count.
    if (ClassOf(hwnd) == L"#32770" && !GetPropW(hwnd, kSeen)) {
      SetPropW(hwnd, kSeen, reinterpret_cast<HANDLE>(1));
      ++current->count_;
      current->onOpen_(hwnd);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void Later(unsigned milliseconds, std::function<bool()> action) {
  const UINT_PTR id = SetTimer(nullptr, 0, milliseconds, RunLater);
  pending[id] = std::move(action);
}

void CancelLater() {
  for (const auto& [id, action] : pending) KillTimer(nullptr, id);
  pending.clear();
}

Mouse::Mouse() {
  currentMouse = this;
  hook_ = SetWindowsHookExW(WH_MOUSE, Hook, nullptr, GetCurrentThreadId());
}

Mouse::~Mouse() {
  UnhookWindowsHookEx(hook_);
  currentMouse = nullptr;
}

void Mouse::Click(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  // The button events carry no position, so the pointer has to move first. Edges at 100 and 300
  // put it at 200.
  SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  INPUT inputs[2]{};
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, inputs, sizeof(INPUT));
}

LRESULT CALLBACK Mouse::Hook(int code, WPARAM wParam, LPARAM lParam) {
  // A release over a window that takes no input comes as a non-client one.
  if (code == HC_ACTION && currentMouse && (wParam == WM_LBUTTONUP || wParam == WM_NCLBUTTONUP))
    currentMouse->released_.push_back(reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam)->hwnd);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::wstring WindowText(HWND hwnd) {
  // The extra character is room for the terminator: a four-letter title needs five, and the resize
  // then cuts back to the four copied.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::string WindowTextUtf8(HWND hwnd) { return Narrow(WindowText(hwnd)); }

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

// Posted rather than sent, so a caller inside `onOpen` returns before the dialog handles the
// button.
void Press(HWND dialog, int id) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

TempFolder::TempFolder(const std::string& name) {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  path_ = Narrow(temp) + name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryW(Widen(path_).c_str(), nullptr);
}

TempFolder::~TempFolder() {
  // The shell expects a list of null-terminated paths closed by one more null, hence the added
  // nulls.
  std::wstring from = Widen(path_.substr(0, path_.size() - 1));
  from.append(2, L'\0');
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  SHFileOperationW(&op);
}

}  // namespace folian::app::testing
