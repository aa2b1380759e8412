#pragma once
// The headings of a book's text (chapters, and parts above them), found in one pass over
// its joined text in UTF-8, before its pages are built. Pure text in, text out.
//
// A line is a heading by one of these patterns: a keyword and a number ("Глава 5",
// "ГЛАВА ПЯТАЯ. Title", "Chapter IV", "Розділ 2") or a keyword alone (Пролог, Эпилог,
// Предисловие, Послесловие, Prologue, Epilogue); a keyword of a part and a number
// (Часть, Книга, Том, Part, Book), a level above; a Roman numeral alone on its line; a
// short line in capitals with a blank line before and after it. A short line standing
// alone right after a keyword and a number with nothing else is that heading's title.
//
// A pattern counts only where it repeats as chapters do (calibre takes between about
// words/7000 and 150 of them; long books here have more chapters than that): a keyword
// pattern at least twice; a numeral alone or lines in capitals at least three times and
// once in 20000 words; and any pattern more than 150 times only where it stands once in
// 300 words or less often. A pattern that repeats more often than that is dropped as
// soon as it does, its headings let go, so that a book of nothing but short lines in
// capitals holds no more than 150 of them at any time.
//
// A run of three headings or more with next to no text between them is the book's own
// list of its contents, not its chapters: of the run only the last heading stands (where
// the text follows), with those of a higher rank right before it (a part's before its
// first chapter's), and only where they repeat an entry of the list (the chapters follow
// the list), not where the list ends before other text or at the book's end. "Contents",
// "The end" and the like in capitals are no headings. A prologue, an epilogue or an
// afterword stands at the level of parts where the book has them.
//
// The text may also be given in a single-byte code page, as the book has it: then most
// lines are passed over by their first word alone, and only those that may be
// headings are brought to UTF-8, so that the pass costs little more than reading. The
// headings then stand at characters of the text, and HeadingPlaces brings them to
// bytes of its UTF-8 a page at a time, as the pages are built.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace folian {

struct Heading {
  // Of its first line in the joined text: in bytes of the text in UTF-8 (in characters
  // where the finder read a code page, until HeadingPlaces places it).
  std::uint64_t offset = 0;
  std::uint32_t size = 0;  // bytes of UTF-8 from there to the end of its last line (its title's), without the CR LF
  int level = 2;           // 1 at the top (parts, or chapters where no part stands above them), 2 below
  std::string title;       // as the contents show it: its lines joined, at most kMostTitleBytes
};

inline constexpr std::size_t kMostTitleBytes = 100;

class HeadingFinder {
 public:
  // The text in UTF-8; or, with `upper`, in the single-byte code page whose bytes
  // 0x80-0xFF are these characters (one byte a character). The headings' sizes and
  // titles are those of the text in UTF-8 either way; their offsets are in the text's
  // bytes as it is given, so in characters for a code page.
  explicit HeadingFinder(const std::array<char16_t, 128>* upper = nullptr);
  // The next bytes of the joined text (lines ended by CR LF), in pieces of any size.
  void Add(std::string_view piece);
  // The headings of the patterns that repeat as chapters do, in the order of the text.
  std::vector<Heading> Finish();
  // How many headings it holds now, of every pattern not dropped.
  std::size_t Held() const noexcept;

 private:
  // A heading found, with the words (blanks and line ends) of the text up to its first
  // line and to the end of its last, and whether it is a keyword alone (an epilogue).
  struct Found {
    Heading heading;
    std::uint64_t wordsBefore = 0, wordsAfter = 0;
    int rank = 0;  // a book's part (Часть, Book) 0, a chapter 1, a numeral alone 2, a line in capitals 3
    bool alone = false;
  };
  struct Pattern {
    std::vector<Found> found;
    std::uint64_t lastEnd = 0;  // where the last heading found ends, in the text as given
    std::uint64_t count = 0;
    bool dropped = false;
  };
  enum Kind : int { kChapter, kPart, kRoman, kCapitals, kKinds };
  // A line that is a heading only if a blank line follows it: a line in capitals, or
  // the title of the keyword heading before it.
  struct Pending {
    bool waiting = false;
    bool title = false;                 // else a line in capitals
    int kind = 0;                       // of the heading it is the title of
    std::uint64_t offset = 0, end = 0;  // in the text as given
    std::uint32_t size = 0;             // in UTF-8
    std::uint64_t wordsBefore = 0, wordsAfter = 0;
    std::string text;
  };

  void CountWordsTo(std::size_t to) noexcept;
  void EndLine(std::string_view raw, std::size_t end);
  bool TakenQuickly(std::string_view raw);
  std::string_view ToUtf8(std::string_view raw, std::size_t most);
  void Line(std::string_view line, std::uint64_t offset, std::uint64_t lineEnd, std::size_t size);
  void Blank();
  void Keep(Kind kind, std::uint64_t offset, std::uint64_t end, std::size_t size, std::string_view title, int level,
            std::uint64_t wordsBefore, std::uint64_t wordsAfter, bool alone = false);
  static void DropContentsLists(std::vector<Found>& found);

  Pattern patterns_[kKinds];
  // The piece being added, and where it starts in the text; its words (blanks and line
  // ends) are counted up to counted_ where a line needs them, and whole at its end.
  std::string_view piece_;
  std::uint64_t pieceStart_ = 0;
  std::size_t counted_ = 0;
  // The line begun and not ended: where it began in the text, its start where pieces cut
  // it (at most kLongestLine bytes, in the text's encoding), and whether its last byte
  // so far is a CR.
  bool lineOpen_ = false, endsWithCr_ = false;
  std::uint64_t lineStart_ = 0;
  std::string raw_;
  std::string word_;  // a word of a line in small letters
  std::uint64_t words_ = 0;
  std::uint64_t lineWords_ = 0;  // words before the line being looked at
  bool afterBlank_ = true;       // the line before was blank, or there was none
  Pending pending_;
  // The keyword heading without a title whose title may come next, and the blank lines
  // since it.
  int untitled_ = kKinds;
  std::size_t blanksSince_ = 0;
  // A single-byte code page: of each byte, its character, whether a keyword may start
  // with it, whether it is a small letter, and the UTF-8 of the small letter of a letter
  // (none for other characters); a line brought to UTF-8.
  struct CodePageByte {
    char32_t character = 0;
    bool mayStartKeyword = false, small = false;
    unsigned char utf8Size = 1, smallLetterSize = 0;
    char smallLetter[4] = {};
  };
  const std::array<char16_t, 128>* upper_ = nullptr;
  // Of each byte, whether a line that starts with it is surely taken quickly (kQuick),
  // and after a blank line too (kQuickAfterBlank).
  static constexpr unsigned char kQuick = 1, kQuickAfterBlank = 2;
  std::array<unsigned char, 256> quickStart_{};
  std::array<CodePageByte, 256> codePage_{};
  std::string utf8_;
};

// The book's own title and author as its first lines give them: one or two short lines
// (at most kLongestTitleLine characters each, none ending with a full stop or starting
// with a dash, nor with a heading's keyword or a numeral) before a blank line and more
// text, the author first where there are two.
// Where the lines end, in bytes and in characters of `start` (the joined text's start
// in UTF-8), says whether a heading stands among them (then they are no title). An empty
// title where the book starts otherwise.
struct TitleLines {
  std::string title, author;
  std::uint64_t endBytes = 0, endCharacters = 0;
};
inline constexpr std::size_t kLongestTitleLine = 80;
TitleLines FindTitleLines(std::string_view start);

// The headings that a finder found in text given in a code page, brought from its
// characters to bytes of its UTF-8 a page at a time, in order, before each page is built
// from that UTF-8. Until its page comes, a heading stands past the end of every page.
class HeadingPlaces {
 public:
  // `headings` must outlive this.
  explicit HeadingPlaces(std::span<Heading> headings);
  // The next page's text in UTF-8, which holds `characters` characters.
  void Page(std::string_view utf8, std::size_t characters);

 private:
  std::span<Heading> headings_;
  std::vector<std::uint64_t> at_;             // each heading's offset in characters
  std::size_t next_ = 0;                      // the first heading not placed
  std::uint64_t characters_ = 0, bytes_ = 0;  // where the next page starts
};

}  // namespace folian
