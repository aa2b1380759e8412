#include "Headings.h"

#include "ByteScan.h"
#include "Text.h"
#include "Unicode.h"
#include "Utf8.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace folian {
namespace {

// Lines longer than this are not headings; only this much of a line is kept.
constexpr std::size_t kLongestLine = 240;
// Characters of a heading's own title line, and of a line in capitals.
constexpr std::size_t kLongestTitle = 80;
constexpr std::size_t kLongestCapitals = 60;
// How often a pattern may repeat: more than kMostHeadingsAnyway only once in
// kFewestWordsPerHeading words of the text or more, and never more than kMostHeadings;
// numerals alone and lines in capitals at least three times and once in
// kMostWordsPerHeading words. Chapters run from a page or two to a few dozen.
constexpr std::uint64_t kMostHeadingsAnyway = 150;
constexpr std::uint64_t kFewestWordsPerHeading = 300;
constexpr std::uint64_t kMostHeadings = 20000;
constexpr std::uint64_t kMostWordsPerHeading = 20000;
// Bytes of the longest keyword or number word, in small letters, and then some.
constexpr std::size_t kLongestWord = 32;
// Blank lines between a keyword heading and its title.
constexpr std::size_t kMostBlanksBeforeTitle = 2;
// Words (blanks and line ends) between headings that a contents list shows one under
// another: blank lines, or a short title line; a chapter's text holds more.
constexpr std::uint64_t kMostWordsBetweenListed = 16;

std::string_view Trim(std::string_view text) noexcept {
  while (!text.empty() && IsSpaceOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsSpaceOrTab(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

char32_t Next(std::string_view text, std::size_t& at) noexcept {
  const Utf8Char c = utf8::DecodeByLead(text, at);
  at += c.size;
  return c.code;
}

bool IsCapital(char32_t c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x400 && c <= 0x42F) || c == 0x490;
}
bool IsSmall(char32_t c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) || (c >= 0x430 && c <= 0x45F) || c == 0x491;
}
bool IsLetter(char32_t c) noexcept { return IsCapital(c) || IsSmall(c) || c == '\''; }

char32_t ToSmall(char32_t c) noexcept {
  if ((c >= 'A' && c <= 'Z') || (c >= 0x410 && c <= 0x42F)) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c == 0x490) return 0x491;
  return c;
}

// The word (of letters) that `text` starts with, in small letters, into `small`; the
// bytes it takes in `text`.
std::size_t SmallWord(std::string_view text, std::string& small) {
  small.clear();
  std::size_t at = 0;
  while (at < text.size() && small.size() < kLongestWord) {
    std::size_t next = at;
    const char32_t c = Next(text, next);
    if (!IsLetter(c)) break;
    AppendUtf8(small, ToSmall(c));
    at = next;
  }
  return at;
}

// What tells headings apart in a contents list and in the text: the first two words of
// the title, letters and digits only, in small letters ("глава 5" of "ГЛАВА 5. Дорога").
std::string HeadingKey(std::string_view title) {
  std::string key;
  int words = 0;
  bool inWord = false;
  for (std::size_t at = 0; at < title.size();) {
    const char32_t c = Next(title, at);
    if (IsLetter(c) || (c >= '0' && c <= '9')) {
      if (!inWord && ++words > 2) break;
      if (!inWord && words == 2) key += ' ';
      inWord = true;
      AppendUtf8(key, ToSmall(c));
    } else {
      inWord = false;
    }
  }
  return key;
}

// A line in capitals that names the book's contents or says it ends: no heading.
bool IsContentsOrEnd(std::string_view line) {
  std::string small;
  for (std::size_t at = 0; at < line.size();) {
    const char32_t c = Next(line, at);
    if (IsLetter(c) || c == ' ') AppendUtf8(small, ToSmall(c));
  }
  constexpr std::string_view kWords[] = {
      "contents", "table of contents", "the end", "end", "оглавление", "содержание", "конец", "зміст", "кінець"};
  return std::ranges::find(kWords, TrimBlanks(small)) != std::end(kWords);
}

enum class Keyword { None, Chapter, Part, Alone };

// Whether `text` starts with a letter that a keyword starts with, in either case: most
// lines of a book are passed over by this alone.
bool MayStartKeyword(std::string_view text) noexcept {
  std::size_t at = 0;
  const char32_t c = ToSmall(Next(text, at));
  constexpr std::u32string_view kFirst = U"abcepгекпрчтэ";
  return kFirst.find(c) != std::u32string_view::npos;
}

Keyword KeywordOf(std::string_view word) noexcept {
  constexpr std::string_view kChapters[] = {"глава", "chapter", "розділ"};
  constexpr std::string_view kParts[] = {"часть", "книга", "том", "part", "book", "частина"};
  constexpr std::string_view kAlone[] = {"пролог",   "эпилог",   "предисловие", "послесловие",
                                         "пролог",   "епілог",   "передмова",   "післямова",
                                         "prologue", "epilogue", "prelude",     "afterword"};
  const auto in = [word](const auto& words) { return std::ranges::find(words, word) != std::end(words); };
  return in(kChapters) ? Keyword::Chapter : in(kParts) ? Keyword::Part : in(kAlone) ? Keyword::Alone : Keyword::None;
}

bool IsRomanDigit(char ch) noexcept {
  switch (ch) {
    case 'I':
    case 'V':
    case 'X':
    case 'L':
    case 'C':
    case 'D':
    case 'M': return true;
    default: return false;
  }
}

// A Roman numeral as numbers are written, from I to MMMCMXCIX.
bool IsRoman(std::string_view text) noexcept {
  if (text.empty() || text.size() > 12) return false;
  constexpr std::pair<std::string_view, int> kDigits[] = {{"M", 1000}, {"CM", 900}, {"D", 500}, {"CD", 400}, {"C", 100},
                                                          {"XC", 90},  {"L", 50},   {"XL", 40}, {"X", 10},   {"IX", 9},
                                                          {"V", 5},    {"IV", 4},   {"I", 1}};
  int value = 0;
  if (!std::ranges::all_of(text, IsRomanDigit)) return false;
  std::string_view rest = text;
  for (const auto& [digits, worth] : kDigits) {
    // Each digit at most three times, a pair once.
    for (int times = 0; times < (digits.size() == 1 ? 3 : 1) && rest.starts_with(digits); ++times) {
      rest.remove_prefix(digits.size());
      value += worth;
    }
  }
  return rest.empty() && value > 0;
}

// An ordinal or a number in words, in small letters: "первая", "третий", "fifth", "one".
bool IsNumberWord(std::string_view word) noexcept {
  constexpr std::string_view kWords[] = {
      "one",    "two",    "three",    "four",     "five",    "six",     "seven",     "eight",    "nine",     "ten",
      "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty",
      "thirty", "forty",  "fifty",    "first",    "second",  "third",   "fourth",    "fifth",    "sixth",    "seventh",
      "eighth", "ninth",  "tenth",    "eleventh", "twelfth", "last",    "final"};
  if (std::ranges::find(kWords, word) != std::end(kWords)) return true;
  // Russian and Ukrainian ordinals: a stem and an ending of two letters at most.
  constexpr std::string_view kStems[] = {
      "перв",       "втор",      "трет",        "четверт",     "четвёрт",   "пят",          "шест",        "седьм",
      "восьм",      "девят",     "десят",       "одиннадцат",  "двенадцат", "тринадцат",    "четырнадцат", "пятнадцат",
      "шестнадцат", "семнадцат", "восемнадцат", "девятнадцат", "двадцат",   "тридцат",      "последн",     "перш",
      "друг",       "шост",      "сьом",        "п'ят",        "дев'ят",    "заключительн", "остан"};
  for (const std::string_view stem : kStems) {
    if (!word.starts_with(stem)) continue;
    std::size_t at = stem.size(), letters = 0;
    while (at < word.size()) {
      Next(word, at);
      ++letters;
    }
    if (letters <= 2) return true;
  }
  return false;
}

// What may stand after a heading's number: nothing, or punctuation, or a title after it.
bool EndsHeadingNumber(std::string_view rest, bool& titled) noexcept {
  titled = false;
  if (rest.empty()) return true;
  std::size_t at = 0;
  bool punctuation = false;
  while (at < rest.size()) {
    std::size_t next = at;
    const char32_t c = Next(rest, next);
    if (c == '.' || c == ':' || c == ')' || c == 0x2014 || c == 0x2013 || c == '-') {
      punctuation = true;
    } else if (c != ' ' && c != '\t') {
      break;
    }
    at = next;
  }
  titled = at < rest.size();
  if (!titled || punctuation) return true;
  // A title after blanks alone starts as a title does, not as a sentence goes on:
  // "Chapter 1 The Storm", not "Book two of the series".
  std::size_t first = at;
  return at > 0 && !IsSmall(Next(rest, first));
}

}  // namespace

HeadingFinder::HeadingFinder(const std::array<char16_t, 128>* upper) : upper_(upper) {
  raw_.reserve(kLongestLine);
  // Each byte of a code page (of UTF-8, only ASCII) as a character.
  for (unsigned b = 0; b < (upper_ ? 256u : 0x80u); ++b) {
    const char32_t c = b < 0x80 ? b : (*upper_)[b - 0x80];
    std::string utf8;
    AppendUtf8(utf8, c);
    // Whether a line that starts with it is surely no heading nor a heading's title,
    // where no title is awaited: not blank, no Roman digit, nor a letter that a keyword
    // starts with; after a blank line, only a small letter (else it may be a line in
    // capitals).
    const bool quick = !IsSpaceOrTab(static_cast<char>(b)) && b != '\r' && b != '\n' && b != '\0' &&
                       !IsRomanDigit(static_cast<char>(b)) && !MayStartKeyword(utf8);
    quickStart_[b] = static_cast<unsigned char>((quick ? kQuick : 0) | (quick && IsSmall(c) ? kQuickAfterBlank : 0));
    if (!upper_) continue;
    CodePageByte& info = codePage_[b];
    info.character = c;
    info.utf8Size = static_cast<unsigned char>(utf8.size());
    info.mayStartKeyword = MayStartKeyword(utf8);
    info.small = IsSmall(c);
    if (IsLetter(c)) {
      std::string small;
      AppendUtf8(small, ToSmall(c));
      small.copy(info.smallLetter, sizeof info.smallLetter);
      info.smallLetterSize = static_cast<unsigned char>(small.size());
    }
  }
}

void HeadingFinder::Add(std::string_view piece) {
  piece_ = piece;
  counted_ = 0;
  scan::LineFeeds lineFeeds(piece.data(), piece.size());
  std::size_t at = 0;
  while (at < piece.size()) {
    const std::size_t end = lineFeeds.Next(at);
    const bool lf = end < piece.size();
    // Most lines are passed over by their first byte alone, as TakenQuickly would.
    if (lf && !lineOpen_ && end > at && untitled_ == kKinds &&
        (quickStart_[static_cast<unsigned char>(piece[at])] & (afterBlank_ ? kQuickAfterBlank : kQuick)) != 0) {
      pending_.waiting = afterBlank_ = false;
      at = end + 1;
      continue;
    }
    const std::string_view part = piece.substr(at, end - at);
    if (!part.empty()) endsWithCr_ = part.back() == '\r';
    // A whole line within the piece is looked at where it stands; the start of one that
    // pieces cut is kept.
    const bool whole = !lineOpen_ && lf;
    if (!lineOpen_) {
      lineOpen_ = true;
      lineStart_ = pieceStart_ + at;
    }
    if (!whole && raw_.size() < kLongestLine)
      raw_.append(part.substr(0, std::min(part.size(), kLongestLine - raw_.size())));
    if (!lf) break;
    EndLine(whole ? part.substr(0, kLongestLine) : std::string_view(raw_), end);
    at = end + 1;
  }
  CountWordsTo(piece.size());
  pieceStart_ += piece.size();
  piece_ = {};
}

// Counts the words of the piece up to `to`.
void HeadingFinder::CountWordsTo(std::size_t to) noexcept {
  words_ += scan::CountWordEnds(piece_.data() + counted_, to - counted_);
  counted_ = to;
}

// The line that starts with `raw` (at most kLongestLine bytes of it, in the text's
// encoding) has ended at `end` of this piece (at the end of the text, without a piece).
void HeadingFinder::EndLine(std::string_view raw, std::size_t end) {
  if (!TakenQuickly(raw)) {
    if (!piece_.empty()) {
      // The words before the line (of a line that pieces cut, those before this piece).
      if (lineStart_ > pieceStart_ + counted_) CountWordsTo(static_cast<std::size_t>(lineStart_ - pieceStart_));
      lineWords_ = words_;
      CountWordsTo(end);
    } else {
      lineWords_ = words_;
    }
    const std::uint64_t lineEnd = pieceStart_ + (piece_.empty() ? 0 : end) - endsWithCr_;
    std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(lineEnd - lineStart_, kLongestLine));
    if (upper_ && size < kLongestLine) {
      // The whole line is in `raw`: its size in UTF-8.
      std::size_t utf8 = 0;
      for (const char b : raw.substr(0, size)) utf8 += codePage_[static_cast<unsigned char>(b)].utf8Size;
      size = utf8;
    }
    Line(upper_ ? ToUtf8(raw, kLongestLine) : raw, lineStart_, lineEnd, size);
  }
  raw_.clear();
  lineOpen_ = endsWithCr_ = false;
}

// Whether the line that starts with `raw` (in the text's encoding) is taken here as
// Line would take it, without counting it or bringing it to UTF-8: a blank line that no
// line waits for, or a line that is surely no heading nor the title of one.
bool HeadingFinder::TakenQuickly(std::string_view raw) {
  if (raw.size() < kLongestLine && std::ranges::all_of(raw, [](char b) { return IsSpaceOrTab(b) || b == '\r'; })) {
    if (pending_.waiting) return false;
    Blank();
    return true;
  }
  if (untitled_ != kKinds) return false;
  std::size_t start = 0;
  while (start < raw.size() && IsSpaceOrTab(raw[start])) ++start;
  std::size_t at = start;
  if (upper_) {
    // By the code page's table, a byte a character.
    const auto byte = [&](std::size_t i) -> const CodePageByte& {
      return codePage_[static_cast<unsigned char>(raw[i])];
    };
    if (IsRomanDigit(raw[start])) return false;
    if (byte(start).mayStartKeyword) {
      // Its first word in small letters, as SmallWord gives it.
      char small[kLongestWord + 4];
      std::size_t size = 0;
      for (; at < raw.size() && size < kLongestWord && byte(at).smallLetterSize > 0; ++at) {
        std::memcpy(small + size, byte(at).smallLetter, 4);
        size += byte(at).smallLetterSize;
      }
      if (size > 0 && KeywordOf(std::string_view(small, size)) != Keyword::None) return false;
    }
    // After a blank line, only a line with a small letter is surely no line in capitals.
    if (afterBlank_) {
      for (at = start; at < raw.size() && !byte(at).small;) ++at;
      if (at == raw.size()) return false;
    }
  } else {
    const char32_t first = Next(raw, at);
    if (first < 0x80 && IsRomanDigit(static_cast<char>(first))) return false;
    if (MayStartKeyword(raw.substr(start))) {
      std::string& small = word_;
      if (SmallWord(raw.substr(start), small) > 0 && KeywordOf(small) != Keyword::None) return false;
    }
    if (afterBlank_) {
      bool small = false;
      for (at = start; at < raw.size() && !small;) small = IsSmall(Next(raw, at));
      if (!small) return false;
    }
  }
  pending_.waiting = false;
  afterBlank_ = false;
  return true;
}

// `raw` in UTF-8, at most `most` bytes of it.
std::string_view HeadingFinder::ToUtf8(std::string_view raw, std::size_t most) {
  utf8_.clear();
  for (const char b : raw) {
    if (utf8_.size() >= most) break;
    AppendUtf8(utf8_, codePage_[static_cast<unsigned char>(b)].character);
  }
  return std::string_view(utf8_).substr(0, most);
}

namespace {

// How many bytes at the start of `number` (a line's text after a keyword, trimmed) are
// a heading's number: digits, a Roman numeral, or number words ("пятая", "twenty-one",
// "сорок-первая"); 0 for none. `small` is room for the words in small letters.
std::size_t NumberLength(std::string_view number, std::string& small) {
  std::size_t end = 0;
  while (end < number.size() && number[end] >= '0' && number[end] <= '9') ++end;
  if (end > 0) return end;
  while (end < number.size() && IsRomanDigit(number[end])) ++end;
  if (IsRoman(number.substr(0, end))) return end;
  end = SmallWord(number, small);
  if (!IsNumberWord(small)) return 0;
  while (end > 0 && end < number.size() && number[end] == '-') {
    const std::size_t more = SmallWord(number.substr(end + 1), small);
    if (more == 0) break;
    end += 1 + more;
  }
  return end;
}

// Whether `text`, a trimmed line, may be a heading's title (where one is awaited: short,
// and no line of dialogue) or, after a blank line, a heading in capitals (three capitals
// at least, no small letter, short, no dialogue); `title` says which.
bool MayBeTitleOrCapitals(std::string_view text, bool titleAwaited, bool afterBlank, bool& title) {
  std::size_t characters = 0, capitals = 0;
  bool small = false, dialogue = false;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = Next(text, at);
    if (characters == 0) dialogue = c == 0x2014 || c == 0x2013 || c == '-';
    ++characters;
    capitals += IsCapital(c);
    small = small || IsSmall(c);
    if (small && !titleAwaited) return false;  // not in capitals, and no title awaited
  }
  title = titleAwaited && characters <= kLongestTitle && !dialogue;
  const bool inCapitals = afterBlank && !small && capitals >= 3 && characters <= kLongestCapitals && !dialogue;
  return title || inCapitals;
}

}  // namespace

// A line that is not surely no heading: `line` in UTF-8 (at most kLongestLine bytes of
// it), where it starts and ends in the text as given, and its size in UTF-8 (at least
// kLongestLine for a longer one).
void HeadingFinder::Line(std::string_view line, std::uint64_t offset, std::uint64_t lineEnd, std::size_t size) {
  const std::string_view text = Trim(line);
  if (text.empty() && size < kLongestLine) {
    Blank();
    return;
  }
  pending_.waiting = false;  // a line that a blank does not follow is no heading
  const int untitled = untitled_;
  untitled_ = kKinds;
  const bool longLine = size >= kLongestLine;
  const bool wasAfterBlank = afterBlank_;
  afterBlank_ = false;
  if (longLine) return;

  std::string& word = word_;
  const std::size_t wordSize = MayStartKeyword(text) ? SmallWord(text, word) : 0;
  const Keyword keyword = wordSize > 0 ? KeywordOf(word) : Keyword::None;
  const std::string_view afterWord = text.substr(wordSize);
  bool titled = false;
  if (keyword == Keyword::Alone) {
    if (EndsHeadingNumber(afterWord, titled)) Keep(kChapter, offset, lineEnd, size, text, 2, lineWords_, words_, true);
    return;
  }
  if (keyword != Keyword::None && !afterWord.empty() && IsSpaceOrTab(afterWord[0])) {
    const std::string_view number = Trim(afterWord);
    const std::size_t end = NumberLength(number, word_);
    if (end > 0 && EndsHeadingNumber(number.substr(end), titled)) {
      const Kind kind = keyword == Keyword::Part ? kPart : kChapter;
      Keep(kind, offset, lineEnd, size, text, kind == kPart ? 1 : 2, lineWords_, words_);
      if (!titled) {
        untitled_ = kind;
        blanksSince_ = 0;
      }
      return;
    }
  }
  std::string_view numeral = text;
  if (numeral.ends_with('.')) numeral.remove_suffix(1);
  if (IsRoman(numeral)) {
    Keep(kRoman, offset, lineEnd, size, text, 2, lineWords_, words_);
    untitled_ = kRoman;
    blanksSince_ = 0;
    return;
  }
  // The line after a heading of a number alone may be its title; else a line in
  // capitals after a blank line may be a heading. Either waits for a blank line.
  if (untitled == kKinds && !wasAfterBlank) return;
  bool title = false;
  if (!MayBeTitleOrCapitals(text, untitled != kKinds, wasAfterBlank, title)) return;
  pending_.waiting = true;
  pending_.title = title;
  pending_.kind = untitled;
  pending_.offset = offset;
  pending_.end = lineEnd;
  pending_.size = static_cast<std::uint32_t>(size);
  pending_.wordsBefore = lineWords_;
  pending_.wordsAfter = words_;
  pending_.text.assign(text);
}

void HeadingFinder::Blank() {
  afterBlank_ = true;
  if (untitled_ != kKinds && ++blanksSince_ > kMostBlanksBeforeTitle) untitled_ = kKinds;
  if (!pending_.waiting) return;
  pending_.waiting = false;
  if (!pending_.title) {
    if (!IsContentsOrEnd(pending_.text))
      Keep(kCapitals, pending_.offset, pending_.end, pending_.size, pending_.text, 2, pending_.wordsBefore,
           pending_.wordsAfter);
    return;
  }
  // The title joins the heading it belongs to, if that heading is still kept; what stands
  // between them is a line end and blank lines, a byte a character.
  Pattern& pattern = patterns_[pending_.kind];
  if (pattern.found.empty()) return;
  Found& found = pattern.found.back();
  found.wordsAfter = pending_.wordsAfter;
  Heading& heading = found.heading;
  heading.size = static_cast<std::uint32_t>(heading.size + (pending_.offset - pattern.lastEnd) + pending_.size);
  pattern.lastEnd = pending_.end;
  std::string title = heading.title;
  if (!title.ends_with('.') && !title.ends_with(':')) title += '.';
  title += ' ';
  title += pending_.text;
  heading.title.assign(utf8::CutAtCharacter(title, kMostTitleBytes));
}

void HeadingFinder::Keep(Kind kind, std::uint64_t offset, std::uint64_t end, std::size_t size, std::string_view title,
                         int level, std::uint64_t wordsBefore, std::uint64_t wordsAfter, bool alone) {
  Pattern& pattern = patterns_[kind];
  if (pattern.dropped) return;
  ++pattern.count;
  if ((pattern.count > kMostHeadingsAnyway && pattern.count * kFewestWordsPerHeading > words_) ||
      pattern.count > kMostHeadings) {
    // Too many to be chapters: the pattern is no heading, and what it found is let go.
    pattern.dropped = true;
    std::vector<Found>().swap(pattern.found);
    return;
  }
  const int rank = kind == kPart ? 0 : kind == kChapter ? 1 : int{kind};  // parts first, then chapters
  pattern.found.push_back(Found{Heading{offset, static_cast<std::uint32_t>(size), level,
                                        std::string(utf8::CutAtCharacter(title, kMostTitleBytes))},
                                wordsBefore, wordsAfter, rank, alone});
  pattern.lastEnd = end;
}

// Keeps of each run of three or more headings with next to no text between them (a list
// of the book's contents) the last, where the text follows, and those of a higher rank
// right before it (a part's before its first chapter's), and these only where one of
// them repeats a heading of the list (the list is followed by its chapters, not by other
// text or the book's end). A run that goes down in rank alone is a part and its chapter.
void HeadingFinder::DropContentsLists(std::vector<Found>& found) {
  std::size_t kept = 0;
  std::vector<std::string> keys;
  for (std::size_t start = 0; start < found.size();) {
    std::size_t end = start + 1;
    while (end < found.size() && found[end].wordsBefore <= found[end - 1].wordsAfter + kMostWordsBetweenListed) ++end;
    std::size_t first = end - 1;
    while (first > start && found[first - 1].rank < found[first].rank) --first;
    if (end - start < 3) first = start;  // two are no list: a chapter may be its title alone
    bool keep = first == start;
    if (!keep) {
      keys.clear();
      for (std::size_t i = start; i < first; ++i) keys.push_back(HeadingKey(found[i].heading.title));
      for (std::size_t i = first; i < end && !keep; ++i)
        keep = std::ranges::find(keys, HeadingKey(found[i].heading.title)) != keys.end();
    }
    if (keep)
      for (std::size_t i = first; i < end; ++i, ++kept)
        if (kept != i) found[kept] = std::move(found[i]);
    start = end;
  }
  found.resize(kept);
}

std::vector<Heading> HeadingFinder::Finish() {
  if (lineOpen_) {  // a last line with no line end
    ++words_;
    EndLine(raw_, 0);
  }
  Blank();  // the end of the text stands for a blank line after the last
  std::vector<Found> found;
  for (int kind = 0; kind < kKinds; ++kind) {
    Pattern& pattern = patterns_[kind];
    const bool numbers = kind == kRoman || kind == kCapitals;
    const std::uint64_t fewest = numbers ? std::max<std::uint64_t>(3, words_ / kMostWordsPerHeading) : 2;
    if (pattern.dropped || pattern.count < fewest) continue;
    std::ranges::move(pattern.found, std::back_inserter(found));
  }
  std::ranges::sort(found, {}, [](const Found& f) { return f.heading.offset; });
  DropContentsLists(found);
  // Chapters are the top level where no part stands above them; a prologue or an
  // epilogue stands with the parts where there are some.
  const bool parts = std::ranges::any_of(found, [](const Found& f) { return f.heading.level == 1; });
  std::vector<Heading> headings;
  headings.reserve(found.size());
  for (Found& f : found) {
    if (!parts || f.alone) f.heading.level = 1;
    headings.push_back(std::move(f.heading));
  }
  return headings;
}

std::size_t HeadingFinder::Held() const noexcept {
  std::size_t held = 0;
  for (const Pattern& pattern : patterns_) held += pattern.found.size();
  return held;
}

TitleLines FindTitleLines(std::string_view start) {
  TitleLines found;
  std::string_view lines[2];
  std::size_t count = 0, at = 0, characters = 0;
  bool ended = false;  // by a blank line after them
  while (at < start.size()) {
    const std::size_t lf = start.find('\n', at);
    if (lf == std::string_view::npos) return {};  // the sample ends within the line
    const std::string_view line = Trim(start.substr(at, lf - at));
    const auto charactersOf = [](std::string_view text) {
      std::size_t n = 0;
      for (std::size_t i = 0; i < text.size(); ++n) Next(text, i);
      return n;
    };
    const std::size_t lineCharacters = charactersOf(start.substr(at, lf + 1 - at));
    if (line.empty() && count > 0) {
      ended = true;
      break;
    }
    at = lf + 1;
    characters += lineCharacters;
    if (line.empty()) continue;  // blank lines before them
    if (count == 2) return {};
    std::size_t first = 0;
    const char32_t c = Next(line, first);
    if (line.ends_with('.') || c == 0x2014 || c == 0x2013 || c == '-' || charactersOf(line) > kLongestTitleLine)
      return {};
    // A heading's keyword or a numeral starts a chapter, not the book's title.
    std::string word;
    SmallWord(line, word);
    if (KeywordOf(word) != Keyword::None || IsRoman(line) || IsContentsOrEnd(line)) return {};
    lines[count++] = line;
    found.endBytes = at;
    found.endCharacters = characters;
  }
  // Text must follow them: else they are the book itself.
  if (!ended || start.find_first_not_of(" \t\r\n", at) == std::string_view::npos) return {};
  found.title = lines[count - 1];
  if (count == 2) found.author = lines[0];
  return found;
}

HeadingPlaces::HeadingPlaces(std::span<Heading> headings) : headings_(headings) {
  at_.reserve(headings.size());
  for (Heading& heading : headings_) {
    at_.push_back(heading.offset);
    heading.offset = UINT64_MAX;
  }
}

void HeadingPlaces::Page(std::string_view utf8, std::size_t characters) {
  std::uint64_t character = characters_;
  std::size_t byte = 0;
  for (; next_ < headings_.size() && at_[next_] < characters_ + characters; ++next_) {
    // Its first character's first byte, a character at a time from the last heading's.
    for (; character < at_[next_]; ++character) {
      ++byte;
      while (byte < utf8.size() && utf8::IsContinuation(static_cast<unsigned char>(utf8[byte]))) ++byte;
    }
    headings_[next_].offset = bytes_ + byte;
  }
  characters_ += characters;
  bytes_ += utf8.size();
}

}  // namespace folian
