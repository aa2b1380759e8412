#pragma once
// The file work of the conversion, over the host OS. Paths and texts are UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

#include "ByteReader.h"
#include "Unicode.h"

namespace folian::os {

// Whether `c` separates directory levels: "/" everywhere, and "\" on Windows too.
bool IsSeparator(char c) noexcept;
// Whether `path[i]` is the colon after a drive letter ("C:"); never on POSIX.
bool IsDriveColon(std::string_view path, std::size_t i) noexcept;
// The separator put between a folder and a file name.
char Separator() noexcept;

// A book file, open for reading and shared for reading only until it is closed: it
// cannot be opened while another program writes it, nor written while it is open.
// Every failure, and a file that comes out shorter when read again, throws EFOpenError
// with the file's name.
class InputFile final : public ByteReader {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::size_t Read(char* buffer, std::size_t max) override;
  void Rewind() override;

 private:
  std::size_t ReadSome(char* buffer, std::size_t max);  // one read of the OS
  void SeekStart();

  std::string path_;
  std::intptr_t handle_;
  std::uint64_t position_ = 0;
  std::uint64_t mustReach_ = 0;  // bytes that an earlier pass read
};

// The whole of a file's bytes (InputFile's failures).
std::string ReadWholeFile(const std::string& path);

// True when a directory (not a file) of this name exists.
bool DirectoryExists(const std::string& path);

// Creates one directory level; false when it could not be created.
bool CreateSingleDirectory(const std::string& path);

// Creates or empties `path` and writes `bytes` in one write, sharing the file with no
// other program meanwhile. False when the file cannot be created; throws EWriteError
// when the write stops short, after removing the partial file.
bool TryWriteWholeFile(const std::string& path, std::string_view bytes);
// The same, throwing EFCreateError with `path` when the file cannot be created.
void WriteWholeFile(const std::string& path, std::string_view bytes);


}  // namespace folian::os
