#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BookText.h"
#include "ConversionRun.h"
#include "Encodings.h"
#include "MemoryReader.h"
#include "PageText.h"
#include "RecordingHost.h"
#include "Unicode.h"
#include "WmlPage.h"
#include "SampleTexts.h"
#include "TestFiles.h"

namespace folian {
namespace {

using namespace std::string_literals;

TEST(Encodings, TheSameTextInEachEncodingComesToTheSameWindows1251) {
  EXPECT_EQ(Decode(Encoding::Windows1251, kWinText), kWinText);
  EXPECT_EQ(Decode(Encoding::CP866, kDOSText), kWinText);
  EXPECT_EQ(Decode(Encoding::KOI8R, kKOIText), kWinText);
  EXPECT_EQ(Decode(Encoding::KOI8U, kKOIText), kWinText);
  EXPECT_EQ(Decode(Encoding::ISO88595, kISOText), kWinText);
  EXPECT_EQ(Decode(Encoding::MacCyrillic, kMacText), kWinText);
  EXPECT_EQ(Decode(Encoding::UTF8, kUTF8Text), kWinText);
  EXPECT_EQ(Decode(Encoding::UTF8, "\xEF\xBB\xBF" + kUTF8Text), kWinText) << "the byte order mark is dropped";
  for (std::size_t piece = 1; piece <= 4; ++piece)
    EXPECT_EQ(Decode(Encoding::UTF8, "\xEF\xBB\xBF" + kUTF8Text, piece), kWinText) << "pieces of " << piece;
}

using test::RecordingHost;
// What a host writes down here: what the window would show, the progress and the end.
constexpr unsigned kShown = RecordingHost::kProgress | RecordingHost::kEnded;

// The encoding is captured by value because the function outlives this call; it ignores the
// reader, so the book's bytes have no say in the choice.
ConversionOptions From(Encoding encoding, std::size_t pageLength = PageLength) {
  ConversionOptions options;
  options.pageLength = pageLength;
  options.encoding = [encoding](ByteReader&) { return encoding; };
  return options;
}

TEST(Encodings, EachEncodingGivesTheWindowsPagesOfTheSameText) {
  test::TempDir dir;
  test::WriteBytes(dir / "win.txt", kWinText);
  RecordingHost window(dir / "win.txt", dir / "window", kShown);
  ASSERT_EQ(RunConversion(window), 1);
  const std::string page = test::ReadBytes(dir / "window/text0.wml");
  // The page holds the text in KOI8-R, as an independent converter gives it.
  std::string koi = kKOIText;
  koi.replace(koi.find('\n'), 1, "\r\n");
  EXPECT_NE(page.find("<p>" + koi + "<br/>"), std::string::npos) << page;

  const struct {
    Encoding encoding;
    std::string bytes;
  } books[] = {{Encoding::Windows1251, kWinText}, {Encoding::CP866, kDOSText},
               {Encoding::KOI8R, kKOIText},       {Encoding::KOI8U, kKOIText},
               {Encoding::ISO88595, kISOText},    {Encoding::MacCyrillic, kMacText},
               {Encoding::UTF8, kUTF8Text},       {Encoding::UTF8, "\xEF\xBB\xBF" + kUTF8Text}};
  int n = 0;
  for (const auto& book : books) {
    const std::string name = "book" + std::to_string(++n);
    test::WriteBytes(dir / (name + ".txt"), book.bytes);
    RecordingHost host(dir / (name + ".txt"), dir / name, kShown);
    ASSERT_EQ(RunConversion(host, From(book.encoding)), 1);
    EXPECT_EQ(test::ReadBytes(dir / (name + "/text0.wml")), page) << EncodingName(book.encoding);
  }
}

TEST(Encodings, AUTF16BookGivesThePagesOfTheSameBookInUTF8) {
  test::TempDir dir;
  const TwoWayText text = MakeTwoWayText(20000);
  test::WriteBytes(dir / "utf8.txt", text.utf8);
  test::WriteBytes(dir / "utf16.txt", Utf16(u"\uFEFF" + text.utf16));
  RecordingHost utf8(dir / "utf8.txt", dir / "utf8", kShown), utf16(dir / "utf16.txt", dir / "utf16", kShown);
  const int pages = RunConversion(utf8, From(Encoding::UTF8, 1000));
  ASSERT_GT(pages, 10);
  ASSERT_EQ(RunConversion(utf16, From(Encoding::UTF16, 1000)), pages);
  for (int i = 0; i < pages; ++i) {
    const std::string page = "/text" + std::to_string(i) + ".wml";
    ASSERT_EQ(test::ReadBytes(dir / ("utf16" + page)), test::ReadBytes(dir / ("utf8" + page))) << page;
  }

  // A fault well past the first page stops the run before anything is shown or written.
  test::WriteBytes(dir / "bad.txt", Utf16(u"\uFEFF" + std::u16string(3 * PageLength, u'a') + u"\xDC00"));
  RecordingHost bad(dir / "bad.txt", dir / "bad", kShown);
  try {
    RunConversion(bad, From(Encoding::UTF16));
    ADD_FAILURE() << "no failure";
  } catch (const EMalformedUTF16& e) {
    EXPECT_EQ(e.Offset(), 2 + 6 * PageLength);
  }
  EXPECT_EQ(bad.calls, std::vector<std::string>{"Ended"}) << "nothing shown";
  EXPECT_FALSE(test::Exists(dir / "bad"));
}

TEST(Encodings, MalformedUTF8StopsTheRunBeforeAnythingIsShownOrWritten) {
  test::TempDir dir;
  // Well past the first page, so that a run that wrote as it read would have written.
  test::WriteBytes(dir / "book.txt", std::string(3 * PageLength, 'a') + "\xD0\x96\xE2\x28\xA1");
  RecordingHost host(dir / "book.txt", dir / "out", kShown);
  try {
    RunConversion(host, From(Encoding::UTF8));
    ADD_FAILURE() << "no failure";
  } catch (const EMalformedUTF8& e) {
    EXPECT_EQ(e.Message(), "Malformed UTF-8 at byte offset " + std::to_string(3 * PageLength + 2));
  }
  EXPECT_EQ(host.calls, std::vector<std::string>{"Ended"}) << "nothing shown";
  EXPECT_FALSE(test::Exists(dir / "out"));
}

TEST(Encodings, PageLengthCutsTheJoinedText) {
  test::TempDir dir;
  // 190 characters and CR LF: 192 of joined text.
  test::WriteBytes(dir / "book.txt", std::string(190, 'z') + "\n");
  const struct {
    std::size_t length;
    std::vector<std::size_t> pageTexts;
  } cases[] = {
      {64, {64, 64, 64}}, {65, {65, 65, 62}}, {191, {191, 1}}, {192, {192}}, {1 << 20, {192}},
  };
  for (const auto& c : cases) {
    const std::string out = dir / ("out" + std::to_string(c.length));
    RecordingHost host(dir / "book.txt", out, kShown);
    ASSERT_EQ(RunConversion(host, From(Encoding::Windows1251, c.length)), static_cast<int>(c.pageTexts.size()));
    ASSERT_EQ(test::List(out).size(), c.pageTexts.size());
    std::string joined;
    for (std::size_t i = 0; i < c.pageTexts.size(); ++i) {
      const std::string page = test::ReadBytes(out + "/text" + std::to_string(i) + ".wml");
      const std::size_t from = page.find("<p>") + 3, to = page.find("<br/>\r\n<a href");
      EXPECT_EQ(to - from, c.pageTexts[i]) << "length " << c.length << ", page " << i;
      joined += page.substr(from, to - from);
    }
    EXPECT_EQ(joined, std::string(190, 'z') + "\r\n");
  }
  RecordingHost host(dir / "book.txt", dir / "none", kShown);
  EXPECT_THROW(RunConversion(host, From(Encoding::Windows1251, 0)), Exception);
}

// The only page of a book whose text on it (in KOI8-R, escaped) is `text`.
std::string OnlyWmlPage(std::string_view text) {
  return "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\r\n"
         "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\"\r\n"
         "\t\t\t\"http://www.wapforum.org/DTD/wml_1.1.xml\">\r\n"
         "<wml>\r\n"
         "<card id=\"p0\" title=\"\">\r\n"
         "<do type=\"prev\" label=\"Back\"><prev/></do>\r\n"
         "<p>" +
         std::string(text) +
         "<br/>\r\n"
         "<a href=\"text1.wml\">Next<br/>\r\n"
         "</a><br/>\r\n"
         "</p>\r\n"
         "</card></wml>\r\n";
}

TEST(Encodings, BoxDrawingAndKOI8RsSignsKeepTheirKOI8RBytesOnWmlPages) {
  const struct {
    const char* what;
    Encoding encoding;
    std::string book, text;  // the text as the page holds it
  } books[] = {
      // ┌──┬───┐ │Да│Нет│ └──┴───┘, then ░▒▓ © &: in KOI8-R all but & as they are (©, which
      // Windows-1251 has, as the window's tables take it: to Windows-1251's № and back).
      {"KOI8-R", Encoding::KOI8R,
       "\x82\x80\x80\x88\x80\x80\x80\x83\n\x81\xE4\xC1\x81\xEE\xC5\xD4\x81\n\x84\x80\x80\x89\x80\x80\x80\x85\n\x90\x91"
       "\x92 \xBF &",
       "\x82\x80\x80\x88\x80\x80\x80\x83\r\n\x81\xE4\xC1\x81\xEE\xC5\xD4\x81\r\n\x84\x80\x80\x89\x80\x80\x80\x85\r\n"
       "\x90\x91\x92 "
       "\xBF &amp;\r\n"},
      // ╔══╦═══╗ ║Да║Нет║ ╚══╩═══╝, then ░▒▓█ √ ■ ∙ and ° (which Windows-1251 has).
      {"CP866", Encoding::CP866,
       "\xC9\xCD\xCD\xCB\xCD\xCD\xCD\xBB\r\n\xBA\x84\xA0\xBA\x8D\xA5\xE2\xBA\r\n\xC8\xCD\xCD\xCA\xCD\xCD\xCD\xBC\r\n"
       "\xB0\xB1\xB2\xDB "
       "\xFB \xFE \xF9 \xF8",
       "\xA5\xA0\xA0\xB8\xA0\xA0\xA0\xA8\r\n\xA1\xE4\xC1\xA1\xEE\xC5\xD4\xA1\r\n\xAB\xA0\xA0\xBB\xA0\xA0\xA0\xAE\r\n"
       "\x90\x91\x92\x8D "
       "\x96 \x94 \x95 \x9C\r\n"},
      // ┌─┐ ▒≤÷² in KOI8-R's bytes; € and 中 and 😀, which neither code page has, as "?";
      // — and «Ё» as from Windows-1251 (WinToKOI's "-", "<" and ">", escaped).
      {"UTF-8", Encoding::UTF8, "┌─┐ ▒≤÷² € 中 😀 — «Ё»\r\n", "\x82\x80\x83 \x91\x98\x9F\x9D ? ? ? - &lt;\xB3&gt;\r\n"},
  };
  test::TempDir dir;
  for (const auto& b : books) {
    test::WriteBytes(dir / "book.txt", b.book);
    const std::string out = dir / b.what;
    RecordingHost host(dir / "book.txt", out, kShown);
    ASSERT_EQ(RunConversion(host, From(b.encoding)), 1) << b.what;
    EXPECT_EQ(test::ReadBytes(out + "/text0.wml"), OnlyWmlPage(b.text)) << b.what;
  }
}

// What a character becomes on a WML page by the rule, given the Windows-1251 byte that
// the book's reader into Windows-1251 makes of it.
std::string OnWmlPage(char32_t c, char windows1251) {
  const int koi8 = ByteOf(kKOI8RUpper, c);
  if (ByteOf(kWindows1251Upper, c) >= 0) return WinToKOI(std::string(1, windows1251));
  return koi8 >= 0 ? std::string(1, static_cast<char>(koi8)) : "?";
}

// Every character of every code page, and in UTF-8 and UTF-16 each of those and some
// that none has, on a WML page: one that Windows-1251 has as a Windows-1251 book of it
// gives it (of the Windows-1251 byte that the book's reader into Windows-1251 makes, by
// the window's code tables where they have the code page), one that KOI8-R alone has as
// its KOI8-R byte, any other as "?".
TEST(Encodings, EveryCharacterComesToTheWmlPageByTheRule) {
  std::u32string characters = U"中😀\u0100\u2502\u2593";
  for (const Encoding encoding : AllEncodings()) {
    const UpperHalfTable* table = encoding.Row().upper;
    if (!table) continue;
    std::string book;
    for (int b = 0x80; b <= 0xFF; ++b) book += static_cast<char>(b);
    const std::string windows1251 = Decode(encoding, book);
    std::string expected;
    for (std::size_t i = 0; i < book.size(); ++i) {
      characters += (*table)[i];
      expected += OnWmlPage((*table)[i], windows1251[i]);
    }
    MemoryReader source(book);
    const WmlText wml = MakeWmlText(encoding, source);
    EXPECT_EQ(wml.reader, nullptr) << EncodingName(encoding) << ": the book's own bytes";
    std::string page, want;
    BuildPage(book, 0, page, wml.toKoi8);
    BuildPage(expected, 0, want, nullptr);
    EXPECT_EQ(page, want) << EncodingName(encoding);
  }
  std::string utf8;
  std::u16string utf16 = u"\uFEFF";
  for (const char32_t c : characters) {
    AppendUtf8(utf8, c);
    if (c < 0x10000)
      utf16 += static_cast<char16_t>(c);
    else
      utf16 += {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
  }
  const std::string windows1251 = Decode(Encoding::UTF8, utf8);
  ASSERT_EQ(windows1251.size(), characters.size());
  std::string expected;
  for (std::size_t i = 0; i < characters.size(); ++i) expected += OnWmlPage(characters[i], windows1251[i]);
  for (const auto& [encoding, bytes] : {std::pair{Encoding::UTF8, utf8}, std::pair{Encoding::UTF16, Utf16(utf16)}}) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      MemoryReader memory(bytes);
      PieceReader source(memory, piece);
      const WmlText wml = MakeWmlText(encoding, source);
      ASSERT_NE(wml.reader, nullptr) << EncodingName(encoding);
      EXPECT_EQ(wml.toKoi8, nullptr) << EncodingName(encoding) << ": read into KOI8-R";
      EXPECT_EQ(ReadAll(*wml.reader), expected) << EncodingName(encoding) << " in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace folian
