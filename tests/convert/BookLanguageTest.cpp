/*
 * Checks the guessing of a book's language from its letters, the taking of the sample that such a
 * guess can work on, and the test of what may stand as a language tag. The paragraphs below serve
 * as whole texts and as building blocks: cases join them with quotations, headings and broken
 * bytes to see which part wins. Sampling is tried on plain bytes and on a decoding reader, and in
 * both the reader has to be usable from its start afterwards. The tests share only these
 * constants, so they can run in any order.
 */
#include "BookLanguage.h"

#include <gtest/gtest.h>

#include <string>

#include "BookText.h"
#include "Encodings.h"
#include "MemoryReader.h"
#include "UnicodeText.h"

namespace folian {
namespace {

// One paragraph in each language, the same story told.
constexpr std::string_view kRussian =
    "Осень пришла в нашу деревню тихо, как старая знакомая. Утром над рекой стоял густой туман, и рыбаки сидели на "
    "берегу, ожидая, когда солнце его рассеет. Дети бежали в школу, неся в руках яблоки из бабушкиного сада. Их "
    "голоса звучали вдоль улицы, а собаки отвечали им лаем из-за заборов. Вечером отец рассказывал истории о войне, "
    "о далёких городах и о людях, которых он встречал в дороге. Мы слушали молча, и каждое слово казалось нам "
    "драгоценным.";
// Has і, ї and є, which modern Russian lacks. Since і is also Belarusian, it cannot settle the
// language by itself.
constexpr std::string_view kUkrainian =
    "Осінь прийшла до нашого села тихо, як стара знайома. Зранку над річкою стояв густий туман, і рибалки сиділи на "
    "березі, чекаючи, поки сонце його розвіє. Діти бігли до школи, несучи в руках яблука з бабусиного саду. Їхні "
    "голоси лунали вздовж вулиці, а собаки відповідали їм гавкотом із-за парканів. Увечері батько розповідав історії "
    "про війну, про далекі міста і про людей, яких він зустрічав у дорозі. Ми слухали мовчки, і кожне слово "
    "здавалося нам дорогоцінним.";
// Has ў beside і, and keeps ы, э and ё, which Ukrainian does not use.
constexpr std::string_view kBelarusian =
    "Восень прыйшла ў нашу вёску ціха, як старая знаёмая. Раніцай над ракою стаяў густы туман, і рыбакі сядзелі на "
    "беразе, чакаючы, калі сонца яго развее. Дзеці беглі ў школу, несучы ў руках яблыкі з бабулінага саду. Іх галасы "
    "гучалі ўздоўж вуліцы, а сабакі адказвалі ім брэхам з-за платоў. Увечары бацька расказваў гісторыі пра вайну, "
    "пра далёкія гарады і пра людзей, якіх ён сустракаў у дарозе. Мы слухалі моўчкі, і кожнае слова здавалася нам "
    "каштоўным.";
// Has no letter that Russian lacks. What sets it apart is how often ъ comes, as in гъста мъгла,
// and that ы and э are missing, so an edit here should keep plenty of ъ.
constexpr std::string_view kBulgarian =
    "Есента дойде в нашето село тихо, като стара позната. Сутринта над реката стоеше гъста мъгла и рибарите седяха "
    "на брега, чакайки слънцето да я разсее. Децата тичаха към училището с ябълки от бабината градина в ръцете си. "
    "Гласовете им се чуваха по цялата улица, а кучетата им отговаряха с лай иззад оградите. Вечерта баща ми "
    "разказваше истории за войната, за далечни градове и за хората, които беше срещнал по пътя. Ние слушахме "
    "мълчаливо и всяка дума ни се струваше безценна.";
// Has ј, љ, њ and ћ. Of these ћ and љ do not occur in the Macedonian paragraph, while ј and њ do.
constexpr std::string_view kSerbian =
    "Јесен је дошла у наше село тихо, као стара познаница. Ујутру је над реком стајала густа магла, а рибари су "
    "седели на обали чекајући да је сунце растера. Деца су трчала у школу носећи у рукама јабуке из бакиног воћњака. "
    "Њихови гласови чули су се дуж улице, а пси су им одговарали лајањем иза ограда. Увече је отац причао приче о "
    "рату, о далеким градовима и о људима које је срео на путу. Слушали смо ћутећи, и свака реч нам је изгледала "
    "драгоцено.";
// Shares ј and њ with Serbian. The letter ѓ, which Serbian lacks, stands here only once, in
// луѓето, so keep that word when editing.
constexpr std::string_view kMacedonian =
    "Есента дојде во нашето село тивко, како стара позната. Наутро над реката стоеше густа магла, а рибарите седеа "
    "на брегот и чекаа сонцето да ја растера. Децата трчаа кон училиштето со јаболка од бабината градина во рацете. "
    "Нивните гласови се слушаа долж улицата, а кучињата им одговараа со лаење зад оградите. Навечер татко ми "
    "раскажуваше приказни за војната, за далечни градови и за луѓето што ги сретнал на патот. Слушавме молчешкум и "
    "секој збор ни изгледаше скапоцен.";
constexpr std::string_view kEnglish =
    "Autumn came to our village quietly, like an old friend. In the morning a thick fog lay over the river, and the "
    "fishermen sat on the bank waiting for the sun to lift it. The children ran to school with apples from their "
    "grandmother's garden in their hands.";

// Letters of a third script count too: the Chinese case has eight Chinese characters against the
// four Latin letters of "a few", and gives "und" rather than "en".
TEST(BookLanguage, TellsTheLanguageByTheShareOfItsLetters) {
  struct {
    // Owns its text, because several cases are joined from pieces and a view of such a temporary
    // would dangle.
    std::string text;
    std::string_view language;
  } cases[] = {
      {std::string(kRussian), "ru"},
      {std::string(kUkrainian), "uk"},
      {std::string(kBelarusian), "be"},
      {std::string(kBulgarian), "bg"},
      {std::string(kSerbian), "sr"},
      {std::string(kMacedonian), "mk"},
      {std::string(kEnglish), "en"},
      // Capitals are counted as their small letters.
      {"ОСІНЬ ПРИЙШЛА ДО НАШОГО СЕЛА ТИХО, ЯК СТАРА ЗНАЙОМА. ЗРАНКУ НАД РІЧКОЮ СТОЯВ ГУСТИЙ ТУМАН, І РИБАЛКИ СИДІЛИ "
       "НА БЕРЕЗІ, ЧЕКАЮЧИ, ПОКИ СОНЦЕ ЙОГО РОЗВІЄ. ЇХНІ ГОЛОСИ ЛУНАЛИ ВЗДОВЖ ВУЛИЦІ.",
       "uk"},
      {"ВОСЕНЬ ПРЫЙШЛА Ў НАШУ ВЁСКУ ЦІХА, ЯК СТАРАЯ ЗНАЁМАЯ. РАНІЦАЙ НАД РАКОЮ СТАЯЎ ГУСТЫ ТУМАН, І РЫБАКІ СЯДЗЕЛІ "
       "НА БЕРАЗЕ. ДЗЕЦІ БЕГЛІ Ў ШКОЛУ, НЕСУЧЫ Ў РУКАХ ЯБЛЫКІ.",
       "be"},
      // Shares, not mere presence: a quotation in another language does not decide.
      {std::string(kRussian) + " «Їхні голоси лунали вздовж вулиці», — писал он.", "ru"},
      {std::string(kBulgarian) + " Той каза: «Мы слушали молча».", "bg"},
      {std::string(kUkrainian) + " (Autumn, a story.)", "uk"},
      {std::string(kEnglish) + " «Осень», as the Russians say.", "en"},
      // The script is that of most letters.
      {"Глава 1. The Beginning of a long story told in English, with one Russian heading", "en"},
      {"Chapter 1. " + std::string(kRussian), "ru"},
      // Too few letters to tell a Cyrillic language, or letters that tell none: Russian.
      {"Глава 1", "ru"},
      {"Есента дойде в нашето село тихо.", "ru"},
      {"Ааааа ббббб ввввв ггггг ддддд ееееее жжжжж ззззз иииии ккккк ллллл ммммм ннннн ооооо ппппп ррррр ссссс "
       "ттттт",
       "ru"},
      // No letters, or those of another script.
      {"", "und"},
      {"12345 — 678, 9.\r\n", "und"},
      {"Η γλώσσα μου δόθηκε ελληνική, το σπίτι φτωχικό στις αμμουδιές του Ομήρου.", "und"},
      {"我的书很好看, 有 a few 字.", "und"},
      // Bytes that are not UTF-8 are passed over.
      {"\xFF\xC0" + std::string(kUkrainian) + "\xED\xA0\x80\xD0", "uk"},
  };
  // In the last case FF and C0 never occur in valid UTF-8, ED A0 80 would encode a surrogate, and
  // the final D0 is a lead byte with nothing after it.
  for (const auto& c : cases) EXPECT_EQ(GuessLanguage(c.text), c.language) << c.text;
}

TEST(BookLanguage, SampleIsTheStartOfTheTextAndTheReaderStartsAgain) {
  std::string bytes;
  // Numbered lines make the text differ from place to place, so a sample taken from a wrong offset
  // would not compare equal.
  for (int i = 0; bytes.size() < 100000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  MemoryReader reader(bytes);
  EXPECT_EQ(ReadSample(reader), bytes.substr(0, kLanguageSampleBytes));
  std::string first(10, '\0');
  EXPECT_EQ(reader.Read(first.data(), first.size()), 10u);
  EXPECT_EQ(first, bytes.substr(0, 10));
  // Cut through a view so that the reader gets storage that outlives it; substr on the string
  // itself would make a temporary.
  MemoryReader shorter(std::string_view(bytes).substr(0, 1000));
  EXPECT_EQ(ReadSample(shorter), bytes.substr(0, 1000));

  // A decoded text is cut between characters: 333 of "Ж" (two bytes each) fit in 667.
  const std::string zh(1000, '\xC6');  // "Ж" in Windows-1251
  MemoryReader book(zh);
  // The limit given to ReadSample counts decoded UTF-8 bytes, not those of the book: 1000 bytes
  // here decode to 2000.
  UnicodeText text(book, Encoding::Windows1251);
  std::string expected;
  for (int i = 0; i < 333; ++i) expected += "Ж";
  // Ж is D0 96 in UTF-8, so a cut at exactly 667 bytes would end in a lone D0; the sample stops at
  // 666.
  EXPECT_EQ(ReadSample(text, 667), expected);
  EXPECT_EQ(ReadSample(text, 667), expected);
}

// The long cases mark the limits. A part of eight characters passes and one of nine fails;
// eighteen single letters with their hyphens make 35 characters and pass, nineteen make 37 and
// fail.
TEST(BookLanguage, LanguageTagsAreLettersDigitsAndHyphens) {
  for (const std::string_view good : {"ru", "uk", "EN", "en-GB", "sr-Latn-RS", "zh-Hant-TW", "de-CH-1996", "x-klingon",
                                      "abcdefgh-12345678", "a-b-c-d-e-f-g-h-i-j-k-l-m-n-o-p-q-r"}) {
    EXPECT_TRUE(IsLanguageTag(good)) << good;
  }
  // Hyphens may only stand singly between parts, the first part may not begin with a digit, and
  // letters means ASCII ones: "ру" here is Cyrillic.
  for (const std::string_view bad : {"", "-", "ru-", "-ru", "ru--RU", "ru_RU", "ru RU", "1ru", "abcdefghi",
                                     "en-123456789", "ru\"", "ру", "a-b-c-d-e-f-g-h-i-j-k-l-m-n-o-p-q-r-s"}) {
    EXPECT_FALSE(IsLanguageTag(bad)) << bad;
  }
}

}  // namespace
}  // namespace folian
