#pragma once
// The file work of the conversion, over the host OS. Paths and texts are UTF-8.
#include <string>
#include <string_view>

namespace folian::os {

// Whether `c` separates directory levels: "/" everywhere, and "\" on Windows too.
bool IsSeparator(char c) noexcept;
// Whether `path[i]` is the colon after a drive letter ("C:"); never on POSIX.
bool IsDriveColon(std::string_view path, std::size_t i) noexcept;
// The separator put between a folder and a file name.
char Separator() noexcept;

// Reads a whole file. The file is shared for reading only while it is read, so the
// read fails while another program writes it. Throws EFOpenError with `path`.
std::string ReadWholeFile(const std::string& path);

// True when a directory (not a file) of this name exists.
bool DirectoryExists(const std::string& path);

// Creates one directory level; false when it could not be created.
bool CreateSingleDirectory(const std::string& path);

// Creates or empties `path` and writes `bytes` in one write, sharing the file with no
// other program meanwhile. Throws EFCreateError with `path` when the file cannot be
// created; EWriteError when the write stops short, after removing the partial file.
void WriteWholeFile(const std::string& path, std::string_view bytes);

#ifdef _WIN32
// The Win32 boundary: UTF-8 inside, UTF-16 for the W functions.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
#endif

}  // namespace folian::os
