#pragma once
// Which of the single-byte code pages that the `auto` choice weighs (kEncodings) a book
// is in, told by how Russian letters fall in each: a book's bytes 0x80-0xFF are read as
// each code page's characters, and the reading that looks most like Russian text wins.
#include <cstddef>
#include <string>
#include <string_view>

#include "Encodings.h"

namespace folian {

// The first bytes 0x80-0xFF of a book, in order, wherever they stand in it: a run of
// ASCII between them is kept as one blank, which ends a word. A long Latin preface
// takes no room in it.
class HighByteSample {
 public:
  static constexpr std::size_t kHighBytes = 4096;

  // Takes the high bytes of `bytes`, which follow those given before, until the sample
  // holds kHighBytes of them.
  void Add(std::string_view bytes);
  bool Full() const noexcept { return highBytes_ == kHighBytes; }
  // The high bytes, with a blank wherever ASCII stood between them.
  std::string_view Bytes() const noexcept { return bytes_; }

 private:
  std::string bytes_;
  std::size_t highBytes_ = 0;
};

struct CodePageVerdict {
  Encoding encoding = Encoding::Windows1251;
  // Empty where the letters told the code page; else why Windows-1251 is only a guess.
  std::string_view guess;
};

// The code page in which the bytes of `sample` (as HighByteSample keeps them) read most
// like Russian text: each reading scores the log frequencies of the letters its bytes
// stand for, without regard to case (so that headings in capitals count as any text),
// and a cost for every other character by how rarely Russian books hold it and for a
// capital right after a small letter. Runs count as the reading makes them: a frame's
// line or a banner of box drawing costs as one character where the code page has box
// drawing, and a "word" of one letter three times over or longer than any word, where
// it has letters, costs as rare characters. The best reading wins where it stands for
// enough letters, reads like a book (a letter costs no more than in any real book, and
// most of its words are longer than a letter) and leads the next by a clear margin;
// else Windows-1251, as a guess. KOI8-U and MacCyrillic, which hold Russian in the bytes
// of KOI8-R and (but for its capitals and я) Windows-1251, are weighed instead of those
// only where their own bytes decide: KOI8-U's і ї є ґ standing as letters, MacCyrillic's
// capitals at 0x80-0x9F standing where capitals stand and its я at 0xDF; a Windows-1251
// verdict that MacCyrillic's bytes make doubtful is a guess. A text in capitals alone
// weighs MacCyrillic beside CP866, whose capitals stand in the same bytes: their marks
// decide, and where they do not, the better of the two is a guess.
CodePageVerdict JudgeCodePage(std::string_view sample);

}  // namespace folian
