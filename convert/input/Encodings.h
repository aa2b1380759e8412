#pragma once
// The encodings a book may be in, one row each in kEncodings: what the readers, the
// XHTML pages' decoding, the `auto` choice and the command line know of each. Here too
// the text that WML pages are made of (MakeWmlText), the reader that brings a book to
// Windows-1251 (MakeDecodingReader), and the failures of reading a book. Each reader
// streams: it holds a piece of the book at a time, never the whole of it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "ByteReader.h"
#include "Exceptions.h"
#include "Russiancodetables.h"
#include "UnicodeTables.h"

namespace folian {

// How a book's bytes stand for its characters. UTF16: little- or big-endian by the byte
// order mark, little-endian (as Windows writes it) without one.
enum class EncodingForm : unsigned char { SingleByte, UTF8, UTF16 };

// One encoding: all that the program knows of it.
struct EncodingRow {
  std::string_view name;       // as the user is told it ("KOI8-R"); it names the row
  std::string_view fromName;   // what --from takes for it, in any case...
  std::string_view otherName;  // ...and its other spelling
  std::string_view help;       // its line in --help
  EncodingForm form;
  const UpperHalfTable* upper;  // a single-byte code page's characters of bytes 0x80-0xFF; else null
  // A single-byte code page's bytes in Windows-1251 by the window's code tables, where
  // they have it (KOIToWin, DOSToWin); else null, and its characters decide.
  const ByteMap* windowsTable;
  bool weighed;  // the `auto` choice weighs it against the other code pages (JudgeCodePage)
};

// Every encoding, in the order --help lists them: its name, its --from names, its help
// line, its form, its characters, the window's table to Windows-1251, whether auto
// weighs it. A new single-byte code page is its characters in UnicodeTables.h and a row
// here (and their reference in tests/codetables/published-tables.py).
inline constexpr EncodingRow kEncodings[] = {
    {"Windows-1251", "cp1251", "windows-1251", "Windows-1251, as most Russian books typed on Windows are",
     EncodingForm::SingleByte, &kWindows1251Upper, nullptr, true},
    {"CP866", "cp866", "ibm866", "code page 866, of Russian DOS", EncodingForm::SingleByte, &kCP866Upper, &kDOSToWin,
     true},
    {"KOI8-R", "koi8-r", "koi8r", "KOI8-R, of Russian Unix and mail", EncodingForm::SingleByte, &kKOI8RUpper,
     &kKOIToWin, true},
    {"KOI8-U", "koi8-u", "koi8u", "KOI8-U, of Ukrainian Unix and mail", EncodingForm::SingleByte, &kKOI8UUpper, nullptr,
     true},
    {"ISO-8859-5", "iso-8859-5", "iso8859-5", "ISO-8859-5, the Cyrillic of the ISO 8859 series",
     EncodingForm::SingleByte, &kISO88595Upper, nullptr, true},
    {"MacCyrillic", "maccyrillic", "x-mac-cyrillic", "MacCyrillic, of the classic Mac OS", EncodingForm::SingleByte,
     &kMacCyrillicUpper, nullptr, true},
    {"UTF-8", "utf-8", "utf8", "UTF-8 (a byte order mark is dropped)", EncodingForm::UTF8, nullptr, nullptr, false},
    {"UTF-16", "utf-16", "utf16",
     "UTF-16, little- or big-endian by its byte order mark, little-endian without one (as Notepad's \"Unicode\")",
     EncodingForm::UTF16, nullptr, nullptr, false},
};
inline constexpr std::size_t kEncodingCount = std::size(kEncodings);

// An encoding: a row of kEncodings. The program names those that it treats apart; any
// other is known by its row alone.
class Encoding {
 public:
  static const Encoding Windows1251, CP866, KOI8R, KOI8U, ISO88595, MacCyrillic, UTF8, UTF16;

  static constexpr Encoding OfRow(std::size_t row) noexcept { return Encoding(static_cast<unsigned char>(row)); }
  // The row named `name` (EncodingRow::name); a name without a row does not compile.
  static consteval Encoding Named(std::string_view name) {
    for (std::size_t row = 0; row < kEncodingCount; ++row)
      if (kEncodings[row].name == name) return OfRow(row);
    throw "no row of kEncodings has this name";
  }
  constexpr std::size_t Index() const noexcept { return row_; }
  constexpr const EncodingRow& Row() const noexcept { return kEncodings[row_]; }
  friend constexpr bool operator==(Encoding, Encoding) noexcept = default;

 private:
  constexpr explicit Encoding(unsigned char row) noexcept : row_(row) {}
  unsigned char row_;
};

inline constexpr Encoding Encoding::Windows1251 = Encoding::Named("Windows-1251");
inline constexpr Encoding Encoding::CP866 = Encoding::Named("CP866");
inline constexpr Encoding Encoding::KOI8R = Encoding::Named("KOI8-R");
inline constexpr Encoding Encoding::KOI8U = Encoding::Named("KOI8-U");
inline constexpr Encoding Encoding::ISO88595 = Encoding::Named("ISO-8859-5");
inline constexpr Encoding Encoding::MacCyrillic = Encoding::Named("MacCyrillic");
inline constexpr Encoding Encoding::UTF8 = Encoding::Named("UTF-8");
inline constexpr Encoding Encoding::UTF16 = Encoding::Named("UTF-16");

// Every encoding, in the table's order.
constexpr std::array<Encoding, kEncodingCount> AllEncodings() noexcept {
  return []<std::size_t... row>(std::index_sequence<row...>) {
    return std::array<Encoding, kEncodingCount>{Encoding::OfRow(row)...};
  }
  (std::make_index_sequence<kEncodingCount>());
}

// How the encoding is named to the user: "Windows-1251", "KOI8-R", "UTF-8"...
constexpr std::string_view EncodingName(Encoding encoding) noexcept { return encoding.Row().name; }

// A book that breaks the rules of its encoding, named in the message with the offset,
// which counts bytes of the file from 0.
class EMalformedText : public Exception {
 public:
  EMalformedText(std::string_view encoding, std::uint64_t offset)
      : Exception("Malformed " + std::string(encoding) + " at byte offset " + std::to_string(offset)),
        offset_(offset) {}
  std::uint64_t Offset() const noexcept { return offset_; }

 private:
  std::uint64_t offset_;
};

// A book that is not well-formed UTF-8; the offset points at the first byte of the
// sequence that breaks the rules.
class EMalformedUTF8 : public EMalformedText {
 public:
  explicit EMalformedUTF8(std::uint64_t offset) : EMalformedText("UTF-8", offset) {}
};

// A book that is not well-formed UTF-16: an unpaired surrogate, or an odd byte at the
// end. The offset points at the first byte of the bad unit (of the high surrogate,
// where its pair is missing).
class EMalformedUTF16 : public EMalformedText {
 public:
  explicit EMalformedUTF16(std::uint64_t offset) : EMalformedText("UTF-16", offset) {}
};

// A book that the `auto` choice will not read: UTF-32, or what looks like UTF-16 without
// a byte order mark. The message says which, and how the book can be read.
class EUnreadableEncoding : public Exception {
 public:
  using Exception::Exception;
};

// A reader that brings `source` to Windows-1251, a character a byte, "?" for a character
// that it lacks (a single-byte code page by the window's code tables where they have
// it, else by its characters); null for Windows-1251 itself.
std::unique_ptr<ByteReader> MakeDecodingReader(Encoding encoding, ByteReader& source);

// What WML pages are made of: the book's text a character a byte, and the byte map that
// brings it to the pages' KOI8-R (before escaping). A Windows-1251 book is its own
// bytes, recoded by WinToKOI as the window does. Another single-byte code page is its
// own bytes too, recoded by a map of its own: a character that Windows-1251 has goes as
// its Windows-1251 byte goes (that byte by the window's code tables where they have the
// code page, KOIToWin and DOSToWin), any other to its KOI8-R byte or "?" (WmlPageByte).
// A UTF-8 or UTF-16 book is decoded to those KOI8-R bytes by its reader. So a character
// comes to the page alike from every encoding (but KOI8-R's ©, which the window's tables
// keep), a character a byte, and KOI8-R's box drawing and signs keep their bytes.
struct WmlText {
  std::unique_ptr<ByteReader> reader;  // null: the book's own bytes
  const ByteMap* toKoi8;               // null: the reader gives KOI8-R already
};
WmlText MakeWmlText(Encoding encoding, ByteReader& source);

}  // namespace folian
