/*
 * Feeds FictionBook documents from memory through the parser and compares the plain text, facts,
 * headings, images and marks it gives. The text is read to its end first; what the parser gathered
 * on the way is asked for after that. Marks are a second stream beside the text: they are rewound,
 * read as bytes and matched against offsets in the text, and link targets are looked up by id.
 * Other tests give malformed, very deep and very large documents, and one asks whether a document
 * is a FictionBook at all.
 */
#include "FictionBookText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BookText.h"
#include "Exceptions.h"
#include "Marks.h"
#include "MemoryReader.h"

namespace folian {
namespace {

// A FictionBook in UTF-8: a title, an epigraph, a part with two chapters (a poem, an
// empty line, inline markup and a note reference in them), a body of notes and an image.
std::string Book(std::string_view declaration = R"(<?xml version="1.0" encoding="utf-8"?>)") {
  // The declaration has to be the very first thing in the document, so the line end that opens the
  // raw string comes after it.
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

// Reads until a read gives nothing and appends just the bytes it was given. The size of `piece`
// sets where the text is cut, which must make no difference to the result; it has to be at least
// 1.
std::string ReadAll(ByteReader& reader, std::size_t piece = 4096) {
  std::string text, buffer(piece, '\0');
  while (const std::size_t n = reader.Read(buffer.data(), buffer.size())) text.append(buffer, 0, n);
  return text;
}

// Writes the low byte first, as the mark FF FE at the start announces. It handles UTF-8 characters
// of up to three bytes, which fit into one unit of UTF-16, so no pairs are needed. "М" is D0 9C:
// 0x10 shifted by six bits plus 0x1C gives 0x41C, written as 1C 04.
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
    // The masks drop the sign that a `char` above 0x7F may have, so only the six bits of each
    // following byte are used.
    const char32_t c = b >= 0xE0 ? ((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F)
                                 : ((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
    i += b >= 0xE0 ? 3 : 2;
    // "А" is U+0410 and becomes 0xC0, "я" is U+044F and becomes 0xFF. Apart from ASCII only these
    // letters, "Ё" and the long dash are covered; a sample with another character would get a
    // wrong byte.
    out += c == 0x2014 ? '\x97' : c == 0x0401 ? '\xA8' : static_cast<char>(c - 0x0410 + 0xC0);
  }
  return out;
}

TEST(FictionBookText, ReadsItsTextFactsAndHeadingsInEachDeclaredEncoding) {
  // One book in three encodings, each named in its own declaration. They have to give the same
  // UTF-8 text, so the offsets of the headings are the same as well.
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
    // A first and a last name are joined by a space; an author without them goes by the nickname.
    EXPECT_EQ(text.Facts().authors, (std::vector<std::string>{"Иван Белкин", "И. Б."})) << book.what;
    EXPECT_EQ(text.Facts().language, "rus") << book.what;
    // Each section's title, at its depth, where its lines stand; a body's are text.
    const std::vector<Heading>& headings = text.Headings();
    // The document has five titles. The one of the body and the one of the note are not among the
    // headings.
    ASSERT_EQ(headings.size(), 3u) << book.what;
    // A title of two paragraphs is joined by a space in the heading, while in the text it keeps
    // its two lines. That is why the title and the place in the text are checked apart.
    const struct {
      const char* title;
      int level;
      const char* lines;
    } expected[] = {
        {"Часть первая", 1, "Часть первая"}, {"Глава 1 Выстрел", 2, "Глава 1\r\nВыстрел"}, {"Глава 2", 2, "Глава 2"}};
    for (std::size_t i = 0; i < headings.size(); ++i) {
      EXPECT_EQ(headings[i].title, expected[i].title);
      EXPECT_EQ(headings[i].level, expected[i].level) << headings[i].title;
      // Offset and size count bytes of the text that was read, not of the document, and leave out
      // the line end after the title.
      EXPECT_EQ(kText.substr(headings[i].offset, headings[i].size), expected[i].lines) << headings[i].title;
    }
  }
}

TEST(FictionBookText, KeepsTheDescriptionsAnnotationGenresSeriesTranslatorsAndId) {
  // Wraps the given fields in a minimal document: the first part goes inside title-info, the
  // second stands after it in the description.
  const auto book = [](std::string_view titleInfo, std::string_view rest = {}) {
    return std::string(R"(<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"><description><title-info>)") +
           std::string(titleInfo) + "</title-info>" + std::string(rest) +
           "</description><body><section><p>Текст.</p></section></body></FictionBook>";
  };
  // With this paragraph the annotation is 3090 + 1 + 1000 bytes before the two-byte letters. Two
  // of them make 4095, a third would make 4097 and is left out.
  const std::string longParagraph(3090, 'x');
  // The first case holds fields of the same names elsewhere in the description, and these must not
  // mix in: the genre and translator of the original, the author of the file and the publisher's
  // series. Of two series the first one with a name counts. "3a" is no number and is dropped,
  // while the name beside it stays.
  const struct {
    const char* what;
    std::string bytes;
    std::string annotation;
    std::vector<std::string> genres, translators;
    std::string series, number, id;
  } cases[] = {
      {"every field",
       book(R"(<genre>prose_classic</genre><genre match="80"> adventure </genre>
               <author><first-name>Иван</first-name><last-name>Белкин</last-name></author>
               <annotation><p>Повесть  о <emphasis>зимней</emphasis>
                 дороге &amp; <a>ошибке</a>.</p><empty-line/><p>Вторая.</p></annotation>
               <translator><first-name>Пётр</first-name><last-name>Переводчиков</last-name></translator>
               <translator><nickname>tr</nickname></translator>
               <sequence name=" Повести  Белкина " number=" 3 "/><sequence name="Другая" number="1"/>)",
            R"(<src-title-info><genre>other</genre><translator><nickname>no</nickname></translator></src-title-info>
               <document-info><author><nickname>maker</nickname></author><id> 0F8FAD5B-D9CB-469F-A165-70867728950E </id>
               </document-info><publish-info><sequence name="Издательская"/></publish-info>)"),
       "Повесть о зимней дороге & ошибке.\nВторая.",
       {"prose_classic", "adventure"},
       {"Пётр Переводчиков", "tr"},
       "Повести Белкина",
       "3",
       "0F8FAD5B-D9CB-469F-A165-70867728950E"},
      {"none of them", book("<book-title>Т</book-title>"), "", {}, {}, "", "", ""},
      {"a number that is no number, and a sequence without a name",
       book(R"(<sequence number="2"/><sequence name="Цикл" number="3a"/>)"),
       "",
       {},
       {},
       "Цикл",
       "",
       ""},
      // The annotation stops at its bound, between characters: the paragraph that passes
      // it is cut, and none after it is kept.
      {"an annotation beyond its bound",
       book("<annotation><p>" + longParagraph + "</p><p>" + std::string(1000, 'y') + "яяя</p><p>z</p></annotation>"),
       longParagraph + "\n" + std::string(1000, 'y') + "яя",
       {},
       {},
       "",
       "",
       ""},
  };
  for (const auto& c : cases) {
    MemoryReader document(c.bytes);
    FictionBookText text(document, "book.fb2");
    // The description gives facts but no text, so the single paragraph is what can be read.
    EXPECT_EQ(ReadAll(text), "Текст.\r\n") << c.what;
    const FictionBookFacts& facts = text.Facts();
    EXPECT_EQ(facts.annotation, c.annotation) << c.what;
    EXPECT_EQ(facts.genres, c.genres) << c.what;
    EXPECT_EQ(facts.translators, c.translators) << c.what;
    EXPECT_EQ(facts.series, c.series) << c.what;
    EXPECT_EQ(facts.seriesNumber, c.number) << c.what;
    EXPECT_EQ(facts.id, c.id) << c.what;
  }
  // The lists hold kMostNames names at most, and a field kMostFieldBytes, cut between
  // characters, whatever the book.
  std::string many, title = "x";
  // Five names more than the list may hold, so that the bound is passed and not just met.
  for (std::size_t i = 0; i < kMostNames + 5; ++i) many += "<genre>g" + std::to_string(i) + "</genre>";
  while (title.size() < kMostFieldBytes + 100) title += "т";
  const std::string large = book(many + "<book-title>" + title + "</book-title>");
  MemoryReader document(large);
  FictionBookText text(document, "book.fb2");
  ReadAll(text);
  EXPECT_EQ(text.Facts().genres.size(), kMostNames);
  // The one-byte "x" in front puts the two-byte letters at odd places. The bound therefore falls
  // inside a letter, and the cut goes back by one byte.
  EXPECT_EQ(text.Facts().title, title.substr(0, kMostFieldBytes - 1));
}

// The document's bytes, counting the reads of them.
class CountingReader final : public ByteReader {
 public:
  explicit CountingReader(std::string_view bytes) : bytes_(bytes) {}
  // The read that finds the end counts as well, so even one look at the document in a later pass
  // would change the number.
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
  // Pieces of seven bytes cut through two-byte letters and between CR and LF. The next pass goes
  // down to single bytes.
  EXPECT_EQ(ReadAll(text, 7), kText);
  text.Rewind();
  // Taken after the rewind, so the comparison covers the second pass alone.
  const int parsed = document.reads;
  EXPECT_EQ(ReadAll(text, 1), kText);
  EXPECT_EQ(document.reads, parsed) << "a pass after the first reads the text the first kept";
  EXPECT_EQ(text.Headings().size(), 3u) << "a second pass keeps the first one's headings, once";
  EXPECT_EQ(text.Facts().title, "Повести");
}

TEST(FictionBookText, KeepsTheImagesAndTheCoverWhereAskedAndTheTextStaysAsItIs) {
  std::ifstream file(FOLIAN_TEST_BOOKS "/fb2/cover-and-image.fb2", std::ios::binary);
  // The braces keep this from being read as the declaration of a function. The file is opened in
  // binary so that its line ends stay as they are.
  const std::string book{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  for (const bool keep : {false, true}) {
    MemoryReader document(book);
    // Images are kept only when asked for. The text and the id of the cover are the same either
    // way.
    FictionBookText text(document, "book.fb2", {.images = keep});
    EXPECT_EQ(ReadAll(text, 5), "Глава 1\r\nПеред картинкой.\r\nПосле картинки.\r\n");
    EXPECT_EQ(text.Facts().cover, "cover.png");
    // The caller now owns the images. The pointer is null where they were not asked for, so that
    // case ends here.
    const std::unique_ptr<BookImages> images = text.TakeImages();
    ASSERT_EQ(images != nullptr, keep);
    if (!keep) continue;
    ASSERT_EQ(images->Images().size(), 2u);
    EXPECT_EQ(images->FileOf("cover.png"), "img1.png") << "told by its bytes, whatever its content-type says";
    EXPECT_EQ(images->FileOf("pic.gif"), "img2.gif");
    ASSERT_EQ(images->LeftOut().size(), 1u);
    EXPECT_EQ(images->LeftOut()[0].id, "scheme.svg");
    std::string gif;
    images->Copy(1, [&](std::string_view bytes) { gif += bytes; });
    // The size, the start and the closing ";" of a GIF together show that the image came through
    // whole.
    EXPECT_EQ(gif.size(), 43u);
    EXPECT_TRUE(gif.starts_with("GIF89a") && gif.ends_with(";"));
  }
}

// Each mark the text of `book` has, as (kind, target, the text from its start to its end,
// or a point's own text), in the order they open; and the book's text, which must be the same as without marks.
struct Spanned {
  MarkKind kind;
  std::string target, text;
  // Lets whole lists be compared at once; PrintTo is what the test library calls to show an entry
  // that differs.
  bool operator==(const Spanned&) const = default;
  friend void PrintTo(const Spanned& s, std::ostream* out) {
    *out << static_cast<int>(s.kind) << " '" << s.target << "' '" << s.text << "'";
  }
};
std::vector<Spanned> MarksOf(const std::string& book, LinkTargets* targets = nullptr) {
  // The same book is read by two parsers, one without marks and one with them, to show that marks
  // leave the text unchanged.
  MemoryReader plain(book), document(book);
  FictionBookText without(plain, "book.fb2"), text(document, "book.fb2", {.marks = true});
  // The text is read to its end before the marks are asked for, and it stays here because the
  // marks hold offsets into it.
  const std::string joined = ReadAll(text);
  EXPECT_EQ(joined, ReadAll(without));
  EXPECT_TRUE(text.RewindMarks());
  std::string bytes, piece(5, '\0');  // in small pieces, as records are cut
  while (const std::size_t n = text.ReadMarks(piece.data(), piece.size())) bytes.append(piece, 0, n);
  std::vector<Spanned> spans;
  std::vector<std::pair<std::size_t, std::uint64_t>> open;  // of spans, where each began
  Mark mark;
  std::uint64_t last = 0;
  // ReadMark gives the size of the record it read, which is the step to the next one, and 0 when
  // none is left.
  for (std::size_t at = 0; const std::size_t size = ReadMark(std::string_view(bytes).substr(at), mark); at += size) {
    EXPECT_GE(mark.offset, last) << "marks come in the order of the text";
    last = mark.offset;
    // Marks nest, so an end belongs to the last one opened and must be of its kind. `open` holds
    // indexes into `spans`, not pointers, since `spans` may move its entries as it grows.
    if (mark.end) {
      EXPECT_FALSE(open.empty());
      // Without this the next line would take the last entry of an empty list.
      if (open.empty()) break;
      EXPECT_EQ(spans[open.back().first].kind, mark.kind);
      spans[open.back().first].text = joined.substr(open.back().second, mark.offset - open.back().second);
      open.pop_back();
    } else {
      // The size of `spans` is the index the new entry gets in the next line, so the order of the
      // two matters. A point mark has no end and is never opened; it brings its own text.
      if (!IsPointMark(mark.kind)) open.emplace_back(spans.size(), mark.offset);
      spans.push_back({mark.kind, mark.target, IsPointMark(mark.kind) ? mark.text : std::string()});
    }
  }
  EXPECT_TRUE(open.empty());
  // Moved out, as the parser that holds the targets ends with this function.
  if (targets) *targets = std::move(text.Targets());
  return spans;
}

TEST(FictionBookText, MarksItsStructureBesideItsTextAndTheTargetsOfItsLinks) {
  // The raw string needs a longer delimiter because the script address in the book contains a
  // bracket followed by a quote, which would end a plain one.
  const std::string book = R"fb(<?xml version="1.0" encoding="utf-8"?>
<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" xmlns:x="http://www.w3.org/1999/xlink">
 <body><section id="s"><title><p>Глава</p></title>
  <epigraph><p>Эпи</p><text-author>Автор</text-author></epigraph>
  <p>Он <emphasis>быстро</emphasis> и <strong> жирно </strong>.<a x:href="#n1" type="note">[1]</a>
   <a x:href="javascript:x()">js</a> <a x:href="HTTP://e.ru">web</a> <a x:href="#s">назад</a>
   <a x:href="#nowhere">никуда</a><emphasis> </emphasis></p>
  <poem><stanza><v>Раз</v><v>Два</v></stanza><date>1825</date></poem>
  <table><tr><th>A</th><td>B <sup>2</sup></td></tr></table>
  <cite id="c"><p>Ц</p></cite><p><a x:href="#c">выше</a></p>
 </section></body>
 <body name="notes"><section id="n1"><p>Прим</p></section></body>
</FictionBook>
)fb";
  LinkTargets targets;
  // Blanks at the edges of the bold words stay outside the mark, and an emphasis of nothing but a
  // space gets none. The script address gives no mark, though its words stay in the text; the
  // other address keeps its capitals. A section or cite with an id gets an anchor, while a note
  // carries its id itself.
  const std::vector<Spanned> expected = {
      {MarkKind::Anchor, "s", ""},
      {MarkKind::Epigraph, "", "Эпи\r\nАвтор\r\n"},
      {MarkKind::TextAuthor, "", "Автор"},
      {MarkKind::Emphasis, "", "быстро"},
      {MarkKind::Strong, "", "жирно"},
      {MarkKind::NoteReference, "n1", "[1]"},
      {MarkKind::Link, "HTTP://e.ru", "web"},
      {MarkKind::InternalLink, "s", "назад"},
      {MarkKind::InternalLink, "nowhere", "никуда"},
      {MarkKind::Poem, "", "Раз\r\nДва\r\n1825\r\n"},
      {MarkKind::Stanza, "", "Раз\r\nДва\r\n"},
      {MarkKind::Verse, "", "Раз"},
      {MarkKind::Verse, "", "Два"},
      {MarkKind::Date, "", "1825"},
      {MarkKind::Table, "", "A\r\nB 2\r\n"},
      {MarkKind::Row, "", "A\r\nB 2\r\n"},
      {MarkKind::HeaderCell, "", "A"},
      {MarkKind::Cell, "", "B 2"},
      {MarkKind::Sup, "", "2"},
      {MarkKind::Cite, "", "Ц\r\n"},
      {MarkKind::Anchor, "c", ""},
      {MarkKind::InternalLink, "c", "выше"},
      {MarkKind::Notes, "", "Прим\r\n"},
      {MarkKind::Note, "n1", "Прим\r\n"},
  };
  EXPECT_EQ(MarksOf(book, &targets), expected);
  // The note, the section and the cite stand, each with its first reference (the cite's
  // after it); "nowhere" does not.
  ASSERT_EQ(targets.Size(), 3u);
  // Asserted, because the next line uses the answer as an index.
  ASSERT_NE(targets.Find("c"), LinkTargets::kNone);
  const LinkTarget& cite = targets[targets.Find("c")];
  // The link to the cite comes after it, so a target must be remembered before anything refers to
  // it.
  EXPECT_LT(cite.offset, cite.reference);
  EXPECT_EQ(targets.Find("nowhere"), LinkTargets::kNone);
  const LinkTarget& note = targets[targets.Find("n1")];
  const LinkTarget& section = targets[targets.Find("s")];
  EXPECT_TRUE(note.note);
  EXPECT_FALSE(section.note);
  EXPECT_EQ(section.offset, 0u);
  // The note is referred to before the section is, yet stands after both references, in the body
  // of notes.
  EXPECT_LT(note.reference, section.reference);
  EXPECT_GT(note.offset, section.reference);
}

// A book that gives each of its many paragraphs an id keeps those ids for the links that
// come after them only up to a budget; it keeps only the targets that links name.
TEST(FictionBookText, IdsThatNoLinkNamedYetAreKeptWithinABudget) {
  std::string book = R"(<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" )"
                     R"(xmlns:l="http://www.w3.org/1999/xlink"><body><section id="s">)";
  constexpr int kParagraphs = 200000;
  for (int i = 0; i < kParagraphs; ++i) book += "<p id=\"p" + std::to_string(i) + "\">x</p>";
  // All three links come after the ids they name. "p0" was met while there was still room to keep
  // it, "p199999" long after the room was used up.
  book += R"(<p><a l:href="#p0">first</a> <a l:href="#p199999">last</a> <a l:href="#s">start</a></p>)";
  book += "</section></body></FictionBook>";
  MemoryReader document(book);
  FictionBookText text(document, "book.fb2", {.marks = true});
  ReadAll(text);
  LinkTargets& targets = text.Targets();
  // The other ids that were kept are not counted, as no link ever named them.
  EXPECT_EQ(targets.Size(), 2u);
  EXPECT_NE(targets.Find("p0"), LinkTargets::kNone);
  EXPECT_NE(targets.Find("s"), LinkTargets::kNone);  // a section's id, whatever the budget
  EXPECT_EQ(targets.Find("p199999"), LinkTargets::kNone);
}

TEST(FictionBookText, AnImageKeepsItsAltTextElseItsTitleCutBetweenCharacters) {
  // 1 + 150 two-byte letters: cut to 200 bytes, it would end within the hundredth.
  std::string longAlt = "a";
  for (int i = 0; i < 150; ++i) longAlt += "ж";
  // The first image has both an alt text and a title, and the alt text wins; its entities are
  // resolved. The second has a title alone, the third neither.
  const std::string book = R"fb(<?xml version="1.0" encoding="utf-8"?>
<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" xmlns:l="http://www.w3.org/1999/xlink">
 <body><section><p>Текст</p>
  <image l:href="#a" alt="Карта &amp; &quot;план&quot;" title="не то"/>
  <image l:href="#b" title="Заглавие"/>
  <image l:href="#c"/>
  <image l:href="#d" alt=")fb" +
                           longAlt + R"fb("/>
 </section></body>
</FictionBook>
)fb";
  // 199 bytes are the "a" and 99 whole letters; the image without any words still gets its mark,
  // with empty text.
  const std::vector<Spanned> expected = {{MarkKind::Image, "a", "Карта & \"план\""},
                                         {MarkKind::Image, "b", "Заглавие"},
                                         {MarkKind::Image, "c", ""},
                                         {MarkKind::Image, "d", longAlt.substr(0, 199)}};
  EXPECT_EQ(MarksOf(book), expected);
}

TEST(FictionBookText, MalformedDocumentsAndBoundsFailByTheirLineAndColumn) {
  // Each refused with the parser's own words, where it stands: no entity grows beyond
  // bounds and no file outside the book is read.
  const std::string head = R"(<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"><body><section>)";
  // Ten levels, each made of ten of the one before, on top of 32 letters: expanded, "k" would be
  // 32 times ten to the tenth bytes, some 320 GB. The parser has to stop long before that.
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
  // "<p>text" is 7 characters and "</" two more, so the name in the wrong end tag starts at column
  // 10 past the head. The space after the "&" is at 7, and the end of "<p>text</p>" is followed by
  // 12. Column 31 is where the name of the encoding starts. For the growing entity just the start
  // of the message is fixed.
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
  // The brackets show that the paragraph itself was read; nothing stands between them in place of
  // the entity.
  EXPECT_EQ(ReadAll(text), "[]\r\n");
}

TEST(FictionBookText, HundredThousandNestedSectionsAndALongParagraphStream) {
  std::string deep = R"(<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"><body>)";
  constexpr int kDepth = 100000;
  // So many levels would use up the stack if each one took a call of its own.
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
  // The text is about 3.6 million bytes and a read gives at most 65,536, so there must be at least
  // 56 reads.
  EXPECT_GT(reads, 40u);
  ASSERT_EQ(text.Headings().size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(text.Headings().front().level, 1);
  // The innermost of the hundred thousand titles is still at level 2, so the level does not grow
  // with the depth beyond that.
  EXPECT_EQ(text.Headings().back().level, 2);
}

TEST(FictionBookText, EachRunOfBlanksBetweenWordsOfAnyLengthIsOneSpace) {
  // Words of 1 to 40 bytes: of Cyrillic letters, of an entity again and again, of ASCII.
  const std::string_view blanks[] = {" ", "\t", "\n", "  \r\n\t ", "\r"};
  std::string paragraph = " \n", expected;
  // A word grows until it has at least n bytes, so words of "ж" or of the entity may be longer
  // than n. The kind of word goes by n % 3 and the blanks after it by n % 5, so within 15 words
  // each kind has met each sort of blank.
  for (std::size_t n = 1; n <= 40; ++n) {
    std::string word, shown;
    while (word.size() < n) {
      word += n % 3 == 0 ? "ж" : n % 3 == 1 ? "&amp;" : "w";
      shown += n % 3 == 0 ? "ж" : n % 3 == 1 ? "&" : "w";
    }
    paragraph += word + std::string(blanks[n % 5]);
    // The first word gets no space before it and the last none after it, although the paragraph
    // has blanks at both ends.
    expected += (n > 1 ? " " : "") + shown;
  }
  const std::string book = R"(<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"><body><p>)" + paragraph +
                           "</p></body></FictionBook>";
  MemoryReader document(book);
  FictionBookText text(document, "blanks.fb2");
  EXPECT_EQ(ReadAll(text), expected + "\r\n");
}

TEST(FictionBookText, TellsAFictionBookByItsRootAndNamespace) {
  // The name alone is not enough: the namespace has to match too, while its prefix does not
  // matter. A plain text that mentions the tag and an empty document are answered with false, not
  // with a failure.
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
    // The check reads from the document itself, so whoever reads next must find it at its start
    // again: the first byte has to be there, or nothing at all where the document is empty.
    EXPECT_EQ(document.Read(first.data(), 1), c.bytes.empty() ? 0u : 1u) << "rewound";
    if (!c.bytes.empty()) {
      EXPECT_EQ(first[0], c.bytes[0]);
    }
  }
}

}  // namespace
}  // namespace folian
