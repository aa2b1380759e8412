#include "CodePageGuess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BookText.h"
#include "DetectEncoding.h"
#include "Russiancodetables.h"
#include "TestFiles.h"
#include "Utf8Reader.h"

namespace folian {
namespace {

// UTF-8 text in Windows-1251, by the program's own decoder.
std::string Windows1251(std::string_view utf8) {
  MemoryReader source(utf8);
  UTF8Reader reader(source);
  std::string text, buffer(4096, '\0');
  while (const std::size_t n = reader.Read(buffer.data(), buffer.size())) text.append(buffer, 0, n);
  return text;
}

// A few pages of Russian prose with headings in capitals, in Windows-1251.
const std::string& MasterText() {
  static const std::string text = Windows1251(test::ReadBytes(FOLIAN_TEST_BOOKS "/russian.txt"));
  return text;
}

// Windows-1251 text in capitals: а-я become А-Я, ё Ё.
std::string Capitals(std::string text) {
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xE0) c = static_cast<char>(b - 0x20);
    if (b == 0xB8) c = '\xA8';
  }
  return text;
}

struct InCodePage {
  Encoding encoding;
  std::string bytes;
};

// A Windows-1251 text, and the same text brought to KOI8-R and CP866 by the code tables.
std::vector<InCodePage> InEachCodePage(const std::string& windows1251) {
  return {{Encoding::Windows1251, windows1251},
          {Encoding::KOI8R, WinToKOI(windows1251)},
          {Encoding::CP866, WinToDOS(windows1251)}};
}

CodePageVerdict Judge(std::string_view bytes) {
  HighByteSample sample;
  sample.Add(bytes);
  return JudgeCodePage(sample.Bytes());
}

TEST(CodePageGuess, TheMasterTextIsToldInEachCodePageInEitherCase) {
  for (const std::string& text : {MasterText(), Capitals(MasterText())})
    for (const auto& [encoding, bytes] : InEachCodePage(text)) {
      MemoryReader book(bytes);
      const DetectedEncoding detected = DetectEncoding(book);
      EXPECT_EQ(EncodingName(detected.encoding), EncodingName(encoding)) << text.substr(0, 12);
      EXPECT_EQ(detected.guess, "");
    }
}

TEST(CodePageGuess, EachParagraphAloneIsToldToo) {
  const std::string& text = MasterText();
  int paragraphs = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find("\n\n", start), text.size());
    const std::string paragraph = text.substr(start, end - start);
    start = end + 2;
    ++paragraphs;
    for (const std::string& cased : {paragraph, Capitals(paragraph)})
      for (const auto& [encoding, bytes] : InEachCodePage(cased)) {
        const CodePageVerdict verdict = Judge(bytes);
        EXPECT_EQ(EncodingName(verdict.encoding), EncodingName(encoding)) << cased;
        EXPECT_EQ(verdict.guess, "") << cased;
      }
  }
  EXPECT_GE(paragraphs, 15) << "paragraphs of the master text";
}

TEST(CodePageGuess, TheLettersDecideWhereverTheyStand) {
  // A long Latin preface, then the Russian text: the preface takes no room in the sample.
  const std::string bytes = std::string(300000, 'x') + "\r\n" + WinToKOI(MasterText());
  MemoryReader book(bytes);
  EXPECT_EQ(DetectEncoding(book).encoding, Encoding::KOI8R);

  // The sample keeps the high bytes, a blank for each run of ASCII between them, and
  // stops at its size, however the book comes in pieces.
  HighByteSample whole, pieces;
  const std::string high = "ab\xC0\xC1 c\xC2\n" + std::string(5000, '\xE0') + "\xE1";
  whole.Add(high);
  for (const char c : high) pieces.Add(std::string_view(&c, 1));
  EXPECT_EQ(whole.Bytes().substr(0, 6), "\xC0\xC1 \xC2 \xE0");
  EXPECT_EQ(whole.Bytes().size(), 2 + HighByteSample::kHighBytes);
  EXPECT_TRUE(whole.Full());
  EXPECT_EQ(pieces.Bytes(), whole.Bytes());
}

TEST(CodePageGuess, TooFewLettersAreWindows1251AsAGuess) {
  for (const char* utf8 : {"", "«» — №", "мир", "Hello, мир!", "Москва", "КНИГА", "Ёлка, ёж!"})
    for (const auto& [encoding, bytes] : InEachCodePage(Windows1251(utf8))) {
      const CodePageVerdict verdict = Judge(bytes);
      EXPECT_EQ(verdict.encoding, Encoding::Windows1251) << utf8 << " in " << EncodingName(encoding);
      EXPECT_NE(verdict.guess, "") << utf8 << " in " << EncodingName(encoding);
    }
}

TEST(CodePageGuess, LettersThatFitMoreThanOneCodePageAreWindows1251AsAGuess) {
  // The alphabet, each letter once, small or capital: in Windows-1251 and KOI8-R, which
  // keep their letters in the same bytes (in another order), either reading is about as
  // likely as the other.
  const std::string alphabet = Windows1251("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
  for (const std::string& letters : {alphabet, Capitals(alphabet)})
    for (const auto& [encoding, bytes] :
         {InCodePage{Encoding::Windows1251, letters}, InCodePage{Encoding::KOI8R, WinToKOI(letters)}}) {
      const CodePageVerdict verdict = Judge(bytes);
      EXPECT_EQ(verdict.encoding, Encoding::Windows1251) << EncodingName(encoding);
      EXPECT_EQ(verdict.guess, "the letters read alike in more than one code page") << EncodingName(encoding);
    }
}

TEST(CodePageGuess, OtherLanguagesInWindows1251StayWindows1251) {
  const struct {
    const char* language;
    const char* text;
    bool told;  // whether the letters tell, or leave it a guess
  } books[] = {
      {"Ukrainian",
       "Сніг падав усю ніч, і вранці село прокинулося біле й тихе. Олена вийшла на ґанок, подивилася на засніжені "
       "дерева і всміхнулася: нарешті справжня зима. Її брат Іван уже розчищав доріжку до хвіртки, а сусідський пес "
       "радісно гасав по кучугурах. Єдине, що порушувало тишу, — це скрип їхніх кроків.",
       true},
      {"Bulgarian",
       "Снегът валеше от сутринта и към вечерта улиците на градчето станаха тихи и бели. Анна затвори тетрадката "
       "със записките и погледна през прозореца. Фенерите вече светеха, а пред входа някой старателно изтупваше "
       "обувките си от снега. Това бяха приказки на северните народи, които бе взело още през ноември.",
       true},
      {"Serbian", "Ђорђе је читао књигу о Љубљани и Њујорку, а Џон је пио чај у Ћуприји, крај реке Мораве.", true},
      {"English with a Russian word",
       "Her favourite word, she used to say, was the Russian \"книга\", which means book, and she wrote it on the "
       "first page of every notebook she ever kept.",
       false},
  };
  for (const auto& book : books) {
    const CodePageVerdict verdict = Judge(Windows1251(book.text));
    EXPECT_EQ(verdict.encoding, Encoding::Windows1251) << book.language;
    EXPECT_EQ(verdict.guess.empty(), book.told) << book.language << ": " << verdict.guess;
  }
}

TEST(CodePageGuess, BoxDrawingAroundDosTextLeavesItCP866) {
  // A table framed by CP866's double and single lines, its words in CP866.
  const auto dos = [](const char* utf8) { return WinToDOS(Windows1251(utf8)); };
  std::string table = "\xC9" + std::string(36, '\xCD') + "\xBB\r\n";
  for (const auto& [author, title] : {std::pair{"Пушкин", "Капитанская дочка"}, std::pair{"Гоголь", "Мёртвые души"},
                                      std::pair{"Чехов", "Рассказы и повести"}})
    table += "\xBA " + dos(author) + " \xB3 " + dos(title) + " \xBA\r\n";
  table += "\xC8" + std::string(36, '\xCD') + "\xBC\r\n";
  const CodePageVerdict verdict = Judge(table);
  EXPECT_EQ(verdict.encoding, Encoding::CP866);
  EXPECT_EQ(verdict.guess, "");
}

}  // namespace
}  // namespace folian
