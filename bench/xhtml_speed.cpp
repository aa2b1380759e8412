// In-memory speeds of the XHTML pages' stages over a book file: xhtml_speed BOOK
// [cp1251|utf-8]. The best of three rounds of each: the book read through UnicodeText,
// counted into pages with words, and every page cut and built (no file written).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "BookLanguage.h"
#include "BookText.h"
#include "Headings.h"
#include "MemoryReader.h"
#include "PageBreak.h"
#include "UnicodeText.h"
#include "PageFormat.h"
#include "PageWriter.h"

namespace {

// Times `work` three times over and keeps the shortest, since other load on the machine can only
// lengthen a round. Each `work` must be repeatable, which is why the lambdas below make their own
// reader and text every time.
double Best(const std::function<void()>& work) {
  double seconds = 1e9;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    work();
    seconds = std::min(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xhtml_speed BOOK [cp1251|utf-8]\n");
    return 2;
  }
  using namespace folian;
  // Only the exact lowercase "utf-8" chooses UTF8; without it the book is read as Windows1251.
  const Encoding encoding = argc > 2 && std::strcmp(argv[2], "utf-8") == 0 ? Encoding::UTF8 : Encoding::Windows1251;
  std::ifstream in(argv[1], std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. The file is wholly in memory before the first clock starts, so the disk is in
  // none of the figures.
  const std::string book((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const double mib = book.size() / 1048576.0;
  std::string out(256 * 1024, '\0');

  // Making the UnicodeText is a cost of its own, and every later stage pays it again. To see a
  // stage alone, subtract this time: 0.3 s for reading against 0.1 s here leaves 0.2 s.
  const double count = Best([&] {
    MemoryReader bytes(book);
    UnicodeText text(bytes, encoding);
  });
  const double read = Best([&] {
    MemoryReader bytes(book);
    UnicodeText text(bytes, encoding);
    while (text.Read(out.data(), out.size()) != 0) {
    }
  });
  // The heading pass as the run makes it: a single-byte book in its own code page.
  const double headings = Best([&] {
    MemoryReader bytes(book);
    UnicodeText text(bytes, encoding);
    text.ReadInCodePage(true);
    HeadingFinder finder(text.CodePage());
    // Only the first n bytes of `out` belong to this read; those after them are left from earlier
    // ones.
    for (std::size_t n; (n = text.Read(out.data(), out.size())) != 0;) finder.Add(std::string_view(out.data(), n));
    finder.Finish();
  });
  const double words = Best([&] {
    MemoryReader bytes(book);
    UnicodeText text(bytes, encoding);
    CountPages(text, PageLength, BreakRule::Words, TextUnit::Utf8);
  });
  std::size_t written = 0;
  auto run = [&](BreakRule rule) {
    return Best([&] {
      MemoryReader bytes(book);
      UnicodeText text(bytes, encoding);
      // Counting and cutting take the same length, rule and unit, because the loop below asks the
      // cutter for exactly as many shares as were counted here.
      const std::uint64_t pages = CountPages(text, PageLength, rule, TextUnit::Utf8);
      PageCutter cutter(text, PageLength, rule, TextUnit::Utf8);
      // Declared outside the loop so that one page and one note serve every turn.
      PageBytes page;
      std::string note;
      const BookInfo info{"book", "ru", "", static_cast<int>(pages)};
      // Best calls this lambda three times, so without the reset the total would be that of three
      // rounds.
      written = 0;
      for (std::uint64_t i = 0; i < pages; ++i) {
        const std::string_view share = cutter.Next();
        XhtmlFormat().Build(page, PageInfo{static_cast<int>(i), info}, share);
        XhtmlFormat().ContentsNote(note, share);
        written += page.View().size();
      }
    });
  };
  const double exact = run(BreakRule::Exact), wordsRun = run(BreakRule::Words);
  // As the run builds them: paragraphs as the book's start tells them, by one builder.
  const double paragraphs = Best([&] {
    MemoryReader bytes(book);
    UnicodeText text(bytes, encoding);
    const std::string sample = ReadSample(text, kParagraphSampleBytes);
    BookInfo info{"book", "ru", "", 0};
    info.paragraphs = TellParagraphs(sample);
    const HyphenatedWords hyphenated(sample);
    // `info` holds only a pointer, so `hyphenated` must outlive it and the builder's use of it.
    info.hyphenated = &hyphenated;
    info.wellFormedText = true;
    // The page count goes into `info` before the builder is made from it.
    info.pages = static_cast<int>(CountPages(text, PageLength, BreakRule::Exact, TextUnit::Utf8));
    PageCutter cutter(text, PageLength, BreakRule::Exact, TextUnit::Utf8);
    const std::unique_ptr<PageBuilder> builder = XhtmlFormat().MakeBuilder(info);
    PageBytes page;
    std::string note;
    for (int i = 0; i < info.pages; ++i) {
      const std::string_view share = cutter.Next();
      builder->Build(page, PageInfo{i, info}, share);
      builder->ContentsNote(note, PageInfo{i, info}, share);
    }
  });
  std::printf("%s book of %.1f MiB, in memory:\n", std::string(EncodingName(encoding)).c_str(), mib);
  // Each rate divides the size of the book file, not of the text or pages made from it: 10 MiB in
  // 0.05 s is 200 MiB/s.
  std::printf("  counting pass (UnicodeText):     %.3f s  %.0f MiB/s\n", count, mib / count);
  std::printf("  counting + reading to UTF-8:     %.3f s  %.0f MiB/s\n", read, mib / read);
  std::printf("  counting + heading pass:         %.3f s  %.0f MiB/s\n", headings, mib / headings);
  std::printf("  counting + page count, words:    %.3f s  %.0f MiB/s\n", words, mib / words);
  std::printf("  whole run, exact:                %.3f s  %.0f MiB/s (%.1f MiB of XHTML)\n", exact, mib / exact,
              written / 1048576.0);
  std::printf("  whole run, words:                %.3f s  %.0f MiB/s\n", wordsRun, mib / wordsRun);
  std::printf("  whole run, exact, paragraphs:    %.3f s  %.0f MiB/s\n", paragraphs, mib / paragraphs);
  return 0;
}
