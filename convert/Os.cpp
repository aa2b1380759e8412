#include "Exceptions.h"
#include "Os.h"

namespace folian::os {

std::size_t InputFile::Read(char* buffer, std::size_t max) {
  const std::size_t n = ReadSome(buffer, max);
  position_ += n;
  // The file changed under the run (only possible where the OS does not keep writers out).
  if (n == 0 && max > 0 && position_ < mustReach_)
    throw EFOpenError(name_, "the file became shorter while it was read");
  return n;
}

void InputFile::Rewind() {
  if (position_ > mustReach_) mustReach_ = position_;
  SeekStart();
  position_ = 0;
}

std::string ReadWholeFile(const std::string& path) {
  InputFile file(path);
  std::string bytes;
  char buffer[65536];
  while (const std::size_t n = file.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
  return bytes;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  FileReplacer replacer;
  if (const int error = replacer.TryReplace(path, bytes)) throw EFCreateError(path, ErrorText(error));
}

}  // namespace folian::os
