#include "XhtmlRun.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "Exceptions.h"
#include "UnicodeText.h"
#include "XhtmlPage.h"

namespace folian {

int RunXhtmlConversion(ByteReader& book, const XhtmlOptions& options, const XhtmlFileWriter& write,
                       const XhtmlProgress& progress) {
  if (options.pageLength == 0) throw Exception("The page length must be at least 1");
  // The first pass counts the characters and meets any malformed UTF-8; with words the
  // pages are counted in a second, since every title names the total.
  UnicodeText text(book, options.encoding);
  // A page length beyond the book gives the same one page; the cutter holds no more.
  const auto pageLength =
      static_cast<std::size_t>(std::min<std::uint64_t>(options.pageLength, std::max<std::uint64_t>(text.Length(), 1)));
  const std::uint64_t count = options.breakRule == BreakRule::Exact
                                  ? (text.Length() + pageLength - 1) / pageLength
                                  : CountPages(text, pageLength, options.breakRule, TextUnit::Utf8);
  if (count > static_cast<std::uint64_t>(INT_MAX)) throw Exception("Too many pages");
  const int pages = static_cast<int>(count);

  if (progress) progress(0, pages);
  PageCutter cutter(text, pageLength, options.breakRule, TextUnit::Utf8);
  std::vector<std::string> firstWords;
  firstWords.reserve(static_cast<std::size_t>(pages));
  std::string page;
  for (int i = 0; i < pages; ++i) {
    const std::string_view share = cutter.Next();
    // Every page of the text as first read holds something.
    if (share.empty()) throw EBookChanged(options.fileName, "its text ends earlier than before");
    BuildXhtmlPage(page, options.bookName, i, pages, share);
    write(XhtmlPageFileName(i), page);
    firstWords.push_back(FirstWords(share));
    if (progress) progress(i + 1, pages);
  }
  write(kContentsFileName, BuildContentsPage(options.bookName, firstWords));
  return pages;
}

}  // namespace folian
