// The floor of the conversion: writes as many files of the same sizes as the converter
// wrote, from a constant buffer, and does nothing else; with BOOK it first reads the
// book once, in 256 KiB pieces, as any converter must.
//   floor SIZES OUTDIR [BOOK], SIZES holding one size per line.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: floor SIZES OUTDIR [BOOK]\n");
    return 2;
  }
  std::vector<std::size_t> sizes;
  if (std::FILE* in = std::fopen(argv[1], "r")) {
    unsigned long long size;
    while (std::fscanf(in, "%llu", &size) == 1) sizes.push_back(size);
    std::fclose(in);
  }
  if (argc == 4) {
    const int book = ::open(argv[3], O_RDONLY | O_CLOEXEC);
    if (book < 0) return 1;
    constexpr std::size_t kPiece = 256 << 10;
    const auto piece = std::make_unique<char[]>(kPiece);
    ssize_t got;
    while ((got = ::read(book, piece.get(), kPiece)) > 0) {
    }
    ::close(book);
    if (got < 0) return 1;
  }
  const std::string folder = argv[2];
  const std::string bytes(1 << 20, 'x');
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string path = folder + "/text" + std::to_string(i) + ".wml";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), sizes[i]) != static_cast<ssize_t>(sizes[i]) || ::close(fd) != 0) return 1;
  }
  return 0;
}
