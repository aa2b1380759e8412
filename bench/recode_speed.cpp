// In-memory speed of WinToKOI over a 256 MiB Windows-1251 text: the best of five
// rounds, in place and as the copying function called page by page; and of the page
// text (recoded and escaped), page by page, each way it can be made.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "PageText.h"
#include "Russiancodetables.h"

int main() {
  std::string text(256u << 20, '\0');
  std::uint32_t seed = 1;
  for (char& c : text) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>((seed >> 24) % 4 == 0 ? ' ' : 0xC0 + (seed >> 8) % 64);  // letters and blanks
  }
  using Clock = std::chrono::steady_clock;
  auto best = [&](auto&& work) {
    double seconds = 1e9;
    for (int round = 0; round < 5; ++round) {
      const auto start = Clock::now();
      work();
      seconds = std::min(seconds, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return text.size() / seconds / 1e9;
  };
  const double inPlace = best([&] { folian::RecodeInPlace(folian::kWinToKOI, text.data(), text.size()); });
  std::size_t sink = 0;
  // The copying form as the pages use it: one call per 9216-character page.
  const double copying = best([&] {
    for (std::size_t at = 0; at < text.size(); at += 9216) sink += folian::WinToKOI(text.substr(at, 9216)).size();
  });
  std::printf("WinToKOI in place:          %.2f GB/s\nWinToKOI per 9216-byte page: %.2f GB/s (with its copy)\n",
              inPlace, copying);
  std::string page(9216 * folian::kLongestEscape, '\0');
  auto pageText = [&](folian::PageTextFunction put) {
    return best([&] {
      for (std::size_t at = 0; at < text.size(); at += 9216)
        sink += static_cast<std::size_t>(put(page.data(), std::string_view(text).substr(at, 9216)) - page.data());
    });
  };
  std::printf("page text, portable:        %.2f GB/s\n", pageText(&folian::PutPageTextPortable));
  if (const folian::PageTextFunction vector = folian::VectorPageText())
    std::printf("page text, SSSE3:           %.2f GB/s\n", pageText(vector));
  std::fflush(stdout);
  return sink == 0;
}
