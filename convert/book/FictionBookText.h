#pragma once
// A FictionBook 2 document read as the text its pages take, through Expat, as it is
// read: every paragraph, verse line, subtitle, author line and title line of its bodies
// a line of UTF-8 ended by CR LF, an empty line for each <empty-line/> and between
// sections, stanzas and poems; the description and the images (<binary>) are no text.
// The first time it is read through, it also keeps what the document says of itself:
// its title, authors and language, and the title of each section as a heading at its
// depth; and the text itself, in a file without a name in the temporary folder, which
// the passes after read instead of parsing the document again (where the file cannot be
// made or written, they parse it again). Memory stays bounded: the document is parsed a
// piece at a time, a few pieces ahead of the text asked for, on a thread of its own; a
// paragraph of any length is handed on as it is parsed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ByteReader.h"
#include "Headings.h"
#include "Os.h"
#include "PagePipeline.h"

namespace folian {

// What a FictionBook says of itself, from its description.
struct FictionBookFacts {
  std::string title;                 // book-title
  std::vector<std::string> authors;  // each as "First Middle Last", or the nickname
  std::string language;              // a BCP 47 tag made of `lang` ("rus" is "ru"); empty where none or unknown
};

class FictionBookText final : public ByteReader {
 public:
  // `document` is the FictionBook's bytes, `name` the book's name for messages. A
  // malformed document throws, naming the book, its line and column and the parser's
  // message.
  FictionBookText(ByteReader& document, std::string name);
  ~FictionBookText() override;
  FictionBookText(const FictionBookText&) = delete;
  FictionBookText& operator=(const FictionBookText&) = delete;

  std::size_t Read(char* buffer, std::size_t max) override;
  void Rewind() override;

  // Once the text was read through: what the description says, and the sections' titles
  // in the order of the text, at their offsets in it.
  const FictionBookFacts& Facts() const noexcept { return facts_; }
  const std::vector<Heading>& Headings() const noexcept { return headings_; }
  bool ReadThrough() const noexcept { return readThrough_; }

 private:
  class Parser;
  void StartPass();

  ByteReader& document_;
  const std::string name_;
  FictionBookFacts facts_;
  std::vector<Heading> headings_;
  bool readThrough_ = false;
  // The text of the first pass, which later passes read instead of parsing again.
  os::ScratchFile scratch_;
  bool fromScratch_ = false;
  std::unique_ptr<Parser> parser_;
  // The pieces of text that the parser makes ahead, on the pipeline's worker, while the
  // pieces before are read; null once the document is parsed through.
  std::unique_ptr<PagePipeline<std::string>> parsing_;
  std::string_view unread_;  // of the piece read last
};

// Whether the bytes that `document` starts with are a FictionBook: an XML document whose
// root element is FictionBook in the FictionBook 2 namespace. Leaves it rewound.
bool IsFictionBook(ByteReader& document);

}  // namespace folian
