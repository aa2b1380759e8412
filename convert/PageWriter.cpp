#include "PageWriter.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "ByteScan.h"
#include "Exceptions.h"
#include "Os.h"
#include "Russiancodetables.h"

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

// What a recoded byte becomes in the page text. A WML deck must be well-formed XML:
// "&" and "<" (which the code tables make of «») must be escaped, "$" starts a WML
// variable, and control characters other than TAB, LF and CR are not allowed. The
// tables turn •, ¶ and § into 07, 14 and 15; those get their character references.
struct Escapes {
  std::array<std::string_view, 256> replacement{};
  std::array<bool, 256> special{};
};

constexpr Escapes MakeEscapes() {
  Escapes e;
  auto set = [&e](unsigned char c, std::string_view with) {
    e.replacement[c] = with;
    e.special[c] = true;
  };
  for (unsigned c = 1; c < 0x20; ++c)
    if (c != '\t' && c != '\n' && c != '\r') set(static_cast<unsigned char>(c), " ");
  set('&', "&amp;");
  set('<', "&lt;");
  set('>', "&gt;");
  set('$', "$$");
  set(0x07, "&#8226;");
  set(0x14, "&#182;");
  set(0x15, "&#167;");
  return e;
}
constexpr Escapes kEscapes = MakeEscapes();
constexpr std::size_t kLongestEscape = 7;

constexpr std::size_t kMaxNumberDigits = 11;

char* PutNumber(char* out, int number) noexcept { return std::to_chars(out, out + kMaxNumberDigits, number).ptr; }

char* Put(char* out, std::string_view text) noexcept { return std::copy(text.begin(), text.end(), out); }

char* PutEscaped(char* out, unsigned char k) noexcept {
  if (!kEscapes.special[k]) {
    *out = static_cast<char>(k);
    return out + 1;
  }
  return Put(out, kEscapes.replacement[k]);
}

// Recodes `text` from Windows-1251 to KOI8-R and escapes it: recoded in blocks that
// stay in the cache, then copied sixteen bytes at a time where none needs an escape.
char* PutPageText(char* out, std::string_view text) noexcept {
  constexpr std::size_t kBlock = 4096;
  unsigned char recoded[kBlock];
  for (std::size_t from = 0; from < text.size(); from += kBlock) {
    const std::size_t n = std::min(kBlock, text.size() - from);
    Recode(kWinToKOI, text.data() + from, reinterpret_cast<char*>(recoded), n);
    std::size_t i = 0;
    for (; i + scan::kWidth <= n; i += scan::kWidth) {
      if (!scan::MayNeedEscape(scan::Load(recoded + i))) {
        std::memcpy(out, recoded + i, scan::kWidth);
        out += scan::kWidth;
      } else {
        for (std::size_t j = i; j < i + scan::kWidth; ++j) out = PutEscaped(out, recoded[j]);
      }
    }
    for (; i < n; ++i) out = PutEscaped(out, recoded[i]);
  }
  return out;
}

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

std::string_view TrimBlanks(std::string_view text) noexcept {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

int ForceDirectories(std::string_view folder) {
  std::string path(folder);
  const std::size_t root = os::RootLength(path);
  while (path.size() > root && os::IsSeparator(path.back())) path.pop_back();
  if (path.size() <= root || os::DirectoryExists(path)) return 0;
  if (const int error = os::CheckPathLength(path)) return error;
  // Each level below the root in turn, from the top; a doubled separator adds none.
  for (std::size_t end = root + 1; end <= path.size(); ++end) {
    if (end < path.size() && !os::IsSeparator(path[end])) continue;
    if (os::IsSeparator(path[end - 1])) continue;
    if (const int error = os::MakeLevel(path, end)) return error;
  }
  return 0;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !os::IsSeparator(path.back())) path += os::Separator();
  path += name;
  return path;
}

std::string PagePath(std::string_view folder, int number) {
  char digits[kMaxNumberDigits];
  return JoinPath(folder, "text" + std::string(digits, PutNumber(digits, number)) + ".wml");
}

std::optional<std::uint64_t> PageNumberOf(std::string_view name) noexcept {
  auto is = [](std::string_view part, std::string_view lower) {
    for (std::size_t i = 0; i < part.size(); ++i) {
      char c = part[i];
      if (os::NamesIgnoreCase() && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != lower[i]) return false;
    }
    return true;
  };
  constexpr std::string_view kStart = "text", kEnd = ".wml";
  if (name.size() <= kStart.size() + kEnd.size() || !is(name.substr(0, kStart.size()), kStart) ||
      !is(name.substr(name.size() - kEnd.size()), kEnd))
    return std::nullopt;
  const std::string_view digits = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    number = number > (UINT64_MAX - digit) / 10 ? UINT64_MAX : number * 10 + digit;  // past any page count
  }
  return number;
}

void PageWriter::SavePage(std::string_view folderText, std::string_view text, int number) {
  const std::string_view folder = TrimBlanks(folderText);
  if (folder.empty()) throw Exception("Unable to create directory");
  const std::size_t needed = MaxPageSize(text.size());
  if (needed > capacity_) {
    page_ = std::make_unique_for_overwrite<char[]>(needed);
    capacity_ = needed;
  }
  const std::size_t size = BuildPage(text, number, page_.get());
  const std::string_view page(page_.get(), size);
  const std::string path = PagePath(folder, number);
  // A page goes straight into a folder that is there; only when it cannot be created
  // are the folder's missing levels made (again, if the folder went away meanwhile).
  if (replacer_.TryReplace(path, page) == 0) return;
  int error = ForceDirectories(folder);
  if (error == 0) error = replacer_.TryReplace(path, page);
  if (error != 0) throw EFCreateError(path, os::ErrorText(error));
}

}  // namespace folian
