#include "ConversionRun.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "BookText.h"
#include "Exceptions.h"
#include "Os.h"
#include "PageWriter.h"
#include "Text.h"

namespace folian {
namespace {

// Hides the busy display however the run is left.
class BusyHider {
 public:
  explicit BusyHider(ConversionHost& host) noexcept : host_(host) {}
  BusyHider(const BusyHider&) = delete;
  BusyHider& operator=(const BusyHider&) = delete;
  ~BusyHider() { host_.SetBusyVisible(false); }

 private:
  ConversionHost& host_;
};

// Before pages go into a folder: none of those that the run will write may be the book.
void RefuseToOverwriteBook(const os::InputFile& book, std::string_view folderText, int pages) {
  const std::string_view folder = TrimBlanks(folderText);
  if (!book.Identity() || folder.empty()) return;  // a piped book; an empty folder fails at the page
  const std::string path(folder);
  os::ForEachName(path, [&](const std::string& name) {
    const std::optional<std::uint64_t> number = PageNumberOf(name);
    if (!number || *number >= static_cast<std::uint64_t>(pages)) return;
    if (os::IdentifyFile(JoinPath(path, name)) == book.Identity()) throw EBookWouldBeOverwritten(book.Name(), path);
  });
}

}  // namespace

int PageCount(std::uint64_t length, std::size_t pageLength, const std::string& book) {
  const std::uint64_t pages = length / pageLength + (length % pageLength != 0);
  if (pages > static_cast<std::uint64_t>(INT_MAX))
    throw Exception("The book " + book + " would need more than " + std::to_string(INT_MAX) + " pages");
  return static_cast<int>(pages);
}

int RunConversion(ConversionHost& host) { return RunConversion(host, ConversionOptions{}); }

int RunConversion(ConversionHost& host, const ConversionOptions& options) {
  const std::size_t pageLength = options.pageLength;
  if (pageLength == 0) throw Exception("The page length must be at least 1");
  const BusyHider hider(host);
  const std::string name = host.FileName();
  const bool standardInput = options.dashIsStandardInput && name == "-";
  os::InputFile file(standardInput ? std::string(kStandardInputName) : name,
                     standardInput ? os::InputFile::Source::StandardInput : os::InputFile::Source::Path);
  // The first pass over the book (for its length) also meets any failure of decoding.
  const std::unique_ptr<ByteReader> decoded = options.decode ? options.decode(file) : nullptr;
  BookText book(decoded ? *decoded : static_cast<ByteReader&>(file));
  const int pages = PageCount(book.Length(), pageLength, file.Name());

  host.SetProgressMax(pages);
  host.SetBusyVisible(true);
  host.RepaintProgress();

  PageWriter writer;
  std::string page(pageLength, '\0');
  std::optional<std::string> checkedFolder;
  for (int i = 0; i < pages; ++i) {
    const std::size_t length = book.Read(page.data(), pageLength);
    host.SetProgressPosition(i);
    host.RepaintBusy();
    const std::string folder = host.OutputFolder();
    if (folder != checkedFolder) {
      RefuseToOverwriteBook(file, folder, pages);
      checkedFolder = folder;
    }
    writer.SavePage(folder, std::string_view(page.data(), length), i);
  }

  host.ShowInformation(std::string(kCompletionText), host.Title());
  return pages;
}

}  // namespace folian
