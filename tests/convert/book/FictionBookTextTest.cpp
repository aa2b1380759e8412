#include "FictionBookText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BookText.h"
#include "Exceptions.h"
#include "MemoryReader.h"

namespace folian {
namespace {

// A FictionBook in UTF-8: a title, an epigraph, a part with two chapters (a poem, an
// empty line, inline markup and a note reference in them), a body of notes and an image.
std::string Book(std::string_view declaration = R"(<?xml version="1.0" encoding="utf-8"?>)") {
  return std::string(declaration) + R"(
<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" xmlns:l="http://www.w3.org/1999/xlink">
 <description><title-info>
  <author><first-name>Иван</first-name><last-name>Белкин</last-name></author>
  <author><nickname>И. Б.</nickname></author>
  <book-title>Повести</book-title><lang>rus</lang>
 </title-info></description>
 <body>
  <title><p>Повести</p></title>
  <epigraph><p>Мудрость  —
     не ответ.</p><text-author>Кто-то</text-author></epigraph>
  <section><title><p>Часть первая</p></title>
   <section><title><p>Глава 1</p><p>Выстрел</p></title>
    <p>Мы стояли в <emphasis>местечке</emphasis> ***<a l:href="#n1" type="note">[1]</a>.</p>
    <empty-line/>
    <poem><stanza><v>Буря мглою</v><v>небо кроет,</v></stanza><stanza><v>Вихри</v></stanza></poem>
   </section>
   <section><title><p>Глава 2</p></title><p>Потом.</p></section>
  </section>
 </body>
 <body name="notes"><section id="n1"><title><p>1</p></title><p>Сильвио.</p></section></body>
 <binary id="i.jpg" content-type="image/jpeg">/9j/4AAQSkZJRgABAQ</binary>
</FictionBook>
)";
}

// The text it reads as: each line ended by CR LF, an empty line between sections,
// stanzas and bodies.
const std::string kText =
    "Повести\r\nМудрость — не ответ.\r\nКто-то\r\n\r\nЧасть первая\r\n\r\nГлава 1\r\nВыстрел\r\n"
    "Мы стояли в местечке ***[1].\r\n\r\nБуря мглою\r\nнебо кроет,\r\n\r\nВихри\r\n\r\nГлава 2\r\nПотом.\r\n"
    "\r\n1\r\nСильвио.\r\n";

std::string ReadAll(ByteReader& reader, std::size_t piece = 4096) {
  std::string text, buffer(piece, '\0');
  while (const std::size_t n = reader.Read(buffer.data(), buffer.size())) text.append(buffer, 0, n);
  return text;
}

std::string Utf16(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t c = b;
    std::size_t n = 1;
    if (b >= 0xE0)
      c = b & 0x0F, n = 3;
    else if (b >= 0xC0)
      c = b & 0x1F, n = 2;
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
    i += n;
  }
  return out;
}

// The book in Windows-1251, as its declaration says: "—" is 0x97, the Cyrillic letters
// 0xC0-0xFF, Ё 0xA8.
std::string Windows1251(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += utf8[i++];
      continue;
    }
    const char32_t c = b >= 0xE0 ? ((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F)
                                 : ((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
    i += b >= 0xE0 ? 3 : 2;
    out += c == 0x2014 ? '\x97' : c == 0x0401 ? '\xA8' : static_cast<char>(c - 0x0410 + 0xC0);
  }
  return out;
}

TEST(FictionBookText, ReadsItsTextFactsAndHeadingsInEachDeclaredEncoding) {
  const struct {
    const char* what;
    std::string bytes;
  } books[] = {
      {"UTF-8", Book()},
      {"UTF-16", Utf16(Book(R"(<?xml version="1.0" encoding="utf-16"?>)"))},
      {"windows-1251", Windows1251(Book(R"(<?xml version="1.0" encoding="windows-1251"?>)"))},
  };
  for (const auto& book : books) {
    MemoryReader document(book.bytes);
    FictionBookText text(document, "book.fb2");
    EXPECT_EQ(ReadAll(text), kText) << book.what;
    ASSERT_TRUE(text.ReadThrough());
    EXPECT_EQ(text.Facts().title, "Повести") << book.what;
    EXPECT_EQ(text.Facts().authors, (std::vector<std::string>{"Иван Белкин", "И. Б."})) << book.what;
    EXPECT_EQ(text.Facts().language, "rus") << book.what;
    // Each section's title, at its depth, where its lines stand; a body's are text.
    const std::vector<Heading>& headings = text.Headings();
    ASSERT_EQ(headings.size(), 3u) << book.what;
    const struct {
      const char* title;
      int level;
      const char* lines;
    } expected[] = {
        {"Часть первая", 1, "Часть первая"}, {"Глава 1 Выстрел", 2, "Глава 1\r\nВыстрел"}, {"Глава 2", 2, "Глава 2"}};
    for (std::size_t i = 0; i < headings.size(); ++i) {
      EXPECT_EQ(headings[i].title, expected[i].title);
      EXPECT_EQ(headings[i].level, expected[i].level) << headings[i].title;
      EXPECT_EQ(kText.substr(headings[i].offset, headings[i].size), expected[i].lines) << headings[i].title;
    }
  }
}

// The document's bytes, counting the reads of them.
class CountingReader final : public ByteReader {
 public:
  explicit CountingReader(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Read(char* buffer, std::size_t max) override {
    ++reads;
    return bytes_.Read(buffer, max);
  }
  void Rewind() override { bytes_.Rewind(); }
  int reads = 0;

 private:
  MemoryReader bytes_;
};

TEST(FictionBookText, ReadsAlikeInAnyPiecesAndAgainAfterARewind) {
  const std::string book = Book();
  CountingReader document(book);
  FictionBookText text(document, "book.fb2");
  EXPECT_EQ(ReadAll(text, 7), kText);
  text.Rewind();
  const int parsed = document.reads;
  EXPECT_EQ(ReadAll(text, 1), kText);
  EXPECT_EQ(document.reads, parsed) << "a pass after the first reads the text the first kept";
  EXPECT_EQ(text.Headings().size(), 3u) << "a second pass keeps the first one's headings, once";
  EXPECT_EQ(text.Facts().title, "Повести");
}

TEST(FictionBookText, MalformedDocumentsAndBoundsFailByTheirLineAndColumn) {
  // Each refused with the parser's own words, where it stands: no entity grows beyond
  // bounds and no file outside the book is read.
  const std::string head = R"(<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"><body><section>)";
  std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE FictionBook [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">)";
  for (char c = 'b'; c <= 'k'; ++c) {
    const std::string before(1, static_cast<char>(c - 1));
    laughs += "<!ENTITY " + std::string(1, c) + " \"";
    for (int i = 0; i < 10; ++i) laughs += "&" + before + ";";
    laughs += "\">";
  }
  laughs += "]>" + head + "<p>&k;</p></section></body></FictionBook>";
  // Columns count from 1, where the parser stands: within the end tag, after the "&",
  // past the end.
  const auto at = [&](std::size_t column) { return "book.fb2: line 1, column " + std::to_string(column) + ": "; };
  const struct {
    std::string bytes;
    std::string error;
  } cases[] = {
      {head + "<p>text</section></body></FictionBook>", at(head.size() + 10) + "mismatched tag"},
      {head + "<p>a & b</p>", at(head.size() + 7) + "not well-formed (invalid token)"},
      {head + "<p>text</p>", at(head.size() + 12) + "no element found"},
      {R"(<?xml version="1.0" encoding="x-unheard-of"?><FictionBook/>)",
       "book.fb2: line 1, column 31: unknown encoding"},
      {laughs, "book.fb2: line 1, column "},
  };
  for (const auto& c : cases) {
    MemoryReader document(c.bytes);
    FictionBookText text(document, "book.fb2");
    try {
      ReadAll(text);
      ADD_FAILURE() << "read: " << c.error;
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().starts_with(c.error)) << e.Message();
    }
  }
  // An external entity is never loaded: its reference gives nothing.
  const std::string withExternal =
      R"(<?xml version="1.0"?><!DOCTYPE FictionBook [<!ENTITY x SYSTEM "/etc/hostname">]>)" + head +
      "<p>[&x;]</p></section></body></FictionBook>";
  MemoryReader external(withExternal);
  FictionBookText text(external, "book.fb2");
  EXPECT_EQ(ReadAll(text), "[]\r\n");
}

TEST(FictionBookText, HundredThousandNestedSectionsAndALongParagraphStream) {
  std::string deep = R"(<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"><body>)";
  constexpr int kDepth = 100000;
  for (int i = 0; i < kDepth; ++i) deep += "<section><title><p>T</p></title>";
  deep += "<p>" + std::string(3 << 20, 'x') + "</p>";
  for (int i = 0; i < kDepth; ++i) deep += "</section>";
  deep += "</body></FictionBook>";
  MemoryReader document(deep);
  FictionBookText text(document, "deep.fb2");
  // Handed on in pieces as it is parsed: a read never waits for the whole paragraph.
  std::string piece(1 << 16, '\0');
  std::size_t total = 0, reads = 0;
  while (const std::size_t n = text.Read(piece.data(), piece.size())) total += n, ++reads;
  // An empty line before each section but the first, its title, and the paragraph.
  EXPECT_EQ(total, kDepth * std::string("\r\nT\r\n").size() - 2 + (3 << 20) + 2);
  EXPECT_GT(reads, 40u);
  ASSERT_EQ(text.Headings().size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(text.Headings().front().level, 1);
  EXPECT_EQ(text.Headings().back().level, 2);
}

TEST(FictionBookText, EachRunOfBlanksBetweenWordsOfAnyLengthIsOneSpace) {
  // Words of 1 to 40 bytes: of Cyrillic letters, of an entity again and again, of ASCII.
  const std::string_view blanks[] = {" ", "\t", "\n", "  \r\n\t ", "\r"};
  std::string paragraph = " \n", expected;
  for (std::size_t n = 1; n <= 40; ++n) {
    std::string word, shown;
    while (word.size() < n) {
      word += n % 3 == 0 ? "ж" : n % 3 == 1 ? "&amp;" : "w";
      shown += n % 3 == 0 ? "ж" : n % 3 == 1 ? "&" : "w";
    }
    paragraph += word + std::string(blanks[n % 5]);
    expected += (n > 1 ? " " : "") + shown;
  }
  const std::string book = R"(<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"><body><p>)" + paragraph +
                           "</p></body></FictionBook>";
  MemoryReader document(book);
  FictionBookText text(document, "blanks.fb2");
  EXPECT_EQ(ReadAll(text), expected + "\r\n");
}

TEST(FictionBookText, TellsAFictionBookByItsRootAndNamespace) {
  const struct {
    std::string bytes;
    bool fictionBook;
  } cases[] = {
      {Book(), true},
      {Utf16(Book(R"(<?xml version="1.0" encoding="utf-16"?>)")), true},
      {Windows1251(Book(R"(<?xml version="1.0" encoding="windows-1251"?>)")), true},
      {"\xEF\xBB\xBF<fb:FictionBook xmlns:fb=\"http://www.gribuser.ru/xml/fictionbook/2.0\"/>", true},
      {"<FictionBook xmlns=\"http://example.org/other\"/>", false},
      {"<html><body>FictionBook</body></html>", false},
      {"Глава 1. <FictionBook> в тексте книги", false},
      {"", false},
  };
  for (const auto& c : cases) {
    MemoryReader document(c.bytes);
    EXPECT_EQ(IsFictionBook(document), c.fictionBook) << c.bytes.substr(0, 60);
    std::string first(1, '\0');
    EXPECT_EQ(document.Read(first.data(), 1), c.bytes.empty() ? 0u : 1u) << "rewound";
    if (!c.bytes.empty()) {
      EXPECT_EQ(first[0], c.bytes[0]);
    }
  }
}

}  // namespace
}  // namespace folian
