#include "ConversionRun.h"

#include <string>

#include "BookText.h"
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

int RunConversion(ConversionHost& host) {
  const BusyHider hider(host);
  os::InputFile file(host.FileName());
  BookText book(file);
  const int pages = static_cast<int>((book.Length() + PageLength - 1) / PageLength);

  host.SetProgressMax(pages);
  host.SetBusyVisible(true);
  host.RepaintProgress();

  PageWriter writer;
  std::string page(PageLength, '\0');
  for (int i = 0; i < pages; ++i) {
    page.resize(book.Read(page.data(), PageLength));
    host.SetProgressPosition(i);
    host.RepaintBusy();
    writer.SavePage(host.OutputFolder(), page, i);
    page.resize(PageLength);
  }

  host.ShowInformation(std::string(kCompletionText), host.Title());
  return pages;
}

}  // namespace folian
