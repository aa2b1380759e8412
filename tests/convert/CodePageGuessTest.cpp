#include "CodePageGuess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "BookText.h"
#include "DetectEncoding.h"
#include "MemoryReader.h"
#include "Russiancodetables.h"
#include "TestFiles.h"
#include "UnicodeTables.h"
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

// A Windows-1251 text in another single-byte code page, character by character; "?" for
// a character that it lacks.
std::string Recoded(std::string_view windows1251, Encoding to) {
  const UpperHalfTable& table = *to.Row().upper;
  std::string out;
  for (const char c : windows1251) {
    const auto b = static_cast<unsigned char>(c);
    const auto* found = b < 0x80 ? table.end() : std::find(table.begin(), table.end(), kWindows1251Upper[b - 0x80]);
    out += b < 0x80 ? c : found == table.end() ? '?' : static_cast<char>(0x80 + (found - table.begin()));
  }
  return out;
}

// UTF-16 text in a single-byte code page, by its table; "?" for a character it lacks.
std::string Encoded(std::u16string_view text, Encoding to) {
  const UpperHalfTable& table = *to.Row().upper;
  std::string out;
  for (const char16_t c : text) {
    const auto* found = std::find(table.begin(), table.end(), c);
    out += c < 0x80               ? static_cast<char>(c)
           : found == table.end() ? '?'
                                  : static_cast<char>(0x80 + (found - table.begin()));
  }
  return out;
}

struct InCodePage {
  Encoding encoding;
  std::string bytes;
};

// A Windows-1251 text, and the same text brought to KOI8-R and CP866 by the code tables,
// and to ISO-8859-5 by its characters.
std::vector<InCodePage> InEachCodePage(const std::string& windows1251) {
  return {{Encoding::Windows1251, windows1251},
          {Encoding::KOI8R, WinToKOI(windows1251)},
          {Encoding::CP866, WinToDOS(windows1251)},
          {Encoding::ISO88595, Recoded(windows1251, Encoding::ISO88595)}};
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
  for (const char* utf8 : {"", "мир", "Hello, мир!", "Москва", "КНИГА", "Ёлка, ёж!"})
    for (const auto& [encoding, bytes] : InEachCodePage(Windows1251(utf8))) {
      const CodePageVerdict verdict = Judge(bytes);
      EXPECT_EQ(verdict.encoding, Encoding::Windows1251) << utf8 << " in " << EncodingName(encoding);
      EXPECT_NE(verdict.guess, "") << utf8 << " in " << EncodingName(encoding);
    }
}

// Latin text whose only high bytes are Windows-1251's marks: CP866 reads them as its
// capitals, Т for ’ and Ч for —, but they stand alone, as no capitals of a word do.
TEST(CodePageGuess, LatinTextWithWindows1251PunctuationIsWindows1251) {
  std::string english;
  for (int i = 0; i < 20; ++i) english += "The keeper’s boat — “so they say” — came back at dawn…\n";
  for (const std::string& text : {english, std::string("«» — №")}) {
    const CodePageVerdict verdict = Judge(Windows1251(text));
    EXPECT_EQ(verdict.encoding, Encoding::Windows1251) << text;
    EXPECT_EQ(verdict.guess, "") << text;
  }
}

TEST(CodePageGuess, LettersThatFitMoreThanOneCodePageAreWindows1251AsAGuess) {
  // The alphabet in words of five, each letter once, small or capital: in Windows-1251 and KOI8-R, which
  // keep their letters in the same bytes (in another order), either reading is about as
  // likely as the other.
  const std::string alphabet = Windows1251("абвгд еёжзи йклмн опрст уфхцч шщъыь эюя");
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

// Frames and banners of pseudographics are box drawing where the code page has it, not
// letters of another; what no code page reads as Russian (random bytes, Latin-1) is said
// to be a guess.
TEST(CodePageGuess, PseudographicsAndTextsOfNoCodePageAreNoRussianLetters) {
  std::u16string menu = u"┌" + std::u16string(30, u'─') + u"┐\n";
  for (const char16_t* item : {u"Открыть файл", u"Сохранить", u"Печать", u"Настройки", u"Выход"})
    menu += u"│ " + std::u16string(item) + std::u16string(20 - std::u16string_view(item).size(), u' ') + u"│\n";
  menu += u"└" + std::u16string(30, u'─') + u"┘\n";
  std::u16string banner;
  for (int i = 0; i < 80; ++i) banner += u"░▒▓░▒▓░▒▓░▒▓░▒▓░▒▓░▒▓░▒▓░▒▓░▒▓░▒▓░▒▓░▒▓░▒▓░▒▓░▒▓░▒▓░▒▓░▒▓░▒▓\n";
  banner += u"Добро пожаловать в систему.\n";
  std::string random(5000, '\0');
  std::uint32_t state = 12345;
  for (char& c : random) c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
  const struct {
    const char* what;
    std::string bytes;
    Encoding encoding;
    std::string_view guess;
  } cases[] = {
      {"a menu in CP866", Encoded(menu, Encoding::CP866), Encoding::CP866, ""},
      {"a menu in KOI8-R", Encoded(menu, Encoding::KOI8R), Encoding::KOI8R, ""},
      {"a banner in CP866", Encoded(banner, Encoding::CP866), Encoding::Windows1251, "too few Russian letters to tell"},
      {"a banner in KOI8-R", Encoded(banner, Encoding::KOI8R), Encoding::Windows1251,
       "too few Russian letters to tell"},
      {"random bytes", random, Encoding::Windows1251, "no code page reads it as Russian text"},
      {"French in Latin-1",
       "Le gar\xE7on \xE9tait tr\xE8s fatigu\xE9 apr\xE8s la f\xEAte. O\xF9 est-il all\xE9? \xC0 c\xF4t\xE9 de la "
       "for\xEAt, pr\xE8s du ch\xE2teau, il a rencontr\xE9 H\xE9l\xE8ne.",
       Encoding::Windows1251, "no code page reads it as Russian text"},
  };
  for (const auto& c : cases) {
    const CodePageVerdict verdict = Judge(c.bytes);
    EXPECT_EQ(EncodingName(verdict.encoding), EncodingName(c.encoding)) << c.what;
    EXPECT_EQ(verdict.guess, c.guess) << c.what;
  }
}

TEST(CodePageGuess, UkrainianInKOI8UIsKOI8UAndAFrameInKOI8RStaysKOI8R) {
  // KOI8-U keeps і ї є ґ and their capitals where KOI8-R has box drawing.
  for (const char* utf8 :
       {"Восени ми їздили до бабусі в Карпати. Там, біля старої хати, росли яблуні й груші, а за городом текла "
        "швидка річка. Бабуся пекла пиріжки з вишнями і розповідала нам казки про лісових мавок. Увечері ми сиділи "
        "на ґанку, дивилися на зорі й слухали, як співають цвіркуни.",
        "Сніг падав усю ніч, і вранці село прокинулося біле й тихе. Олена вийшла на ґанок, подивилася на засніжені "
        "дерева і всміхнулася: нарешті справжня зима. Її брат Іван уже розчищав доріжку до хвіртки.",
        "ЄВГЕН ІВАНОВИЧ ЇДЕ ДО ІРПЕНЯ: ЇЖАК І ҐУДЗИК ЧЕКАЮТЬ НА НЬОГО."}) {
    const CodePageVerdict verdict = Judge(Recoded(Windows1251(utf8), Encoding::KOI8U));
    EXPECT_EQ(EncodingName(verdict.encoding), "KOI8-U") << utf8;
    EXPECT_EQ(verdict.guess, "") << utf8;
  }
  // A table in KOI8-R framed with the corners and joints that stand at those bytes.
  const auto koi = [](const char* utf8) { return WinToKOI(Windows1251(utf8)); };
  std::string table = "\xA4" + std::string(20, '\x80') + "\xB7" + std::string(20, '\x80') + "\xA7\r\n";
  for (const auto& [author, title] : {std::pair{"Пушкин", "Капитанская дочка"}, std::pair{"Гоголь", "Мёртвые души"},
                                      std::pair{"Чехов", "Рассказы и повести"}})
    table += "\xA1 " + koi(author) + " \xA1 " + koi(title) + " \xA1\r\n\xB4" + std::string(20, '\x80') + "\xBD" +
             std::string(20, '\x80') + "\xB4\r\n";
  table += "\xAA" + std::string(20, '\x80') + "\xBA" + std::string(20, '\x80') + "\xAD\r\n";
  const CodePageVerdict verdict = Judge(table);
  EXPECT_EQ(EncodingName(verdict.encoding), "KOI8-R");
  EXPECT_EQ(verdict.guess, "");
}

TEST(CodePageGuess, MacCyrillicIsToldByItsOwnCapitalsAndYa) {
  const std::string mac = Recoded(MasterText(), Encoding::MacCyrillic);
  MemoryReader book(mac);
  const DetectedEncoding detected = DetectEncoding(book);
  EXPECT_EQ(EncodingName(detected.encoding), "MacCyrillic");
  EXPECT_EQ(detected.guess, "");
  // Each paragraph of prose, with its sentences' capitals and its я.
  int paragraphs = 0;
  for (std::size_t start = 0; start < mac.size();) {
    const std::size_t end = std::min(mac.find("\n\n", start), mac.size());
    const std::string paragraph = mac.substr(start, end - start);
    start = end + 2;
    if (paragraph.size() < 200) continue;
    ++paragraphs;
    const CodePageVerdict verdict = Judge(paragraph);
    EXPECT_EQ(EncodingName(verdict.encoding), "MacCyrillic") << paragraph;
    EXPECT_EQ(verdict.guess, "") << paragraph;
  }
  EXPECT_GE(paragraphs, 8);
  // In capitals its letters stand where CP866's do: its marks and Ё tell it, and without
  // them the two read alike, and CP866 (which gives the same text) is called a guess.
  const CodePageVerdict capitals = Judge(Recoded(Capitals(MasterText()), Encoding::MacCyrillic));
  EXPECT_EQ(EncodingName(capitals.encoding), "MacCyrillic");
  EXPECT_EQ(capitals.guess, "");
  const struct {
    const char* text;
    const char* guess;
  } shouts[] = {{"«СТОЙ!» — КРИКНУЛ ОН. ПОДОЖДИ МЕНЯ У ВОРОТ", ""},
                {"СТОЙ — КРИКНУЛ ОН. ПОДОЖДИ МЕНЯ У ВОРОТ", "its capitals read alike in CP866 and MacCyrillic"}};
  for (const auto& [text, guess] : shouts) {
    // « » — are MacCyrillic's marks, and CP866's box drawing.
    const CodePageVerdict shouted = Judge(Recoded(Windows1251(text), Encoding::MacCyrillic));
    EXPECT_EQ(EncodingName(shouted.encoding), "MacCyrillic") << text;
    EXPECT_EQ(shouted.guess, guess) << text;
  }
  const CodePageVerdict plain = Judge(WinToDOS(Windows1251("СТОЙ, КРИКНУЛ ОН. ПОДОЖДИ МЕНЯ У ВОРОТ")));
  EXPECT_EQ(EncodingName(plain.encoding), "CP866");
  EXPECT_EQ(plain.guess, "");
}

TEST(CodePageGuess, Windows1251WithManyYaAndCapitalsStaysWindows1251) {
  for (const char* utf8 : {
           "Я, Яков Яковлевич Ярцев, заявляю: я явился в Ярославль в январе. Яблоки, ягоды, яйца — всё я продал на "
           "ярмарке. Моя семья, моя земля, и я её не оставлю.",
           "ЯНВАРЬ. Я ЯВИЛСЯ В ЯРОСЛАВЛЬ. МОЯ СЕМЬЯ ЖДАЛА МЕНЯ У ЯМЫ, И Я ЗНАЛ: ЯСНО, ЧТО ЗАВТРА БУДЕТ ЯРКИЙ ДЕНЬ.",
           "Настя, Таня, Соня и Ваня гуляли у пруда. Няня звала их: «Дети, пора домой!» Заря угасала, и земля "
           "остывала. Я слышал, как поют соловьи, и мне хотелось остаться.",
           "— Да? — Нет. — Почему? — Потому что я так решил. — А если я попрошу? — Тогда посмотрим. — Обещаешь? — "
           "Обещаю.",
       }) {
    const CodePageVerdict verdict = Judge(Windows1251(utf8));
    EXPECT_EQ(EncodingName(verdict.encoding), "Windows-1251") << utf8;
    EXPECT_EQ(verdict.guess, "") << utf8;
  }
}

TEST(CodePageGuess, BytesThatMayBeMacCyrillicsMakeWindows1251AGuess) {
  // Opening quotes and a dash before small letters stand where MacCyrillic has У, Т and
  // Е, and the text has few capitals of Windows-1251's own; a short text in MacCyrillic
  // without enough of its own bytes is never taken for it.
  for (const std::string& bytes :
       {Windows1251("“ты знаешь, — сказал он, — что уже поздно?” “знаю”, — ответила она. “тогда иди”. …и она ушла, "
                    "не оглядываясь. “прощай”, — прошептал он."),
        Recoded(Windows1251("— Да? — Нет. — Почему? — Потому что я так решил. — А если я попрошу? — Тогда посмотрим."),
                Encoding::MacCyrillic)}) {
    const CodePageVerdict verdict = Judge(bytes);
    EXPECT_EQ(EncodingName(verdict.encoding), "Windows-1251") << bytes;
    EXPECT_EQ(verdict.guess, "its capitals and я may be MacCyrillic's") << bytes;
  }
}

}  // namespace
}  // namespace folian
