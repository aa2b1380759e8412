// In-memory speed of the UTF-8 decoder over a book file, and of the first pass that
// counts the book's text: decode_speed BOOK. The best of five rounds over the whole book.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "BookText.h"
#include "Encodings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: decode_speed BOOK\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string book((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out(256 * 1024, '\0');
  std::size_t decoded = 0;
  double seconds = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    folian::MemoryReader bytes(book);
    folian::UTF8Reader reader(bytes);
    decoded = 0;
    while (const std::size_t n = reader.Read(out.data(), out.size())) decoded += n;
    seconds = std::min(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("UTF-8 decoding in memory:   %.2f GB/s of UTF-8 (%.1f MiB to %.1f MiB)\n", book.size() / seconds / 1e9,
              book.size() / 1048576.0, decoded / 1048576.0);
  // The first pass over the same book on one thread: checked and counted, not decoded,
  // where the processor allows it.
  seconds = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    folian::MemoryReader bytes(book);
    folian::UTF8Reader reader(bytes);
    const folian::BookText counted(reader, UINT64_MAX);
    seconds = std::min(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("UTF-8 first pass in memory: %.2f GB/s of UTF-8, on one thread\n", book.size() / seconds / 1e9);
  return 0;
}
