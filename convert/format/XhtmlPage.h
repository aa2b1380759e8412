#pragma once
// The documents of a book in polyglot HTML (HTML5 that is also well-formed XML), in
// UTF-8: a page of its text, its contents page, and the index of a batch of books. Pure
// text in, text out.
//
// Pages are numbered from 0 in their file names (text0.html, text1.html, ...), as the
// WML pages are, and from 1 where a reader sees them: the title of text0.html is
// "name 1/T", and the contents list it as page 1.
//
// Text is escaped for XML: "&", "<" and ">" become references, and so do quotes in
// attribute values. Characters that XML does not allow become a space (the control
// characters other than TAB, LF and CR, as on the WML pages) or U+FFFD (the
// non-characters U+FFFE and U+FFFF, and bytes of a name that are not UTF-8).
#include <span>
#include <string>
#include <string_view>

#include "PageFormat.h"

namespace folian {

inline constexpr std::string_view kContentsFileName = "index.html";

// The word for a book's contents ("Оглавление", "Contents") in the language of the tag.
std::string_view ContentsWord(std::string_view language) noexcept;
// The alternative text of a book's cover: "Обложка" for a book in Russian, Ukrainian or
// Belarusian, else "Cover".
std::string_view CoverWord(std::string_view language) noexcept;

// "text", the page number in decimal, ".html".
std::string XhtmlPageFileName(int number);

// Every document is marked with the book's language (`lang` and `xml:lang`; "und" where
// it is empty), and the words that it adds to the book's text (its links, headings and
// notes) are in that language: Russian, Ukrainian, Belarusian or Bulgarian by the tag's
// first subtag, English for any other.

// Page `number` of `book.pages` (number counts from 0) around `text`, the page's share of
// the joined book text in UTF-8. Every CR of the text becomes "<br/>" and every LF stays
// a line end, so each line of the book is a line of the page, and a page that starts or
// ends between the two of a CR LF is well-formed as well. Links lead to the previous
// page, the contents and the next page, each only where it exists, above and below the
// text and in the head; the heading names the book and the page, and the last page ends
// with a note that the book has ended, unless the book's last line is its own end word
// ("Конец", "THE END", "Конец первой книги"), a whole line: after a line end on the page,
// or at its start where the page is the first or `startsLine` says a line starts there.
// Replaces what `out` held (so that a caller can reuse its storage).
// With `paragraphs`, the text is the book's paragraphs instead, as that writer makes
// them page after page (Paragraphs.h), with the `headings` that start on the page.
void BuildXhtmlPage(std::string& out, const BookInfo& book, int number, std::string_view text,
                    ParagraphWriter* paragraphs = nullptr, std::span<const Heading> headings = {},
                    bool startsLine = false, std::span<const Mark> marks = {});

// `text` escaped as element content, each line end a space; or as a page's text, each
// CR a "<br/>". Bytes that are not well-formed UTF-8 become U+FFFD; `wellFormed` says
// that the text is a piece, cut between characters, of one that WholeWellFormedUtf8
// found well-formed, so that it is not checked again.
bool WholeWellFormedUtf8(std::string_view text) noexcept;
void AppendXmlText(std::string& out, std::string_view text, bool wellFormed = false);
void AppendPageText(std::string& out, std::string_view text, bool wellFormed = false);
// `text` escaped as an attribute value in double quotes.
void AppendXmlAttribute(std::string& out, std::string_view text);

// The first words of a page's text for the contents: line ends, tabs and runs of spaces
// become one space, and what is longer than `maxCharacters` characters is cut after the
// last whole word that fits (in the middle of a word that fills them all) and gets "…".
std::string FirstWords(std::string_view text, std::size_t maxCharacters = 40);

// The contents of a book: one entry a page, in order, its number (from 1) and its first
// words, linking to the page's file, and a link to the list of books where the book is
// in one (book.bookList). Made a piece at a time: its head, for a book of `book.pages`
// pages; each page's entry in turn; its tail. BuildContentsPage makes it whole, for as
// many pages as it is given first words.
void AppendContentsHead(std::string& out, const BookInfo& book);
void AppendContentsEntry(std::string& out, int number, std::string_view firstWords);
// With headings, the contents list them instead, each with the number of its page,
// linking to it on its page ("text3.html#h5"); those below a part are of class "sub".
void AppendContentsHeading(std::string& out, int number, int index, const Heading& heading);
void AppendContentsTail(std::string& out, const BookInfo& book);
std::string BuildContentsPage(BookInfo book, std::span<const std::string> firstWords);

// A batch's index (BatchBook): each book's name, linking to the contents in its folder,
// and its page count, in the language of the first book (English when there is none).
std::string BuildBatchIndex(std::span<const BatchBook> books);

}  // namespace folian
