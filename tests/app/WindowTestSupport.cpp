#include "WindowTestSupport.h"

#include <shellapi.h>

#include <map>
#include <thread>

#include "Os.h"

namespace folian::app::testing {
namespace {

DialogWatcher* current = nullptr;
std::map<UINT_PTR, std::function<bool()>> pending;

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
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 99);
  }).detach();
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

std::wstring WindowText(HWND hwnd) {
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

void Press(HWND dialog, int id) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

TempFolder::TempFolder(const std::string& name) {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  path_ = Narrow(temp) + name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryW(Widen(path_).c_str(), nullptr);
}

TempFolder::~TempFolder() {
  std::wstring from = Widen(path_.substr(0, path_.size() - 1));
  from.append(2, L'\0');
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  SHFileOperationW(&op);
}

}  // namespace folian::app::testing
