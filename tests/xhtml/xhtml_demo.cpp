// Drives RunXhtmlConversion with a plain file writer, for the document checks and the
// browser test:
//   xhtml_demo [--from cp1251|cp866|koi8-r|utf-8|auto] [--break exact|words]
//              [--page-length N] BOOK... OUTDIR
// One book goes into OUTDIR; several go into OUTDIR/<file name without extension>, with
// a batch index.html in OUTDIR.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "Os.h"
#include "PageWriter.h"
#include "XhtmlPage.h"
#include "XhtmlRun.h"

namespace {

using namespace folian;

// Returns the exit status for a wrong command line, 2, so that main can return the call itself; a
// failed conversion gives 1.
int Usage() {
  std::fprintf(stderr,
               "usage: xhtml_demo [--from cp1251|cp866|koi8-r|utf-8|auto] [--break exact|words] "
               "[--page-length N] BOOK... OUTDIR\n");
  return 2;
}

// Going through char8_t makes the path count as UTF-8 whatever the platform's narrow encoding.
// Only the last extension is dropped: "in/a.b.txt" gives "a.b".
std::string Stem(const std::string& path) {
  const std::u8string stem = std::filesystem::path(std::u8string(path.begin(), path.end())).stem().u8string();
  return std::string(stem.begin(), stem.end());
}

// Takes `options` by value, so the encoding and name set for one book do not carry over to the
// next. "cp1251" has no branch and keeps the encoding the options came with.
int ConvertBook(const std::string& path, const std::string& folder, const std::string& from, XhtmlOptions options) {
  os::InputFile book(path);
  if (from == "auto") {
    options.encoding = DetectEncoding(book);
  } else if (from == "cp866") {
    options.encoding = Encoding::CP866;
  } else if (from == "koi8-r") {
    options.encoding = Encoding::KOI8R;
  } else if (from == "utf-8") {
    options.encoding = Encoding::UTF8;
  }
  options.bookName = Stem(path);
  // The folder has to exist before the first page is written into it.
  ForceDirectories(folder);
  return RunXhtmlConversion(book, options, [&](std::string_view name, std::string_view bytes) {
    os::WriteWholeFile(JoinPath(folder, name), bytes);
  });
}

}  // namespace

int main(int argc, char** argv) {
  XhtmlOptions options;
  std::string from = "cp1251";
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that comes last has no value, so it falls through to the "--" branch and prints
    // the usage.
    const bool hasValue = i + 1 < argc;
    if (arg == "--from" && hasValue) {
      from = argv[++i];
    } else if (arg == "--break" && hasValue) {
      const std::string rule = argv[++i];
      if (rule != "exact" && rule != "words") return Usage();
      options.breakRule = rule == "words" ? BreakRule::Words : BreakRule::Exact;
    } else if (arg == "--page-length" && hasValue) {
      // Text that is not a number gives 0, which the conversion refuses with an exception, caught
      // at the end of main.
      options.pageLength = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg.starts_with("--")) {
      return Usage();
    } else {
      paths.push_back(arg);
    }
  }
  // At least one book and the output folder, which is the last path given.
  if (paths.size() < 2) return Usage();
  const std::string outdir = paths.back();
  paths.pop_back();
  try {
    if (paths.size() == 1) {
      const int pages = ConvertBook(paths[0], outdir, from, options);
      std::printf("%d pages written to %s\n", pages, outdir.c_str());
      return 0;
    }
    std::vector<BatchBook> books;
    for (const std::string& path : paths) {
      const std::string folder = Stem(path);
      const int pages = ConvertBook(path, JoinPath(outdir, folder), from, options);
      std::printf("%d pages written to %s\n", pages, JoinPath(outdir, folder).c_str());
      // The folder is given relative to OUTDIR, where the batch index itself lies.
      books.push_back({folder, folder});
    }
    // Written after the last book, so a book that fails leaves the earlier books' folders in place
    // but no new batch index.
    os::WriteWholeFile(JoinPath(outdir, kContentsFileName), BuildBatchIndex(books));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xhtml_demo: %s\n", e.what());
    return 1;
  }
}
