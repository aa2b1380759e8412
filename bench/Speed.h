#pragma once
// What the in-memory speed benchmarks share: each way of a kernel timed against the
// first (the portable one) on two texts, the first few MiB of a book, which stay in the
// processor's caches, and the whole book. The ways run in alternation, round after
// round, and each figure is the median of its rounds, in GB/s of the text.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace folian::bench {

inline constexpr int kRounds = 5;
inline constexpr std::size_t kSmallText = 4u << 20;
inline constexpr std::size_t kRoundBytes = 64u << 20;  // a round of the small text takes it this often

struct Way {
  std::string name;
  std::function<void(std::string_view)> work;  // does the kernel's work on a whole text
};

inline std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void PrintLoad(const char* when) {
  std::ifstream in("/proc/loadavg");
  std::string load;
  std::getline(in, load);
  std::printf("load average %s: %s\n", when, load.c_str());
}

// Prints the heading of the figures: the sizes of the two texts.
inline void PrintHeading(std::string_view title, std::string_view small, std::string_view whole) {
  std::printf("%.*s, GB/s, medians of %d rounds; x: against the portable way\n", static_cast<int>(title.size()),
              title.data(), kRounds);
  std::printf("  %-44s %7.1f MiB %12.1f MiB\n", "", small.size() / 1048576.0, whole.size() / 1048576.0);
}

// Times every way on each text and prints a line per way.
inline void Compare(std::string_view kernel, const std::vector<Way>& ways, std::string_view small,
                    std::string_view whole) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> speed[2];
  const std::string_view texts[2] = {small, whole};
  for (int t = 0; t < 2; ++t) {
    const std::string_view text = texts[t];
    const std::size_t repeats = std::max<std::size_t>(1, kRoundBytes / std::max<std::size_t>(text.size(), 1));
    std::vector<std::vector<double>> rounds(ways.size());
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t w = 0; w < ways.size(); ++w) {
        const auto start = Clock::now();
        for (std::size_t r = 0; r < repeats; ++r) ways[w].work(text);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        rounds[w].push_back(static_cast<double>(text.size() * repeats) / seconds / 1e9);
      }
    }
    for (auto& r : rounds) {
      std::nth_element(r.begin(), r.begin() + kRounds / 2, r.end());
      speed[t].push_back(r[kRounds / 2]);
    }
  }
  for (std::size_t w = 0; w < ways.size(); ++w) {
    const std::string label = std::string(kernel) + (ways[w].name.empty() ? "" : ", " + ways[w].name);
    std::printf("  %-44s", label.c_str());
    for (int t = 0; t < 2; ++t) {
      std::printf(" %7.2f", speed[t][w]);
      if (w > 0) {
        std::printf(t == 0 ? "  x%-6.2f" : "  x%.2f", speed[t][w] / speed[t][0]);
      } else if (t == 0) {
        std::printf("%9s", "");
      }
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

}  // namespace folian::bench
