#include "XhtmlPage.h"

#include <algorithm>
#include <array>
#include <span>

#include "PageFormat.h"
#include "Kernels.h"
#include "Text.h"
#include "Unicode.h"
#include "Utf8.h"
#include "Utf8Blocks.h"

#include "UnicodeText.h"

namespace folian {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";     // …

// Where an escaped text goes: a page's text, where CR LF stays a line of its own; other
// element content, where a line end is a space; an attribute value in double quotes.
enum class Context { PageText, Element, Attribute };

// ASCII bytes that pass as they are, by context.
using PlainTable = std::array<bool, 256>;
constexpr PlainTable MakePlainTable(Context context) {
  PlainTable plain{};
  for (unsigned b = 0x20; b < 0x80; ++b) plain[b] = b != '&' && b != '<' && b != '>';
  if (context == Context::Attribute) plain['"'] = false;
  return plain;
}
constexpr PlainTable kPlainPageText = MakePlainTable(Context::PageText);
constexpr PlainTable kPlainElement = MakePlainTable(Context::Element);
constexpr PlainTable kPlainAttribute = MakePlainTable(Context::Attribute);

// The escape of one ASCII byte that does not pass as it is.
void AppendEscape(std::string& out, unsigned char b, Context context) {
  const bool page = context == Context::PageText;
  switch (b) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\r': out += page ? "<br/>" : " "; break;
    case '\n': out += page ? '\n' : ' '; break;
    case '\t': out += page ? '\t' : ' '; break;
    default: out += ' ';  // a control character, which XML does not allow
  }
}

// Any text, one character at a time where blocks of sixteen do not pass: bytes that are
// not well-formed UTF-8 become U+FFFD.
void AppendEscapedChecking(std::string& out, std::string_view text, Context context) {
  const PlainTable& plain = context == Context::PageText  ? kPlainPageText
                            : context == Context::Element ? kPlainElement
                                                          : kPlainAttribute;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // The ASCII bytes that a block of sixteen may not hold.
  const auto special = [attribute = context == Context::Attribute](scan::Bytes16 v) {
    scan::Mask16 stop = (v < 0x20) | (v == '&') | (v == '<') | (v == '>');
    if (attribute) stop |= v == '"';
    return stop;
  };
  std::size_t run = 0, i = 0;  // text[run, i) passes as it is
  while (i < n) {
    if (i > 0 && i + scan::kWidth <= n) {
      if (const std::size_t block = scan::TwoByteBlock(p + i, special)) {
        i += block;
        continue;
      }
    }
    const unsigned char b = p[i];
    if (plain[b]) {
      ++i;
      continue;
    }
    if (utf8::StartsTwoByteCharacter(p + i, n - i)) {
      i += 2;
      continue;
    }
    if (b >= 0x80) {
      const std::size_t size = WellFormedUtf8Length(text.substr(i));
      const bool nonCharacter = size == 3 && b == 0xEF && p[i + 1] == 0xBF && p[i + 2] >= 0xBE;  // U+FFFE, U+FFFF
      if (size != 0 && !nonCharacter) {
        i += size;
        continue;
      }
      out.append(text, run, i - run);
      out += kReplacement;
      i += size != 0 ? size : 1;
      run = i;
      continue;
    }
    out.append(text, run, i - run);
    AppendEscape(out, b, context);
    run = ++i;
  }
  out.append(text, run, n - run);
}

// Where the first byte of p[0, n) that well-formed UTF-8 cannot pass as it is stands, or
// n: an ASCII control, "&", "<", ">", a double quote in an attribute, or 0xEF, the lead
// byte of the non-characters U+FFFE and U+FFFF (and of other characters, which pass).
std::size_t FindSpecial(const unsigned char* p, std::size_t n, bool attribute) noexcept {
  std::size_t i = 0;
  for (; i + scan::kWidth <= n; i += scan::kWidth) {
    const scan::Bytes16 v = scan::Load(p + i);
    scan::Mask16 stop = (v < 0x20) | (v == '&') | (v == '<') | (v == '>') | (v == 0xEF);
    if (attribute) stop |= v == '"';
    if (scan::Any(stop)) break;
  }
  for (; i < n; ++i) {
    const unsigned char b = p[i];
    if (b < 0x20 || b == '&' || b == '<' || b == '>' || b == 0xEF || (attribute && b == '"')) return i;
  }
  return n;
}

// `wellFormed`: the caller knows the text for well-formed UTF-8 (a piece of a page that
// was checked whole), which then is not checked again.
void AppendEscaped(std::string& out, std::string_view text, Context context, bool wellFormed = false) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // The text of a page comes well-formed from its decoding, and so does nearly every
  // name: checked at once many bytes at a time, it only needs its special bytes found.
  if (!wellFormed && !WholeWellFormedUtf8(text)) {
    AppendEscapedChecking(out, text, context);
    return;
  }
  const bool attribute = context == Context::Attribute;
  std::size_t run = 0, i = 0;  // text[run, i) passes as it is
  for (;;) {
    i += FindSpecial(p + i, n - i, attribute);
    if (i == n) break;
    if (p[i] == 0xEF) {  // three bytes
      if (i + 2 < n && p[i + 1] == 0xBF && p[i + 2] >= 0xBE) {
        out.append(text, run, i - run);
        out += kReplacement;
        run = i + 3;
      }
      i = std::min(i + 3, n);
      continue;
    }
    out.append(text, run, i - run);
    AppendEscape(out, p[i], context);
    run = ++i;
  }
  out.append(text, run, n - run);
}

// A folder name in a link: bytes other than letters, digits, "-", ".", "_", "~" and "/"
// as %XX, so that spaces, "#", "?" and "%" in a name do not change the link's meaning.
void AppendUrlPath(std::string& out, std::string_view path) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (const char ch : path) {
    const auto b = static_cast<unsigned char>(ch);
    const bool unreserved = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                            b == '.' || b == '_' || b == '~' || b == '/';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
}

// The words that a document adds to the book's text, in one language.
struct Words {
  std::string_view previous, contents, next;  // the links
  std::string_view start;                     // the contents' link to the first page
  std::string_view navigation;                // what the links above the text are, to a screen reader
  std::string_view books, noBooks;            // a batch's index
  std::string_view empty;                     // the contents of a book of no pages
  std::string_view end;                       // below the last page's text
  std::string_view Page, page, of;            // "page 3 of 120", at the start of a sentence and within one
  // The page count's noun: after a number ending in 1 (but 11), in 2-4 (but 12-14), and
  // the others; with `slavic` false, after 1 and the others.
  std::string_view onePage, fewPages, manyPages;
  bool slavic;
};

constexpr Words kRussian = {
    "Назад",    "Оглавление", "Далее", "Начать чтение", "Навигация", "Книги",   "Нет книг.", "Книга пуста.", "Конец",
    "Страница", "страница",   "из",    "страница",      "страницы",  "страниц", true};
constexpr Words kUkrainian = {"Назад",     "Зміст",    "Далі",        "Почати читання",
                              "Навігація", "Книги",    "Немає книг.", "Книга порожня.",
                              "Кінець",    "Сторінка", "сторінка",    "з",
                              "сторінка",  "сторінки", "сторінок",    true};
constexpr Words kBelarusian = {
    "Назад",    "Змест",    "Далей", "Пачаць чытанне", "Навігацыя", "Кнігі",    "Няма кніг.", "Кніга пустая.", "Канец",
    "Старонка", "старонка", "з",     "старонка",       "старонкі",  "старонак", true};
constexpr Words kBulgarian = {"Назад",     "Съдържание", "Напред",      "Започни четенето",
                              "Навигация", "Книги",      "Няма книги.", "Книгата е празна.",
                              "Край",      "Страница",   "страница",    "от",
                              "страница",  "страници",   "страници",    false};
constexpr Words kEnglish = {"Previous",   "Contents", "Next",      "Start reading",
                            "Navigation", "Books",    "No books.", "The book is empty.",
                            "The end",    "Page",     "page",      "of",
                            "page",       "pages",    "pages",     false};

// The words for a language tag, by its first subtag in any case.
const Words& WordsFor(std::string_view language) noexcept {
  const std::string_view first = language.substr(0, language.find('-'));
  const auto is = [first](std::string_view code) {
    return first.size() == code.size() && (first[0] | 0x20) == code[0] && (first[1] | 0x20) == code[1];
  };
  return is("ru") ? kRussian : is("uk") ? kUkrainian : is("be") ? kBelarusian : is("bg") ? kBulgarian : kEnglish;
}

std::string_view PagesNoun(const Words& words, int count) noexcept {
  const int last = count % 10, lastTwo = count % 100;
  if (!words.slavic) return count == 1 ? words.onePage : words.manyPages;
  if (last == 1 && lastTwo != 11) return words.onePage;
  if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return words.fewPages;
  return words.manyPages;
}

// The words that close a book, in lower case, and the nouns of what a closing line may
// say it closes ("Конец первой книги", "The end of part one").
constexpr std::string_view kEndWords[] = {"конец", "кінець", "канец", "край", "the end", "end", "finis", "fin"};
constexpr std::string_view kWhatEnds[] = {"книги", "кнігі",  "части",   "частини", "часткі",  "тома",
                                          "тому",  "романа", "повести", "повісті", "трилогии"};
constexpr std::size_t kLongestEndLine = 120;  // bytes; a longer line is text

// The line without blanks and the marks that set it off ("* КОНЕЦ *", "— The End —").
std::string_view WithoutMarks(std::string_view line) noexcept {
  constexpr std::string_view kMarks[] = {" ", "\t", "\r",           "\n",           "*",           "-", "=", "~", "_",
                                         ".", "!",  "\xE2\x80\xA6", "\xE2\x80\x94", "\xE2\x80\x93"};  // … — –
  for (bool cut = true; cut && !line.empty();) {
    cut = false;
    for (const std::string_view mark : kMarks) {
      if (line.starts_with(mark)) {
        line.remove_prefix(mark.size());
        cut = true;
      }
      if (line.ends_with(mark)) {
        line.remove_suffix(mark.size());
        cut = true;
      }
    }
  }
  return line;
}

std::string Lowered(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = utf8::DecodeByLead(text, i);
    AppendUtf8(out, LowerLetter(c.code));
    i += c.size;
  }
  return out;
}

// Whether the text's last line is the book's own end: an end word alone, or one
// followed by "of ..." or a few words ending in what it closes. `startsLine`: the text
// starts a line, so that a line without a line end before it is whole.
bool EndsWithItsEnd(std::string_view text, bool startsLine) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  const std::size_t lineEnd = text.find_last_of('\n');
  if (lineEnd == std::string_view::npos && !startsLine) return false;
  const std::string_view last = WithoutMarks(text.substr(lineEnd + 1));
  if (last.empty() || last.size() > kLongestEndLine) return false;
  const std::string line = Lowered(last);
  for (const std::string_view word : kEndWords) {
    if (line == word) return true;
    if (!line.starts_with(word) || line.size() <= word.size() || line[word.size()] != ' ') continue;
    const std::string_view rest = std::string_view(line).substr(word.size() + 1);
    if (rest.starts_with("of ")) return true;
    const std::string_view noun = rest.substr(rest.find_last_of(' ') + 1);
    if (std::count(rest.begin(), rest.end(), ' ') < 3 && std::ranges::find(kWhatEnds, noun) != std::end(kWhatEnds))
      return true;
  }
  return false;
}

// Dark text on a light page, or light on dark where the reader's system asks for it;
// every colour of text stands out from its background by at least 4.5 to 1 (6.9 at the
// least, the grey of the notes). A column of about 70 characters on a wide screen, long
// words hyphenated by the page's language or broken rather than widening a narrow screen;
// links spaced out to be easy to tap.
constexpr std::string_view kStyle =
    "<style>\n"
    "html{color-scheme:light dark;background:#fbfaf5;color:#1d1d1d}\n"
    "body{max-width:36em;margin:0 auto;padding:0.5em 1em 2em;font-family:Georgia,serif;font-size:1.125em;"
    "line-height:1.6;overflow-wrap:break-word;word-wrap:break-word}\n"
    "a{color:#0b4f9c}a:focus{outline:2px solid;outline-offset:2px}.text{hyphens:auto}.end{margin:2em 0;"
    "text-align:center}\n"
    ".text p{margin:0;text-indent:1.5em}.text p.cont{text-indent:0}.text p.gap{margin-top:1.6em}"
    ".text p.verse,.text p.epigraph{text-indent:0;margin:1em 0 1em 1.5em}.text p.epigraph{margin-left:30%}"
    ".text p.cont.verse,.text p.cont.epigraph{margin-top:0}"
    ".scene{width:30%;margin:1.2em auto;border:0;border-top:1px solid #767676}h2,h3{line-height:1.3;margin:1.2em 0 "
    "0.6em}h2{font-size:1.3em}h3{font-size:1.15em}.toc .sub a{padding-left:1.5em}\n"
    ".nav,h1.page,.start{font-family:sans-serif;font-size:0.95em;font-weight:normal;line-height:1.5;"
    "text-align:center;color:#575757}.nav{margin:0.5em 0}.nav a{display:inline-block;min-width:44px;"
    "line-height:44px;padding:0 0.3em}\n"
    "h1{font-size:1.4em;line-height:1.3}.authors{margin-top:-0.3em;font-style:italic}.toc,.books{list-style:none;"
    "padding:0}."
    "books a{display:inline-block;"
    "min-height:44px;padding:0.3em 0}.start a{display:inline-block;line-height:44px;padding:0 1.2em;"
    "border:1px solid;border-radius:0.3em;text-decoration:none}\n"
    ".toc a{display:block;min-height:44px;padding:0.3em "
    "0;color:inherit;text-decoration:none}.n{color:#0b4f9c;font-weight:bold;"
    "margin-right:0.4em}.pages{color:#575757}\n"
    "@media (prefers-color-scheme:dark){html{background:#181818;color:#e3e3e3}a,.n{color:#8ab8ff}"
    ".nav,h1.page,.pages{color:#ababab}}\n"
    "</style>\n";

// What the pages of a book's own structure add (MarkedLines): verse without indents, an
// epigraph set off to the right, authors' lines and a poem's date to the right, centred
// subtitles, notes, and tables in a frame.
constexpr std::string_view kStructureStyle =
    ".poem{margin:1em 0 1em 2em}.stanza{margin:0 0 1em}.stanza p,p.v{margin:0}blockquote{margin:1em 1.5em}"
    "blockquote.epigraph{margin:1em 0 1.5em 35%;font-style:italic}blockquote.epigraph p{margin:0.3em 0}"
    "p.author{text-align:right;font-style:italic}.poem p.author{margin-bottom:0}p.date{text-align:right;margin-top:0}"
    "p.subtitle{text-align:center;font-weight:bold}"
    ".title{text-align:center;font-weight:bold}.title p{margin:0.3em 0}aside .title{text-align:left}"
    ".notes{font-size:0.95em}aside.note{margin:1em 0}aside.note p{margin:0.2em "
    "0}.noteref{vertical-align:super;font-size:0.75em;"
    "line-height:0}a.back{text-decoration:none}table{border-collapse:collapse;margin:1em 0}"
    "td,th{border:1px solid #767676;padding:0.2em 0.5em;vertical-align:top}\n";
constexpr std::string_view kStyleEnd = "</style>\n";

// A link of the head: to the previous or next page, or to the contents.
struct HeadLink {
  std::string_view rel;
  std::string href;
};

void AppendHead(std::string& out, std::string_view language, std::string_view title, std::string_view suffix,
                std::span<const HeadLink> links = {}, bool structure = false) {
  if (language.empty()) language = "und";
  out +=
      "<!DOCTYPE html>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"";
  AppendEscaped(out, language, Context::Attribute);
  out += "\" xml:lang=\"";
  AppendEscaped(out, language, Context::Attribute);
  out +=
      "\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\"/>\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
      "<title>";
  AppendEscaped(out, title, Context::Element);
  if (!title.empty() && !suffix.empty()) out += ' ';
  out += suffix;
  out += "</title>\n";
  for (const HeadLink& link : links) {
    out += "<link rel=\"";
    out += link.rel;
    out += "\" href=\"";
    out += link.href;
    out += "\"/>\n";
  }
  if (structure) {
    out += kStyle.substr(0, kStyle.size() - kStyleEnd.size());
    out += kStructureStyle;
    out += kStyleEnd;
  } else {
    out += kStyle;
  }
  out += "</head>\n<body>\n";
}

constexpr std::string_view kTail = "</body>\n</html>\n";

void AppendLink(std::string& out, std::string_view href, std::string_view rel, std::string_view label) {
  out += "<a href=\"";
  out += href;
  out += "\" rel=\"";
  out += rel;
  out += "\">";
  out += label;
  out += "</a>";
}

constexpr std::string_view kSeparator = " \xC2\xB7 ";  // " · "

void AppendNavigation(std::string& out, const Words& words, int number, int total) {
  out += "<p class=\"nav\">";
  if (number > 0) {
    AppendLink(out, XhtmlPageFileName(number - 1), "prev", words.previous);
    out += kSeparator;
  }
  AppendLink(out, kContentsFileName, "contents", words.contents);
  out += ' ';
  out += std::to_string(number + 1);
  out += '/';
  out += std::to_string(total);
  if (number + 1 < total) {
    out += kSeparator;
    AppendLink(out, XhtmlPageFileName(number + 1), "next", words.next);
  }
  out += "</p>\n";
}

// The navigation landmark above the main text, named for screen readers.
void OpenNav(std::string& out, const Words& words) {
  out += "<nav aria-label=\"";
  out += words.navigation;
  out += "\">";
}

}  // namespace

std::string XhtmlPageFileName(int number) { return "text" + std::to_string(number) + ".html"; }

bool WholeWellFormedUtf8(std::string_view text) noexcept {
  utf8::RunCount count;
  return simd::Active().checkAndCount(reinterpret_cast<const unsigned char*>(text.data()), text.size(), '\0', count);
}
void AppendXmlText(std::string& out, std::string_view text, bool wellFormed) {
  AppendEscaped(out, text, Context::Element, wellFormed);
}
void AppendPageText(std::string& out, std::string_view text, bool wellFormed) {
  AppendEscaped(out, text, Context::PageText, wellFormed);
}
void AppendXmlAttribute(std::string& out, std::string_view text) { AppendEscaped(out, text, Context::Attribute); }

void BuildXhtmlPage(std::string& out, const BookInfo& book, int number, std::string_view text,
                    ParagraphWriter* paragraphs, std::span<const Heading> headings, bool startsLine,
                    std::span<const Mark> marks) {
  const Words& words = WordsFor(book.language);
  const int total = book.pages;
  out.clear();
  out.reserve(text.size() + text.size() / 8 + 4096);
  HeadLink links[3];
  std::size_t count = 0;
  if (number > 0) links[count++] = {"prev", XhtmlPageFileName(number - 1)};
  links[count++] = {"contents", std::string(kContentsFileName)};
  if (number + 1 < total) links[count++] = {"next", XhtmlPageFileName(number + 1)};
  const bool structure = paragraphs && book.paragraphs.kind == ParagraphKind::OnePerLine && !book.paragraphs.plainText;
  AppendHead(out, book.language, book.name, std::to_string(number + 1) + "/" + std::to_string(total),
             std::span(links, count), structure);
  OpenNav(out, words);
  AppendNavigation(out, words, number, total);
  out += "</nav>\n<main>\n<h1 class=\"page\">";
  if (!book.name.empty()) {
    AppendEscaped(out, book.name, Context::Element);
    out += kSeparator;
  }
  out += book.name.empty() ? words.Page : words.page;
  out += ' ';
  out += std::to_string(number + 1);
  out += ' ';
  out += words.of;
  out += ' ';
  out += std::to_string(total);
  out += "</h1>\n";
  if (paragraphs) {
    paragraphs->AppendPage(out, text, headings, marks);
  } else {
    out += "<p class=\"text\">";
    AppendEscaped(out, text, Context::PageText);
    out += "</p>\n";
  }
  // The last page says the book ends, unless the book's last line says so itself.
  if (number + 1 == total && !EndsWithItsEnd(text, startsLine || number == 0)) {
    out += "<p class=\"end\">";
    out += words.end;
    out += "</p>\n";
  }
  out += "</main>\n<footer>";
  AppendNavigation(out, words, number, total);
  out += "</footer>\n";
  out += kTail;
}

std::string FirstWords(std::string_view text, std::size_t maxCharacters) {
  // The words with single spaces between them, up to one character more than fits.
  std::string words;
  std::size_t characters = 0, lastSpace = std::string::npos;  // the byte offset of the last space kept
  bool space = false;
  for (std::size_t i = 0; i < text.size() && characters <= maxCharacters;) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b <= ' ') {
      space = !words.empty();
      ++i;
      continue;
    }
    if (space) {
      lastSpace = words.size();
      words += ' ';
      ++characters;
      space = false;
      if (characters > maxCharacters) break;
    }
    const std::size_t size = b < 0x80 ? 1 : std::max<std::size_t>(WellFormedUtf8Length(text.substr(i)), 1);
    words.append(text, i, size);
    ++characters;
    i += size;
  }
  if (characters <= maxCharacters) return words;
  // Too long: keep the words that fit whole, or the first characters of a longer word.
  if (lastSpace == std::string::npos) {
    std::size_t end = 0;
    for (std::size_t kept = 0; kept < maxCharacters; ++kept) {
      const auto b = static_cast<unsigned char>(words[end]);
      end += b < 0x80 ? 1 : std::max<std::size_t>(WellFormedUtf8Length(std::string_view(words).substr(end)), 1);
    }
    words.resize(end);
  } else {
    words.resize(lastSpace);
  }
  words += kEllipsis;
  return words;
}

// Whether the cover and the series of a book in `language` are named in Russian words:
// for a book in Russian, Ukrainian or Belarusian; else in English.
bool InRussianWords(std::string_view language) noexcept {
  const std::string_view first = language.substr(0, language.find('-'));
  for (const std::string_view code : {"ru", "uk", "be"})
    if (SameText(first, code)) return true;
  return false;
}

// What the book says of itself, under its title: its authors, the series it is in, and
// its annotation, a paragraph a line; the series in Russian words for a book in Russian,
// Ukrainian or Belarusian, else in English.
void AppendDescription(std::string& out, const BookInfo& book) {
  if (!book.authors.empty()) {
    out += "<p class=\"authors\">";
    for (std::size_t i = 0; i < book.authors.size(); ++i) {
      if (i > 0) out += ", ";
      AppendEscaped(out, book.authors[i], Context::Element);
    }
    out += "</p>\n";
  }
  if (!book.series.empty()) {
    const bool russian = InRussianWords(book.language);
    out += "<p class=\"series\">";
    out += russian ? "Серия: " : "Series: ";
    AppendEscaped(out, book.series, Context::Element);
    if (!book.seriesNumber.empty()) {
      out += russian ? ", книга " : ", book ";
      AppendEscaped(out, book.seriesNumber, Context::Element);
    }
    out += "</p>\n";
  }
  for (std::string_view rest = book.annotation; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    out += "<p class=\"annotation\">";
    AppendEscaped(out, rest.substr(0, end), Context::Element);
    out += "</p>\n";
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
}

void AppendContentsHead(std::string& out, const BookInfo& book) {
  const Words& words = WordsFor(book.language);
  const std::string_view heading = book.name.empty() ? words.contents : book.name;
  AppendHead(out, book.language, heading, "");
  if (!book.bookList.empty()) {
    OpenNav(out, words);
    out += "<p class=\"nav\"><a href=\"";
    AppendEscaped(out, book.bookList, Context::Attribute);
    out += "\">";
    out += words.books;
    out += "</a></p>\n</nav>\n";
  }
  out += "<main>\n";
  if (!book.cover.empty()) {
    // Styled where it stands, so that pages without a cover keep their style sheet.
    out += "<p class=\"cover\" style=\"text-align:center\"><img style=\"max-width:100%;height:auto\" src=\"";
    AppendEscaped(out, book.cover, Context::Attribute);
    out += "\" alt=\"";
    out += CoverWord(book.language);
    out += "\"/></p>\n";
  }
  out += "<h1>";
  AppendEscaped(out, heading, Context::Element);
  out += "</h1>\n";
  AppendDescription(out, book);
  if (book.pages == 0) {
    out += "<p>";
    out += words.empty;
    out += "</p>\n";
  } else {
    out += "<p class=\"start\"><a href=\"";
    out += XhtmlPageFileName(0);
    out += "\">";
    out += words.start;
    out += "</a></p>\n<ul class=\"toc\">\n";
  }
}

void AppendContentsEntry(std::string& out, int number, std::string_view firstWords) {
  out += "<li><a href=\"";
  out += XhtmlPageFileName(number);
  out += "\"><span class=\"n\">";
  out += std::to_string(number + 1);
  out += "</span> ";
  AppendEscaped(out, firstWords, Context::Element);
  out += "</a></li>\n";
}

void AppendContentsHeading(std::string& out, int number, int index, const Heading& heading) {
  out += heading.level <= 1 ? "<li><a href=\"" : "<li class=\"sub\"><a href=\"";
  out += XhtmlPageFileName(number);
  out += "#h";
  out += std::to_string(index);
  out += "\"><span class=\"n\">";
  out += std::to_string(number + 1);
  out += "</span> ";
  AppendEscaped(out, heading.title, Context::Element);
  out += "</a></li>\n";
}

void AppendContentsTail(std::string& out, const BookInfo& book) {
  if (book.pages > 0) out += "</ul>\n";
  out += "</main>\n";
  out += kTail;
}

std::string BuildContentsPage(BookInfo book, std::span<const std::string> firstWords) {
  std::string out;
  book.pages = static_cast<int>(firstWords.size());
  AppendContentsHead(out, book);
  for (int i = 0; i < book.pages; ++i) AppendContentsEntry(out, i, firstWords[static_cast<std::size_t>(i)]);
  AppendContentsTail(out, book);
  return out;
}

std::string BuildBatchIndex(std::span<const BatchBook> books) {
  const std::string_view language = books.empty() ? std::string_view("en") : books.front().language;
  const Words& words = WordsFor(language);
  std::string out;
  AppendHead(out, language, words.books, "");
  out += "<main>\n<h1>";
  out += words.books;
  out += "</h1>\n";
  if (books.empty()) {
    out += "<p>";
    out += words.noBooks;
    out += "</p>\n";
  } else {
    out += "<ul class=\"books\">\n";
    for (const BatchBook& book : books) {
      std::string href;
      AppendUrlPath(href, book.folder);
      href += '/';
      href += kContentsFileName;
      out += "<li><a href=\"";
      AppendEscaped(out, href, Context::Attribute);
      out += "\">";
      AppendEscaped(out, book.name, Context::Element);
      out += "</a> <span class=\"pages\">";
      out += kSeparator.substr(1);
      out += std::to_string(book.pages);
      out += ' ';
      out += PagesNoun(words, book.pages);
      out += "</span></li>\n";
    }
    out += "</ul>\n";
  }
  out += "</main>\n";
  out += kTail;
  return out;
}

namespace {

class Xhtml final : public PageFormat {
 public:
  std::string_view Name() const noexcept override { return "xhtml"; }
  std::string_view Extension() const noexcept override { return ".html"; }
  TextKind Text() const noexcept override { return TextKind::Unicode; }
  bool MarksLanguage() const noexcept override { return true; }
  void Build(PageBytes& page, const PageInfo& info, std::string_view text) const override {
    BuildXhtmlPage(page.String(), info.book, info.number, text);
  }
  bool MarksParagraphs() const noexcept override { return true; }
  bool ShowsImages() const noexcept override { return true; }
  std::unique_ptr<PageBuilder> MakeBuilder(const BookInfo& book) const override;
  std::string_view ContentsName() const noexcept override { return kContentsFileName; }
  void ContentsNote(std::string& note, std::string_view text) const override { note = FirstWords(text); }
  void ContentsHead(std::string& out, const BookInfo& book) const override { AppendContentsHead(out, book); }
  void ContentsEntry(std::string& out, const BookInfo& book, int number, std::string_view note) const override {
    // With headings, a page's note is its entries already (XhtmlBuilder).
    if (book.headingCount == 0) {
      AppendContentsEntry(out, number, note);
    } else {
      out += note;
    }
  }
  void ContentsTail(std::string& out, const BookInfo& book) const override { AppendContentsTail(out, book); }
  // The batch's index stands beside the books' folders, named as each book's contents are.
  std::string_view BatchIndexName() const noexcept override { return kContentsFileName; }
  std::string BatchIndex(std::span<const BatchBook> books) const override { return BuildBatchIndex(books); }
};

// A book's pages carry its paragraphs and headings from one page to the next; with
// headings, the contents list them, each where it is.
class XhtmlBuilder final : public PageBuilder, MarkPlaces {
 public:
  explicit XhtmlBuilder(const BookInfo& book)
      : book_(book),
        paragraphs_(book.paragraphs, book.hyphenated, book.wellFormedText, this),
        headingCount_(book.headingCount) {}
  void Build(PageBytes& page, const PageInfo& info, std::string_view text) override {
    BuildXhtmlPage(page.String(), info.book, info.number, text, &paragraphs_, info.headings, lineStart_, info.marks);
    if (!text.empty()) lineStart_ = text.back() == '\n' || text.back() == '\r';
    entries_.clear();
    const std::uint64_t end = start_ + text.size();
    // What stands before the first heading is reached from the contents too.
    const std::uint64_t first = info.headings.empty() ? end : info.headings.front().offset;
    if (start_ == 0 && headingCount_ > 0 && first > 0) {
      const std::string words = FirstWords(text.substr(0, static_cast<std::size_t>(std::min(first, end))));
      if (!words.empty()) AppendContentsEntry(entries_, info.number, words);
    }
    for (const Heading& heading : info.headings)
      AppendContentsHeading(entries_, info.number, static_cast<int>(next_++), heading);
    start_ = end;
  }
  void ContentsNote(std::string& note, const PageInfo& /*info*/, std::string_view text) override {
    if (headingCount_ == 0) {
      note = FirstWords(text);
    } else {
      note.swap(entries_);
    }
  }

 private:
  // A link leads to the page its target stands on.
  const LinkTargets* Targets() const noexcept override { return book_.targets; }
  std::string TargetFile(std::size_t index) const override { return PageFile((*book_.targets)[index].page); }
  std::string ReferenceFile(std::size_t index) const override {
    return PageFile((*book_.targets)[index].referencePage);
  }
  std::string ImageFile(std::string_view id) const override { return std::string(ImageFileOf(book_.images, id)); }
  static std::string PageFile(int page) { return page < 0 ? std::string() : XhtmlPageFileName(page); }

  const BookInfo& book_;
  ParagraphWriter paragraphs_;
  std::size_t headingCount_;  // of the book
  std::uint64_t start_ = 0;   // of the page in the joined text
  std::size_t next_ = 0;      // the headings listed so far
  bool lineStart_ = true;     // the page begins a line of the book
  std::string entries_;       // the contents' entries of the page just built
};

std::unique_ptr<PageBuilder> Xhtml::MakeBuilder(const BookInfo& book) const {
  return std::make_unique<XhtmlBuilder>(book);
}

}  // namespace

const PageFormat& XhtmlFormat() noexcept {
  static const Xhtml kXhtml;
  return kXhtml;
}

std::string_view ContentsWord(std::string_view language) noexcept { return WordsFor(language).contents; }

std::string_view CoverWord(std::string_view language) noexcept {
  return InRussianWords(language) ? "Обложка" : "Cover";
}

}  // namespace folian
