// In-memory speed of WinToKOI: recodes a 256 MiB Windows-1251 text several times and
// prints the best rate, in place and as the copying function.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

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
  const double copying = best([&] { sink += folian::WinToKOI(text).size(); });
  std::printf("WinToKOI in place: %.2f GB/s\nWinToKOI copying:  %.2f GB/s\n", inPlace, copying);
  return sink == 0;
}
