#include "CodePageGuess.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "UnicodeTables.h"

namespace folian {
namespace {

// Scores are whole hundredths of a natural logarithm, so that every build adds them up
// alike (the i686 exe's x87 unit would round doubles otherwise than SSE does).
//
// How likely each letter of the Russian alphabet is in Russian prose, case ignored: the
// natural log of its share of all letters, by the widely published counts over the
// Russian National Corpus (о 10.97%, е 8.45%, а 8.01% ... ъ 0.04%), times 100 and
// rounded. In alphabetical order, ё last.
constexpr std::array<int, 33> kLetterScore = {
    -252, -414, -309, -407, -351, -247, -467, -410, -261, -441, -336,  // а б в г д е ж з и й к
    -312, -344, -270, -221, -357, -305, -291, -277, -364, -595, -464,  // л м н о п р с т у ф х
    -534, -424, -492, -563, -782, -396, -405, -574, -505, -391, -782,  // ц ч ш щ ъ ы ь э ю я ё
};

// What a character that is no Russian letter costs, in the same units (a letter costs
// from 2.2 for "о" to 7.8 for "ъ"): the marks of Russian typesetting about as much as a
// letter of middling frequency, the other Cyrillic letters (Ukrainian, Belarusian,
// Serbian...) as much as a rare letter, frames of box drawing more, and what Russian
// books hardly ever hold most.
constexpr int kTypesettingMark = -450;
constexpr int kOtherCyrillicLetter = -650;
constexpr int kBoxDrawing = -750;
constexpr int kRareCharacter = -950;
// A capital right after a small letter within a word: what a book read in the code page
// that swaps the cases of its own (Windows-1251 against KOI8-R) is full of.
constexpr int kCapitalAfterSmallLetter = -500;

// The verdict needs this many letters in the winning reading, and this lead over the
// next best (a likelihood some three thousand times the other's).
constexpr int kFewestLetters = 12;
constexpr std::int64_t kClearLead = 800;
// A reading no book gives, however it wins: one that costs more than this a letter (a
// real book's costs 3 to 5.5, a file of random bytes 10), or whose words are mostly of
// one letter (a book's are at most half; French or German in Latin-1 gives é ü ß alone
// between Latin letters).
constexpr std::int64_t kMostCostALetter = 800;
constexpr int kMostOneLetterWordsPercent = 60;

// A run of letters longer than any word ("рентгеноэлектрокардиографический" has 32) is
// no word: a banner of shades read as capitals, say.
constexpr std::size_t kLongestWord = 32;

enum class Kind : unsigned char { Other, Small, Capital, BoxDrawing };

struct Cell {
  int score = kRareCharacter;
  Kind kind = Kind::Other;
};
using Reading = std::array<Cell, 128>;

bool IsTypesettingMark(char16_t c) {
  switch (c) {
    case 0x00A0:  // no-break space
    case 0x00A7:  // §
    case 0x00A9:  // ©
    case 0x00AB:  // «
    case 0x00AD:  // soft hyphen
    case 0x00B0:  // °
    case 0x00B1:  // ±
    case 0x00B7:  // ·
    case 0x00BB:  // »
    case 0x2013:  // –
    case 0x2014:  // —
    case 0x2018:  // ‘
    case 0x2019:  // ’
    case 0x201A:  // ‚
    case 0x201C:  // “
    case 0x201D:  // ”
    case 0x201E:  // „
    case 0x2022:  // •
    case 0x2026:  // …
    case 0x2116:  // №
    case 0x2219:  // ∙
      return true;
    default: return false;
  }
}

// Each high byte of a code page, by the character its table gives it.
Reading MakeReading(const UpperHalfTable& table) {
  Reading reading;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const char16_t c = table[i];
    Cell& cell = reading[i];
    int letter = -1;
    if (c >= 0x0410 && c <= 0x044F) letter = (c - 0x0410) % 32;
    if (c == 0x0401 || c == 0x0451) letter = 32;  // Ё ё
    if (letter >= 0) {
      cell.score = kLetterScore[static_cast<std::size_t>(letter)];
      cell.kind = c >= 0x0430 ? Kind::Small : Kind::Capital;
    } else if ((c >= 0x0400 && c <= 0x045F) || c == 0x0490 || c == 0x0491) {
      cell.score = kOtherCyrillicLetter;
    } else if (IsTypesettingMark(c)) {
      cell.score = kTypesettingMark;
    } else if (c >= 0x2500 && c <= 0x25A0) {
      cell.score = kBoxDrawing;
      cell.kind = Kind::BoxDrawing;
    }
  }
  return reading;
}

// Each single-byte code page's reading, by its row of kEncodings.
const Reading& ReadingOf(Encoding encoding) {
  static const std::array<Reading, kEncodingCount> readings = [] {
    std::array<Reading, kEncodingCount> all{};
    for (const Encoding e : AllEncodings())
      if (e.Row().upper) all[e.Index()] = MakeReading(*e.Row().upper);
    return all;
  }();
  return readings[encoding.Index()];
}

struct Tally {
  std::int64_t score = 0;
  int letters = 0;
  int words = 0, oneLetterWords = 0;  // runs of letters taken as words, and those of one letter
};

bool IsLetter(Kind kind) noexcept { return kind == Kind::Small || kind == Kind::Capital; }

// How a reading scores the characters its bytes stand for, run by run: a run is what
// stands between blanks and other kinds of character, letters or box drawing. A byte
// repeated after two of it adds nothing (a row of dashes, a frame's line). A run of
// letters is a word, scored letter by letter, unless it holds one letter three times
// over or is longer than any word: then each of its characters costs as a rare one. A run
// of box drawing that holds one character three times over or is as long as a word can
// be is a frame's line or a banner, and costs as one character of box drawing; a shorter
// one (a word of another code page, read here as box drawing) costs each of its own.
class Scorer {
 public:
  explicit Scorer(const Reading& reading) : reading_(reading) {}

  void Add(std::string_view sample) {
    for (std::size_t i = 0; i < sample.size(); ++i) {
      const auto b = static_cast<unsigned char>(sample[i]);
      const bool repeat = i >= 2 && sample[i - 1] == sample[i] && sample[i - 2] == sample[i];
      // Small letters and capitals make one run: a word with its capital.
      Kind kind = b < 0x80 ? Kind::Other : reading_[b - 0x80].kind;
      if (kind == Kind::Capital) kind = Kind::Small;
      if (kind != run_.kind || kind == Kind::Other) EndRun();
      if (b < 0x80) {
        before_ = Kind::Other;
        continue;
      }
      run_.kind = kind;
      ++run_.length;
      if (repeat) {
        run_.repeats = true;
        continue;
      }
      const Cell& cell = reading_[b - 0x80];
      run_.score += cell.score;
      ++run_.counted;
      if (before_ == Kind::Small && cell.kind == Kind::Capital) run_.score += kCapitalAfterSmallLetter;
      before_ = cell.kind;
    }
    EndRun();
  }

  const Tally& Result() const noexcept { return tally_; }

 private:
  void EndRun() {
    const bool long_ = run_.repeats || run_.length >= kLongestWord;
    if (IsLetter(run_.kind) && long_) {
      tally_.score += std::int64_t{kRareCharacter} * run_.counted;
    } else if (run_.kind == Kind::BoxDrawing && long_) {
      tally_.score += kBoxDrawing;
    } else {
      tally_.score += run_.score;
      if (IsLetter(run_.kind)) {
        tally_.letters += static_cast<int>(run_.counted);
        ++tally_.words;
        tally_.oneLetterWords += run_.length == 1;
      }
    }
    run_ = {};
  }

  struct Run {
    Kind kind = Kind::Other;
    std::size_t length = 0, counted = 0;
    std::int64_t score = 0;
    bool repeats = false;
  };
  const Reading& reading_;
  Tally tally_;
  Run run_;
  Kind before_ = Kind::Other;
};

Tally Score(std::string_view sample, Encoding encoding) {
  Scorer scorer(ReadingOf(encoding));
  scorer.Add(sample);
  return scorer.Result();
}

static_assert(kEncodings[0].weighed && kEncodings[0].name == "Windows-1251",
              "Windows-1251 comes first, so that it wins a tie");
static_assert(
    [] {
      for (const EncodingRow& row : kEncodings)
        if (row.weighed && row.form != EncodingForm::SingleByte) return false;
      return true;
    }(),
    "the choice weighs single-byte code pages only");

bool IsCyrillicLetter(char16_t c) noexcept { return (c >= 0x0400 && c <= 0x045F) || c == 0x0490 || c == 0x0491; }

// Whether KOI8-U's own bytes (і ї є ґ and their capitals, box drawing in KOI8-R) stand
// as letters: more of them next to a letter than next to box drawing alone.
bool UkrainianLettersStand(std::string_view sample) noexcept {
  const auto character = [&](std::size_t i) {
    const auto b = static_cast<unsigned char>(i < sample.size() ? sample[i] : ' ');
    return b < 0x80 ? char16_t{b} : kKOI8UUpper[b - 0x80];
  };
  const auto boxDrawing = [](char16_t c) { return c >= 0x2500 && c <= 0x25A0; };
  int asLetters = 0, asFrames = 0;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const auto b = static_cast<unsigned char>(sample[i]);
    if (b < 0x80 || kKOI8UUpper[b - 0x80] == kKOI8RUpper[b - 0x80]) continue;
    const char16_t before = i > 0 ? character(i - 1) : u' ', after = character(i + 1);
    if (IsCyrillicLetter(before) || IsCyrillicLetter(after))
      ++asLetters;
    else if (boxDrawing(before) || boxDrawing(after))
      ++asFrames;
  }
  return asLetters > asFrames;
}

// What the bytes where Windows-1251 and MacCyrillic differ say in a text of their common
// small letters а-ю (0xE0-0xFE). For MacCyrillic, its capitals at 0x80-0x9F where
// Windows-1251 has no letter, standing where capitals stand: not after a small letter,
// and before two (a text in capitals reads alike in CP866, which keeps its capitals
// there too); and я, 0xDF, after a small letter (Я in Windows-1251, which stands for
// neither elsewhere). For Windows-1251, its capitals at 0xC0-0xDE, not after a small
// letter and before one or before another capital; and я, 0xFF (€ in MacCyrillic).
struct OwnBytes {
  int windows1251 = 0, macCyrillic = 0;
};

OwnBytes CountOwnBytes(std::string_view sample) noexcept {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(i < sample.size() ? sample[i] : ' '); };
  const auto macSmall = [](unsigned char b) { return (b >= 0xE0 && b <= 0xFE) || b == 0xDF; };
  const auto macCapital = [](unsigned char b) {
    return b >= 0x80 && b <= 0x9F && !IsCyrillicLetter(kWindows1251Upper[b - 0x80]);
  };
  const auto windowsSmall = [](unsigned char b) { return b >= 0xE0; };
  const auto windowsCapital = [](unsigned char b) { return b >= 0xC0 && b <= 0xDF; };
  OwnBytes own;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const unsigned char b = at(i), before = i > 0 ? at(i - 1) : ' ', after = at(i + 1);
    own.macCyrillic += macCapital(b) && !macSmall(before) && macSmall(after) && macSmall(at(i + 2));
    own.macCyrillic += b == 0xDF && macSmall(before);
    // Among capitals, a row of one byte is no word.
    own.windows1251 += windowsCapital(b) && b != 0xDF && !windowsSmall(before) &&
                       (windowsSmall(after) || (windowsCapital(after) && after != b));
    own.windows1251 += b == 0xFF;
  }
  return own;
}

// Whether the sample's high bytes are all marks of typesetting in Windows-1251 (’ — “ ”
// …), each alone or two together between ASCII: Latin text, such as English, written in
// Windows-1251, which other code pages would read as runs of no words (CP866's capitals).
bool OnlyWindows1251Marks(std::string_view sample) noexcept {
  const Reading& windows1251 = ReadingOf(Encoding::Windows1251);
  std::size_t run = 0;
  for (const char c : sample) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      run = 0;
      continue;
    }
    if (windows1251[b - 0x80].score != kTypesettingMark || ++run > 2) return false;
  }
  return !sample.empty();
}

// Whether the sample holds none of CP866's small letters (0xA0-0xAF, 0xE0-0xEF) nor
// MacCyrillic's (0xDF-0xFE), so that it may be a text in MacCyrillic's capitals, which
// stand where CP866's do, and some byte the two read otherwise (MacCyrillic's « » — №
// Ё, CP866's box drawing).
bool MayBeMacCyrillicCapitals(std::string_view sample) noexcept {
  bool differs = false;
  for (const char c : sample) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 0xA0 && b <= 0xAF) || b >= 0xDF) return false;
    if (b >= 0x80) differs = differs || kCP866Upper[b - 0x80] != kMacCyrillicUpper[b - 0x80];
  }
  return differs;
}

// MacCyrillic's own bytes decide where there are a few of them and more than twice as
// many as Windows-1251's; they make Windows-1251 a guess where they are at least half as
// many.
constexpr int kFewestOwnBytes = 3;

}  // namespace

void HighByteSample::Add(std::string_view bytes) {
  for (const char c : bytes) {
    if (Full()) return;
    if (static_cast<unsigned char>(c) >= 0x80) {
      bytes_ += c;
      ++highBytes_;
    } else if (!bytes_.empty() && bytes_.back() != ' ') {
      bytes_ += ' ';
    }
  }
}

CodePageVerdict JudgeCodePage(std::string_view sample) {
  // A Russian text in KOI8-U is one in KOI8-R, byte for byte, and one in MacCyrillic
  // much like one in Windows-1251: the letters cannot tell them apart. So KOI8-U and
  // MacCyrillic are each weighed in the other's place where their own bytes decide for
  // them, and not at all otherwise.
  if (OnlyWindows1251Marks(sample)) return {Encoding::Windows1251, {}};
  const bool koi8u = UkrainianLettersStand(sample);
  const OwnBytes own = CountOwnBytes(sample);
  const bool macCyrillic = own.macCyrillic >= kFewestOwnBytes && own.macCyrillic > 2 * own.windows1251;
  const bool macCapitals = !macCyrillic && MayBeMacCyrillicCapitals(sample);
  const auto weighed = [&](Encoding e) {
    if (!e.Row().weighed) return false;
    if (e == Encoding::KOI8R || e == Encoding::KOI8U) return (e == Encoding::KOI8U) == koi8u;
    if (e == Encoding::MacCyrillic && macCapitals) return true;
    if (e == Encoding::Windows1251 || e == Encoding::MacCyrillic) return (e == Encoding::MacCyrillic) == macCyrillic;
    return true;
  };
  std::array<Tally, kEncodingCount> tallies{};
  std::optional<Encoding> best;
  for (const Encoding e : AllEncodings()) {
    if (!weighed(e)) continue;
    tallies[e.Index()] = Score(sample, e);
    if (!best || tallies[e.Index()].score > tallies[best->Index()].score) best = e;
  }
  std::int64_t next = INT64_MIN;
  for (const Encoding e : AllEncodings())
    if (weighed(e) && e != *best) next = std::max(next, tallies[e.Index()].score);
  const Tally& winner = tallies[best->Index()];
  if (winner.letters < kFewestLetters) return {Encoding::Windows1251, "too few Russian letters to tell"};
  if (winner.score < -kMostCostALetter * winner.letters ||
      100 * winner.oneLetterWords > kMostOneLetterWordsPercent * winner.words)
    return {Encoding::Windows1251, "no code page reads it as Russian text"};
  if (next != INT64_MIN && winner.score - next < kClearLead) {
    // Capitals read as the same letters in CP866 and MacCyrillic: the better of the two
    // gives the right words, and only its marks are in doubt.
    const auto runnerUp = [&](Encoding other) { return weighed(other) && tallies[other.Index()].score == next; };
    if ((*best == Encoding::CP866 && runnerUp(Encoding::MacCyrillic)) ||
        (*best == Encoding::MacCyrillic && runnerUp(Encoding::CP866)))
      return {*best, "its capitals read alike in CP866 and MacCyrillic"};
    return {Encoding::Windows1251, "the letters read alike in more than one code page"};
  }
  if (*best == Encoding::Windows1251 && own.macCyrillic > 0 && 2 * own.macCyrillic >= own.windows1251)
    return {Encoding::Windows1251, "its capitals and я may be MacCyrillic's"};
  return {*best, {}};
}

}  // namespace folian
