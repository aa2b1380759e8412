#pragma once
// Scratch folders and file helpers for the tests, and readers that hand out a book in
// pieces. Paths are UTF-8, as in the program.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ByteReader.h"
#include "Encodings.h"
#include "Os.h"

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
// The names in a folder, sorted; the lock that runs leave in their folders
// (os::kFolderLockName) is not among them.
std::vector<std::string> List(const std::string& folder);

}  // namespace folian::test

namespace folian {
namespace os {
// The whole of a file's bytes (InputFile's failures).
std::string ReadWholeFile(const std::string& path);
// Puts `bytes` at `path` whole (a FileReplacer's failures); EFCreateError with the
// reason when the file cannot be created.
void WriteWholeFile(const std::string& path, std::string_view bytes);

namespace testing {
// Whether FileReplacers made from now on try a file without a name first where the
// system has them, as the program's always do; off, they take the temporary name's way
// at once, as where unnamed files do not exist.
void TryUnnamedFiles(bool on) noexcept;
}  // namespace testing
}  // namespace os

namespace test {
// A FileReplacer that tries a file without a name first (the program's way), or one
// that takes the temporary name's way at once.
os::FileReplacer MakeReplacer(bool unnamedFirst);
}  // namespace test

// The whole joined text of a book's bytes at once (BookText in one go).
std::string JoinLines(std::string_view bytes);
// `text` with each "\n" made the CR LF that ends a line of the joined text, and its
// "\r" dropped: lines written for a test as the joined text has them.
std::string CrLfLines(std::string_view text);

// The path of WML page `number` in `folder` (trimmed): JoinPath and PageFileName.
std::string PagePath(std::string_view folder, int number);

// Hands out at most `piece` bytes of `inner` per read, so that characters are cut
// between reads and the reader behind refills often.
class PieceReader final : public ByteReader {
 public:
  PieceReader(ByteReader& inner, std::size_t piece) : inner_(inner), piece_(piece) {}
  std::size_t Read(char* buffer, std::size_t max) override { return inner_.Read(buffer, std::min(max, piece_)); }
  void Rewind() override { inner_.Rewind(); }

 private:
  ByteReader& inner_;
  std::size_t piece_;
};

// All that `reader` gives, read `chunk` bytes at a time.
std::string ReadAll(ByteReader& reader, std::size_t chunk = 4096);

// What the reader of `encoding` (MakeDecodingReader) gives for `bytes` read `piece`
// bytes at a time.
std::string Decode(Encoding encoding, std::string_view bytes, std::size_t piece = 1 << 20);

// The UTF-16 bytes of `text`, little- or big-endian. The compiler made its units of a
// u"" literal; a byte order mark is U+FEFF at its start.
std::string Utf16(std::u16string_view text, bool bigEndian = false);
}  // namespace folian
