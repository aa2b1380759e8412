/*
 * Fills in the system's open-file and folder dialogs from UTF-16 copies of the callers' strings,
 * and converts the choice back. Each Execute holds a ModalScope and an error-mode scope while its
 * dialog runs, and both are undone on every return. The folder dialog also calls back into
 * FolderCallback, which centres it, selects the start folder and enables OK.
 */
#include "Dialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>

#include "Application.h"
#include "Os.h"
#include "ScopedWin.h"

namespace folian::app {
namespace {

class CriticalErrorBoxesSuppressed {
 public:
  // The error mode belongs to the whole process, so the previous value is kept and put back.
  CriticalErrorBoxesSuppressed() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
  ~CriticalErrorBoxesSuppressed() { SetErrorMode(previous_); }
  CriticalErrorBoxesSuppressed(const CriticalErrorBoxesSuppressed&) = delete;
  CriticalErrorBoxesSuppressed& operator=(const CriticalErrorBoxesSuppressed&) = delete;

 private:
  UINT previous_;
};

std::string PathOf(const ITEMIDLIST* pidl) {
  wchar_t path[MAX_PATH] = {};
  return pidl && SHGetPathFromIDListW(pidl, path) ? Narrow(path) : std::string();
}

int CALLBACK FolderCallback(HWND dialog, UINT msg, LPARAM lParam, LPARAM start) {
  switch (msg) {
    case BFFM_INITIALIZED: {
      RECT frame{};
      GetWindowRect(dialog, &frame);
      const int width = frame.right - frame.left;
      const int height = frame.bottom - frame.top;
      // On a screen 1920 wide, a dialog 320 wide starts at x 800.
      SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, start);
      break;
    }
    case BFFM_SELCHANGED: {
      const std::string path = PathOf(reinterpret_cast<const ITEMIDLIST*>(lParam));
      // An item without a file-system path gives an empty string, which disables OK before the
      // disk is asked.
      SendMessageW(dialog, BFFM_ENABLEOK, 0, !path.empty() && os::DirectoryExists(path));
      break;
    }
  }
  return 0;
}

}  // namespace

bool OpenFileDialog::Execute(HWND owner) {
  std::wstring wideFilter = Widen(filter);
  for (wchar_t& c : wideFilter) {
    if (c == L'|') c = L'\0';
  }
  // The list must end in an empty string: "Text|*.txt" becomes "Text", null, "*.txt", null, null.
  wideFilter.append(2, L'\0');
  const std::wstring wideTitle = Widen(title);
  const std::wstring wideExt = Widen(defaultExt);
  const std::wstring wideDir = Widen(initialDir);
  std::wstring buffer = Widen(fileName);
  // The buffer is both input and output: it keeps the initial name, null-terminated, and leaves
  // room for a long path.
  buffer.resize(std::max<std::size_t>(buffer.size() + 1, 32768), L'\0');

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = wideFilter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = wideDir.empty() ? nullptr : wideDir.c_str();
  ofn.lpstrTitle = wideTitle.c_str();
  ofn.lpstrDefExt = wideExt.c_str();
  ofn.Flags = OFN_HIDEREADONLY | OFN_EXPLORER;

  const ModalScope modal(owner);
  CriticalErrorBoxesSuppressed suppressed;
  if (!GetOpenFileNameW(&ofn)) return false;
  fileName = Narrow(buffer.c_str());
  return true;
}

bool FolderDialog::Execute(HWND owner, const std::string& start, std::string& chosen) const {
  // A lone backslash names the current drive's root; the tree wants it spelled out.
  std::wstring startPath = Widen(start);
  // The first call returns the size with the terminating null, the second the length without it:
  // for "C:\" 4, then 3. If either fails, the text stays as given.
  if (const DWORD length = GetFullPathNameW(startPath.c_str(), 0, nullptr, nullptr)) {
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(startPath.c_str(), length, full.data(), nullptr);
    if (written > 0 && written < length) startPath.assign(full.c_str());
  }
  const std::wstring wideText = Widen(text);

  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = wideText.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = FolderCallback;
  info.lParam = reinterpret_cast<LPARAM>(startPath.c_str());

  const ModalScope modal(owner);
  CriticalErrorBoxesSuppressed suppressed;
  const win::ScopedCoMem<ITEMIDLIST> pidl(SHBrowseForFolderW(&info));
  if (!pidl) return false;
  const std::string path = PathOf(pidl.get());
  // A choice without a path counts as a cancel and leaves `chosen` untouched.
  if (path.empty()) return false;
  chosen = path;
  return true;
}

}  // namespace folian::app
