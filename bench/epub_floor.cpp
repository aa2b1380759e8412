// The floor of an EPUB: reads the book once, in 256 KiB pieces, as any converter must;
// then deflates the entries of the EPUB that the converter made (unzipped beforehand),
// each a raw deflate stream of its own at the zip's level, into one file, and does
// nothing else.
//   epub_floor ENTRIES OUT BOOK, ENTRIES holding one file's path a line.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kPiece = 256 << 10;

bool WriteAll(int fd, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, bytes, size);
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: epub_floor ENTRIES OUT BOOK\n");
    return 2;
  }
  const auto piece = std::make_unique<unsigned char[]>(kPiece);
  const auto deflated = std::make_unique<unsigned char[]>(kPiece);
  const int book = ::open(argv[3], O_RDONLY | O_CLOEXEC);
  if (book < 0) return 1;
  ssize_t got;
  while ((got = ::read(book, piece.get(), kPiece)) > 0) {
  }
  ::close(book);
  if (got < 0) return 1;

  // The level and window that the zip's own deflate uses (minizip's defaults).
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 1;
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  std::FILE* entries = std::fopen(argv[1], "r");
  if (out < 0 || !entries) return 1;
  char line[4096];
  while (std::fgets(line, sizeof line, entries)) {
    line[std::strcspn(line, "\n")] = '\0';
    const int entry = ::open(line, O_RDONLY | O_CLOEXEC);
    if (entry < 0) return 1;
    deflateReset(&stream);
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
      got = ::read(entry, piece.get(), kPiece);
      if (got < 0) return 1;
      flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
      stream.next_in = piece.get();
      stream.avail_in = static_cast<uInt>(got);
      do {
        stream.next_out = deflated.get();
        stream.avail_out = static_cast<uInt>(kPiece);
        if (deflate(&stream, flush) == Z_STREAM_ERROR) return 1;
        if (!WriteAll(out, deflated.get(), kPiece - stream.avail_out)) return 1;
      } while (stream.avail_out == 0);
    }
    ::close(entry);
  }
  std::fclose(entries);
  deflateEnd(&stream);
  return ::close(out) == 0 ? 0 : 1;
}
