/*
 * Writes wide text to a console and the UTF-8 bytes as they are to a file or pipe, and keeps the
 * first stdout failure for OutputError.
 */
#include <windows.h>

#include "Console.h"
#include "Unicode.h"

namespace folian::cli {
namespace {

HANDLE Handle(Stream stream) { return ::GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }

// GetConsoleMode fails on the handle of a file or pipe, which tells these from a console.
bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

int outputError = 0;

}  // namespace

void Write(Stream stream, std::string_view utf8) {
  const HANDLE h = Handle(stream);
  bool written;
  if (IsConsole(h)) {
    const std::wstring wide = Widen(utf8);
    DWORD put = 0;
    written = ::WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr) != 0;
  } else {
    DWORD put = 0;
    written = ::WriteFile(h, utf8.data(), static_cast<DWORD>(utf8.size()), &put, nullptr) != 0 && put == utf8.size();
  }
  if (!written && !utf8.empty() && stream == Stream::Out && outputError == 0) {
    const DWORD error = ::GetLastError();
    // A short WriteFile counts as failed but may set no error; the fallback keeps the code from
    // being 0, which means no failure.
    outputError = error != 0 ? static_cast<int>(error) : ERROR_HANDLE_DISK_FULL;
  }
}

int OutputError() noexcept { return outputError; }

bool IsTerminal(Stream stream) { return IsConsole(Handle(stream)); }

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(Handle(Stream::Err), &info)) return 0;
  // Both edges are inclusive: 0 to 79 is 80 columns.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace folian::cli
