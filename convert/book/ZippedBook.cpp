#include "ZippedBook.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Exceptions.h"
#include "Text.h"

namespace folian {
namespace {

// The archive's bytes as minizip reads them: at any offset of `file`, through its slices.
struct Stream {
  ByteReader& file;
  std::uint64_t size;
  std::uint64_t position = 0;
};

voidpf ZCALLBACK OpenStream(voidpf opaque, const void* /*name*/, int /*mode*/) { return opaque; }

uLong ZCALLBACK ReadStream(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size) {
  auto& s = *static_cast<Stream*>(stream);
  if (s.position >= s.size) return 0;
  const std::uint64_t end = std::min<std::uint64_t>(s.position + size, s.size);
  const std::unique_ptr<ByteReader> slice = s.file.Slice(s.position, end);
  if (!slice) return 0;
  uLong got = 0;
  while (got < end - s.position) {
    const std::size_t n =
        slice->Read(static_cast<char*>(buffer) + got, static_cast<std::size_t>(end - s.position - got));
    if (n == 0) break;
    got += static_cast<uLong>(n);
  }
  s.position += got;
  return got;
}

uLong ZCALLBACK WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellStream(voidpf /*opaque*/, voidpf stream) { return static_cast<Stream*>(stream)->position; }

long ZCALLBACK SeekStream(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
  auto& s = *static_cast<Stream*>(stream);
  std::uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = s.position;
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = s.size;
  if (base + offset > s.size) return -1;
  s.position = base + offset;
  return 0;
}

int ZCALLBACK CloseStream(voidpf, voidpf) { return 0; }
int ZCALLBACK ErrorOfStream(voidpf, voidpf) { return 0; }

bool EndsWith(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && LowerAscii(name.substr(name.size() - suffix.size())) == suffix;
}

// Whether an entry of the archive is a FictionBook: a .fb2 that is not macOS's own.
bool IsBookEntry(std::string_view name) {
  if (name.starts_with("__MACOSX/")) return false;
  const std::size_t slash = name.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return !base.starts_with("._") && EndsWith(base, ".fb2");
}

}  // namespace

struct ZippedBook::Archive {
  Stream stream;
  zlib_filefunc64_def functions{OpenStream, ReadStream,  WriteStream,   TellStream,
                                SeekStream, CloseStream, ErrorOfStream, nullptr};
  unzFile zip = nullptr;

  Archive(ByteReader& file, std::uint64_t size) : stream{file, size} { functions.opaque = &stream; }
  ~Archive() {
    if (zip) unzClose(zip);
  }
};

bool StartsAsZipArchive(std::string_view head) noexcept { return head.starts_with("PK\3\4"); }

bool IsZipArchive(ByteReader& file) {
  char head[4] = {};
  std::size_t got = 0;
  for (std::size_t n = 1; got < sizeof head && n != 0; got += n) n = file.Read(head + got, sizeof head - got);
  file.Rewind();
  return StartsAsZipArchive(std::string_view(head, got));
}

ZippedBook::ZippedBook(ByteReader& file, std::string name) : name_(std::move(name)) {
  const std::optional<std::uint64_t> size = file.Size();
  if (!size) throw Exception(name_ + ": the zip archive cannot be read at offsets");
  archive_ = std::make_unique<Archive>(file, *size);
  archive_->zip = unzOpen2_64("", &archive_->functions);
  if (!archive_->zip) throw Exception(name_ + ": the zip archive is broken");
  std::vector<std::string> books;
  for (int at = unzGoToFirstFile(archive_->zip); at == UNZ_OK; at = unzGoToNextFile(archive_->zip)) {
    unz_file_info64 info;
    char entry[1024];
    if (unzGetCurrentFileInfo64(archive_->zip, &info, entry, sizeof entry, nullptr, 0, nullptr, 0) != UNZ_OK)
      throw Exception(name_ + ": the zip archive is broken");
    if (!IsBookEntry(entry)) continue;
    books.emplace_back(entry);
    if (info.flag & 1) throw Exception(name_ + ": " + books.back() + " is encrypted, which is not read");
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
      throw Exception(name_ + ": " + books.back() + " is compressed by a method that is not read (" +
                      std::to_string(info.compression_method) + ")");
  }
  if (books.empty()) throw Exception(name_ + ": the zip archive holds no FictionBook (.fb2)");
  if (books.size() > 1)
    throw Exception(name_ + ": the zip archive holds more than one FictionBook: " + books[0] + ", " + books[1]);
  entry_ = books.front();
  Open();
}

ZippedBook::~ZippedBook() {
  if (open_) unzCloseCurrentFile(archive_->zip);
}

void ZippedBook::Open() {
  if (unzLocateFile(archive_->zip, entry_.c_str(), 1) != UNZ_OK || unzOpenCurrentFile(archive_->zip) != UNZ_OK)
    throw Exception(name_ + ": the zip archive is broken");
  open_ = true;
}

std::size_t ZippedBook::Read(char* buffer, std::size_t max) {
  if (!open_) return 0;
  const int n = unzReadCurrentFile(archive_->zip, buffer, static_cast<unsigned>(std::min<std::size_t>(max, 1 << 20)));
  if (n > 0) return static_cast<std::size_t>(n);
  // At the entry's end, or a failure: closing it checks its CRC.
  open_ = false;
  const int closed = unzCloseCurrentFile(archive_->zip);
  if (n < 0) throw Exception(name_ + ": " + entry_ + " in the zip archive is damaged (" + std::to_string(n) + ")");
  if (closed == UNZ_CRCERROR) throw Exception(name_ + ": " + entry_ + " in the zip archive is damaged (its CRC)");
  return 0;
}

void ZippedBook::Rewind() {
  if (open_) unzCloseCurrentFile(archive_->zip);
  open_ = false;
  Open();
}

}  // namespace folian
