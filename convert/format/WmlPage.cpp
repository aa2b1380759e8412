#include "WmlPage.h"

#include <algorithm>
#include <charconv>

#include "PageFormat.h"
#include "PageText.h"

namespace folian {
namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\r\n"
    "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\"\r\n"
    "\t\t\t\"http://www.wapforum.org/DTD/wml_1.1.xml\">\r\n"
    "<wml>\r\n"
    "<card id=\"p";
constexpr std::string_view kAfterCardId =
    "\" title=\"\">\r\n"
    "<do type=\"prev\" label=\"Back\"><prev/></do>\r\n"
    "<p>";
constexpr std::string_view kAfterText = "<br/>\r\n<a href=\"text";
constexpr std::string_view kTail =
    ".wml\">Next<br/>\r\n"
    "</a><br/>\r\n"
    "</p>\r\n"
    "</card></wml>\r\n";

constexpr std::size_t kMaxNumberDigits = 11;

char* PutNumber(char* out, int number) noexcept { return std::to_chars(out, out + kMaxNumberDigits, number).ptr; }

char* Put(char* out, std::string_view text) noexcept { return std::copy(text.begin(), text.end(), out); }

class Wml final : public PageFormat {
 public:
  std::string_view Name() const noexcept override { return "wml"; }
  std::string_view Extension() const noexcept override { return ".wml"; }
  TextKind Text() const noexcept override { return TextKind::Windows1251; }
  void Build(PageBytes& page, const PageInfo& info, std::string_view text) const override {
    page.SetSize(BuildPage(text, info.number, page.Room(MaxPageSize(text.size()))));
  }
};

}  // namespace

std::size_t MaxPageSize(std::size_t textSize) noexcept {
  return kHead.size() + kAfterCardId.size() + kAfterText.size() + kTail.size() + 2 * kMaxNumberDigits +
         textSize * kLongestEscape;
}

std::size_t BuildPage(std::string_view text, int number, char* out) noexcept {
  char* end = Put(out, kHead);
  end = PutNumber(end, number);
  end = Put(end, kAfterCardId);
  end = PutPageText(end, text);
  end = Put(end, kAfterText);
  end = PutNumber(end, number + 1);
  end = Put(end, kTail);
  return static_cast<std::size_t>(end - out);
}

void BuildPage(std::string_view text, int number, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + MaxPageSize(text.size()));
  out.resize(start + BuildPage(text, number, out.data() + start));
}

const PageFormat& WmlFormat() noexcept {
  static const Wml kWml;
  return kWml;
}

}  // namespace folian
