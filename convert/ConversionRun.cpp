#include "ConversionRun.h"

#include <string>

#include "BookText.h"
#include "Exceptions.h"
#include "Os.h"
#include "PageWriter.h"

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

}  // namespace

int RunConversion(ConversionHost& host) { return RunConversion(host, ConversionOptions{}); }

int RunConversion(ConversionHost& host, const ConversionOptions& options) {
  const std::size_t pageLength = options.pageLength;
  if (pageLength == 0) throw Exception("The page length must be at least 1");
  const BusyHider hider(host);
  os::InputFile file(host.FileName());
  // The first pass over the book (for its length) also meets any failure of decoding.
  const std::unique_ptr<ByteReader> decoded = options.decode ? options.decode(file) : nullptr;
  BookText book(decoded ? *decoded : static_cast<ByteReader&>(file));
  const int pages = static_cast<int>((book.Length() + pageLength - 1) / pageLength);

  host.SetProgressMax(pages);
  host.SetBusyVisible(true);
  host.RepaintProgress();

  PageWriter writer;
  std::string page(pageLength, '\0');
  for (int i = 0; i < pages; ++i) {
    const std::size_t length = book.Read(page.data(), pageLength);
    host.SetProgressPosition(i);
    host.RepaintBusy();
    writer.SavePage(host.OutputFolder(), std::string_view(page.data(), length), i);
  }

  host.ShowInformation(std::string(kCompletionText), host.Title());
  return pages;
}

}  // namespace folian
