#include <windows.h>

#include "Console.h"
#include "Unicode.h"

namespace folian::cli {
namespace {

HANDLE Handle(Stream stream) { return ::GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

}  // namespace

void Write(Stream stream, std::string_view utf8) {
  const HANDLE h = Handle(stream);
  if (IsConsole(h)) {
    const std::wstring wide = Widen(utf8);
    DWORD put = 0;
    ::WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr);
  } else {
    DWORD put = 0;
    ::WriteFile(h, utf8.data(), static_cast<DWORD>(utf8.size()), &put, nullptr);
  }
}

bool IsTerminal(Stream stream) { return IsConsole(Handle(stream)); }

}  // namespace folian::cli
