#pragma once
// One book converted into XHTML pages (text0.html, text1.html, ...) and their contents
// page (index.html), in UTF-8. The caller decides how the files are written and what a
// progress report shows.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "ByteReader.h"
#include "Encodings.h"
#include "PageBreak.h"
#include "PageWriter.h"

namespace folian {

struct XhtmlOptions {
  Encoding encoding = Encoding::Windows1251;  // of the book's bytes
  std::size_t pageLength = PageLength;        // characters (code points) of the joined text per page
  BreakRule breakRule = BreakRule::Exact;
  std::string bookName;  // for the titles, UTF-8
  std::string fileName;  // the book's file as messages name it
};

// Writes one whole file: its name (no folder) and its bytes. Throws to stop the run.
using XhtmlFileWriter = std::function<void(std::string_view fileName, std::string_view bytes)>;
// Pages written so far, of the total: once with 0 before the first page, then after each.
using XhtmlProgress = std::function<void(int written, int total)>;

// Reads `book` (which it rewinds between its passes), writes its pages in order and then
// the contents page, and returns the number of pages; an empty book gives 0 pages and a
// contents page that says so. A book that is not well-formed UTF-8 throws
// EMalformedUTF8 before anything is written; a failure of `write` ends the run with the
// files before it written. A book whose text ends earlier when read again (it changed
// meanwhile) throws EBookChanged at the first page it leaves empty. An empty `progress`
// is not called.
int RunXhtmlConversion(ByteReader& book, const XhtmlOptions& options, const XhtmlFileWriter& write,
                       const XhtmlProgress& progress = {});

}  // namespace folian
