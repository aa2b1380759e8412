// Writes a book of Russian-looking prose in Windows-1251 or UTF-8:
// makebook FILE [MiB] [crlf|lf] [cp1251|utf-8]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Unicode.h"

// The Windows-1251 bytes that the book uses, in UTF-8: А-я and the signs — « » ….
std::string ToUTF8(const std::string& win) {
  std::string out;
  for (const char ch : win) {
    const auto b = static_cast<unsigned char>(ch);
    char32_t code = b;
    if (b >= 0xC0)
      code = 0x410 + (b - 0xC0);
    else if (b == 0x97)
      code = 0x2014;
    else if (b == 0x85)
      code = 0x2026;
    folian::AppendUtf8(out, code);
  }
  return out;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: makebook FILE [MiB] [crlf|lf] [cp1251|utf-8]\n");
    return 2;
  }
  const std::size_t size = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100) << 20;
  const char* lineEnd = argc > 3 && std::strcmp(argv[3], "lf") == 0 ? "\n" : "\r\n";
  const bool utf8 = argc > 4 && std::strcmp(argv[4], "utf-8") == 0;
  // Syllables in Windows-1251 ("ка", "ро", "ле", ...) and the signs a book holds.
  const char* syllables[] = {"\xEA\xE0", "\xF0\xEE", "\xEB\xE5", "\xF1\xF2\xE2", "\xED\xE8",     "\xE4\xE0",
                             "\xEC\xFB", "\xEF\xEE", "\xE7\xE0", "\xF7\xF2\xEE", "\xE3\xEB\xE0", "\xE1\xF0"};
  const char* signs[] = {",", ".", " \x97", "!", "?", ":", ";", " \xAB", "\xBB", "\x85"};
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  std::string line;
  std::size_t written = 0;
  while (written < size) {
    line.clear();
    while (line.size() < 60 + next(20)) {
      std::string word;
      for (std::uint32_t s = 0, n = 1 + next(4); s < n; ++s) word += syllables[next(12)];
      if (next(9) == 0) word[0] = static_cast<char>(static_cast<unsigned char>(word[0]) - 0x20);  // a capital
      line += word;
      if (next(5) == 0) line += signs[next(10)];
      line += ' ';
    }
    line += next(8) == 0 ? std::string(lineEnd) + lineEnd : std::string(lineEnd);
    if (utf8) line = ToUTF8(line);
    std::fwrite(line.data(), 1, line.size(), out);
    written += line.size();
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
