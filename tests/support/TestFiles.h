#pragma once
// Scratch folders and file helpers for the tests. Paths are UTF-8, as in the program.
#include <string>
#include <string_view>
#include <vector>

namespace folian::test {

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  // `name` joined to the folder with the platform's separator.
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool Exists(const std::string& path);
void MakeFolder(const std::string& path);
void HardLink(const std::string& existing, const std::string& link);
void Remove(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> List(const std::string& folder);

}  // namespace folian::test

namespace folian {
namespace os {
// The whole of a file's bytes (InputFile's failures).
std::string ReadWholeFile(const std::string& path);
// Puts `bytes` at `path` whole (a FileReplacer's failures); EFCreateError with the
// reason when the file cannot be created.
void WriteWholeFile(const std::string& path, std::string_view bytes);
}  // namespace os

// The whole joined text of a book's bytes at once (BookText in one go).
std::string JoinLines(std::string_view bytes);
}  // namespace folian
