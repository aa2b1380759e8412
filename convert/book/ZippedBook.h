#pragma once
// The one FictionBook (.fb2) that a zip archive holds (a .fb2.zip, a .fbz), inflated as
// it is read, never whole, whatever sizes the archive claims; its CRC is checked at its
// end. Entries of macOS's own (__MACOSX/, ._*) are no books.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "ByteReader.h"

namespace folian {

// Whether `file` starts as a zip archive does (a local header, "PK\3\4"); leaves it
// rewound. The same for a book's first bytes.
bool IsZipArchive(ByteReader& file);
bool StartsAsZipArchive(std::string_view head) noexcept;

class ZippedBook final : public ByteReader {
 public:
  // Opens the archive in `file` (a reader with a size, read at offsets), named `name` in
  // messages. Throws, naming it, for an archive that is broken, holds no .fb2 or more
  // than one, or one that is encrypted or compressed by a method other than deflate.
  ZippedBook(ByteReader& file, std::string name);
  ~ZippedBook() override;
  ZippedBook(const ZippedBook&) = delete;
  ZippedBook& operator=(const ZippedBook&) = delete;

  std::size_t Read(char* buffer, std::size_t max) override;
  void Rewind() override;
  // The entry's name in the archive.
  const std::string& EntryName() const noexcept { return entry_; }

 private:
  struct Archive;
  void Open();

  const std::string name_;
  std::unique_ptr<Archive> archive_;
  std::string entry_;
  bool open_ = false;  // the entry is open for reading
};

}  // namespace folian
