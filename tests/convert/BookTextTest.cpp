#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "BookText.h"
#include "Exceptions.h"
#include "MemoryReader.h"
#include "TestFiles.h"

namespace folian {
namespace {

using namespace std::string_literals;

TEST(BookText, LinesAreJoinedWithCrLfAfterEach) {
  struct {
    std::string bytes;
    std::string joined;
  } cases[] = {
      {"", ""},
      {"\0abc"s, ""},
      {"abc", "abc\r\n"},
      {"abc\r\n", "abc\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\rb\r", "a\r\nb\r\n"},
      {"a\nb", "a\r\nb\r\n"},
      {"a\n\rb", "a\r\n\r\nb\r\n"},      // LF CR ends two lines
      {"a\r\n\r\nb", "a\r\n\r\nb\r\n"},  // an empty line inside stays
      {"\r\n", "\r\n"},                  // one empty line
      {"\n\n", "\r\n\r\n"},
      {"a\r\r\nb", "a\r\n\r\nb\r\n"},
      {"ab\0cd\r\nef"s, "ab\r\n"},  // NUL ends the text
      {"ab\r\0cd"s, "ab\r\n"},
      {"\xEF\xBB\xBFtext", "\xEF\xBB\xBFtext\r\n"},  // no byte order mark handling
  };
  for (const auto& c : cases) {
    MemoryReader reader(c.bytes);
    const BookText book(reader);
    EXPECT_EQ(JoinLines(c.bytes), c.joined) << testing::PrintToString(c.bytes);
    EXPECT_EQ(book.Length(), c.joined.size()) << testing::PrintToString(c.bytes);
  }
}

TEST(BookText, ReadingInPiecesGivesTheSameText) {
  const std::string bytes = "first line\r\nsecond\rthird\n\n\rfourth line without end";
  const std::string whole = JoinLines(bytes);
  for (std::size_t piece = 1; piece <= whole.size() + 1; ++piece) {
    MemoryReader reader(bytes);
    BookText book(reader);
    std::string text, buffer(piece, '\0');
    while (const std::size_t got = book.Read(buffer.data(), piece)) {
      ASSERT_LE(got, piece);
      if (text.size() + piece <= whole.size()) {
        ASSERT_EQ(got, piece) << "pieces are full until the end";
      }
      text.append(buffer, 0, got);
    }
    EXPECT_EQ(text, whole) << "piece " << piece;
  }
}

// The joining rules applied one byte at a time, to hold the reader to.
std::string JoinedByteByByte(std::string_view bytes) {
  std::string joined;
  bool inLine = false;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      joined += "\r\n";
      inLine = false;
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      joined += bytes[i];
      inLine = true;
    }
  }
  return inLine ? joined + "\r\n" : joined;
}

TEST(BookText, LinesEndingInCrLfGoOnWholeUntilAnotherLineEnd) {
  // Runs of lines that end in CR LF are taken sixteen bytes at a time; another line
  // end or a NUL at any place of such a run, read into any room, must still be joined
  // by the rules.
  std::string lines;
  for (int i = 0; i < 12; ++i) lines += "line " + std::to_string(i) + (i % 3 ? "\r\n" : " with more words\r\n");
  for (const std::string& feature : {"\r"s, "\n"s, "\n\r"s, "\r\r\n"s, "\r\n\r\n"s, "\0"s, "\r\0"s}) {
    for (std::size_t at = 0; at <= 40; ++at) {
      const std::string bytes = lines.substr(0, at) + feature + lines.substr(at);
      const std::string expected = JoinedByteByByte(bytes);
      for (const std::size_t room : {1, 2, 15, 16, 17, 33, 4096}) {
        MemoryReader reader(bytes);
        BookText book(reader);
        ASSERT_EQ(book.Length(), expected.size());
        std::string text, buffer(room, '\0');
        while (const std::size_t got = book.Read(buffer.data(), room)) text.append(buffer, 0, got);
        ASSERT_EQ(text, expected) << testing::PrintToString(bytes) << " read " << room << " at a time";
      }
    }
  }
}

TEST(BookText, ALineEndAcrossTheReadPiecesIsOneLineEnd) {
  // The book is read 256 KiB at a time: CR LF, CR CR and LF CR astride that boundary.
  constexpr std::size_t kPiece = 256 * 1024;
  for (const std::string ends : {"\r\n", "\r\r", "\n\r"}) {
    for (std::size_t line = kPiece - 3; line <= kPiece + 1; ++line) {
      const std::string bytes = std::string(line, 'a') + ends + "b";
      const std::string expected = std::string(line, 'a') + (ends == "\r\n" ? "\r\n" : "\r\n\r\n") + "b\r\n";
      EXPECT_TRUE(JoinLines(bytes) == expected) << testing::PrintToString(ends) << " after " << line;
      MemoryReader reader(bytes);
      EXPECT_EQ(BookText(reader).Length(), expected.size());
    }
  }
}

TEST(BookText, TheFirstPassSplitBetweenThreadsFindsTheSameLength) {
  // Each feature at every place around the cut (half the book), the joins across it
  // (CR | LF, a NUL in either half) included.
  const std::string features[] = {"ab\r\ncd", "a\r\rb", "x\0y\r\n"s, "\n\r", "a\rb", "\r", "\n", "\0"s, ""};
  for (const std::string& feature : features) {
    for (std::size_t before = 0; before < 6; ++before) {
      for (std::size_t after = 0; after < 6; ++after) {
        const std::string bytes = std::string(before, 'p') + feature + std::string(after, 's');
        MemoryReader reader(bytes);
        const BookText split(reader, 0);
        EXPECT_EQ(split.Length(), JoinLines(bytes).size()) << testing::PrintToString(bytes);
        std::string text(split.Length() + 1, '\0');
        text.resize(const_cast<BookText&>(split).Read(text.data(), text.size()));
        EXPECT_EQ(text, JoinLines(bytes)) << "the second pass reads the whole again";
      }
    }
  }
}

TEST(BookText, ATextThatEndsEarlierWhenReadAgainFails) {
  // A zero byte, or a cut, since the first pass: each found in a piece of its own.
  std::string bytes;
  for (int i = 0; i < 40000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  const std::string original = bytes;
  for (const bool cut : {false, true}) {
    bytes = original;
    MemoryReader reader(bytes);
    BookText book(reader, BookText::kSplitFrom, "book.txt");
    if (cut)
      reader = MemoryReader(std::string_view(bytes).substr(0, bytes.size() / 2));
    else
      bytes[bytes.size() / 2] = '\0';
    std::string text(static_cast<std::size_t>(book.Length()), '\0');
    try {
      for (std::size_t done = 0; done < text.size();) done += book.Read(text.data() + done, 9216);
      ADD_FAILURE() << "no failure, cut " << cut;
    } catch (const EBookChanged& e) {
      EXPECT_EQ(e.Message(), "The book book.txt changed while it was read");
    }
  }
  // Read unchanged, the whole text and then nothing more.
  MemoryReader reader(original);
  BookText book(reader);
  std::string text(static_cast<std::size_t>(book.Length()) + 10, '\0');
  EXPECT_EQ(book.Read(text.data(), text.size()), book.Length());
  EXPECT_EQ(book.Read(text.data(), text.size()), 0u);
}

}  // namespace
}  // namespace folian
