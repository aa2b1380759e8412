// How fast the FictionBook reader turns a FictionBook into its text, in memory, against
// Expat alone parsing the same document with no handlers (what any reader of it through
// Expat pays) and against reading its bytes: fb2_speed BOOK. Prints the medians of five
// rounds, in seconds and MiB/s of the document, so that a run's time can be told apart
// into the parser's and the rest.
#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "FictionBookText.h"
#include "MemoryReader.h"
#include "Speed.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fb2_speed BOOK\n");
    return 2;
  }
  const std::string book = folian::bench::ReadFile(argv[1]);
  std::vector<double> parse, expat, copy;
  std::size_t text = 0;
  std::string piece(1 << 16, '\0');
  for (int round = 0; round < folian::bench::kRounds; ++round) {
    folian::MemoryReader document(book);
    auto start = std::chrono::steady_clock::now();
    folian::FictionBookText reader(document, argv[1]);
    text = 0;
    while (const std::size_t n = reader.Read(piece.data(), piece.size())) text += n;
    parse.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    document.Rewind();
    start = std::chrono::steady_clock::now();
    const XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
    std::size_t bytes = 0;
    while (const std::size_t n = document.Read(piece.data(), piece.size())) {
      if (XML_Parse(parser, piece.data(), static_cast<int>(n), 0) != XML_STATUS_OK) return 1;
      bytes += n;
    }
    if (XML_Parse(parser, nullptr, 0, 1) != XML_STATUS_OK || bytes != book.size()) return 1;
    XML_ParserFree(parser);
    expat.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    document.Rewind();
    start = std::chrono::steady_clock::now();
    bytes = 0;
    while (const std::size_t n = document.Read(piece.data(), piece.size())) bytes += n;
    copy.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (bytes != book.size()) return 1;
  }
  std::sort(parse.begin(), parse.end());
  std::sort(expat.begin(), expat.end());
  std::sort(copy.begin(), copy.end());
  const double mib = static_cast<double>(book.size()) / (1 << 20);
  std::printf(
      "  FictionBook reader in memory: %.3f s (%.0f MiB/s of the document, %.1f MiB of text); "
      "Expat alone, no handlers, %.3f s (%.0f MiB/s); reading the bytes alone %.3f s\n",
      parse[parse.size() / 2], mib / parse[parse.size() / 2], static_cast<double>(text) / (1 << 20),
      expat[expat.size() / 2], mib / expat[expat.size() / 2], copy[copy.size() / 2]);
  return 0;
}
