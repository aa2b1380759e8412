#include <windows.h>

#include <algorithm>
#include <memory>

#include "Exceptions.h"
#include "Os.h"

namespace folian::os {
namespace {

struct HandleCloser {
  using pointer = HANDLE;
  void operator()(HANDLE h) const noexcept { ::CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle OpenHandle(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
  HANDLE h = ::CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

}  // namespace

bool IsSeparator(char c) noexcept { return c == '\\' || c == '/'; }
bool IsDriveColon(std::string_view path, std::size_t i) noexcept { return path[i] == ':'; }
char Separator() noexcept { return '\\'; }

InputFile::InputFile(const std::string& path) : path_(path), handle_(0) {
  // Shared for reading only: no one writes the book while it is converted, and a book
  // that another program has open for writing cannot be opened.
  Handle file = path.empty() ? nullptr : OpenHandle(Widen(path), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !::GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    throw EFOpenError(path);
  handle_ = reinterpret_cast<std::intptr_t>(file.release());
}

InputFile::~InputFile() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

std::size_t InputFile::ReadSome(char* buffer, std::size_t max) {
  DWORD got = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(max, 1u << 30));
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, chunk, &got, nullptr)) throw EFOpenError(path_);
  return got;
}

void InputFile::SeekStart() {
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), zero, nullptr, FILE_BEGIN)) throw EFOpenError(path_);
}

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateSingleDirectory(const std::string& path) {
  return ::CreateDirectoryW(Widen(path).c_str(), nullptr) != 0;
}

bool TryWriteWholeFile(const std::string& path, std::string_view bytes) {
  const std::wstring wide = Widen(path);
  {
    // No sharing while the page is written: no one reads a half-written page.
    const Handle file = OpenHandle(wide, GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (!file) return false;
    DWORD put = 0;
    if (::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size())
      return true;
  }
  ::DeleteFileW(wide.c_str());  // no truncated page is left behind
  throw EWriteError();
}

}  // namespace folian::os
