#pragma once
// The language a book is written in, told from the letters of its text, for the pages
// that mark it (XHTML's lang attribute and the words of their links).
//
// The script comes first: the letters of the text are counted as Cyrillic, Latin or of
// another script, and the most numerous decides. Latin text is taken for English, text of
// another script is undetermined ("und"). Cyrillic text is told apart by the share of
// the letters that set its languages apart, per thousand letters, against the share
// that each language's running text has: Russian has ы э ё and a little ъ; Ukrainian і ї
// є ґ; Belarusian ў, і, ы and э (and no и); Bulgarian much ъ and none of ы э ё; Serbian
// ј љ њ ђ ћ џ; Macedonian ј њ ѓ ќ ѕ. The distance to a language adds up the squared
// differences of the square roots of the shares, so that rare letters count as well. The
// nearest language wins when it is clearly nearer than the next; otherwise, and in text of
// too few letters to tell, Cyrillic is Russian.
#include <cstddef>
#include <string>
#include <string_view>

#include "ByteReader.h"

namespace folian {

// Bytes of the book's text that the language is told from: its start.
inline constexpr std::size_t kLanguageSampleBytes = 64 * 1024;

// The language of `text` (UTF-8; bytes that are not are passed over) as a BCP 47 tag:
// "ru", "uk", "be", "bg", "sr", "mk", "en" or "und".
std::string_view GuessLanguage(std::string_view text) noexcept;

// The start of what `text` gives: up to `max` bytes, read until fewer than four bytes of
// room are left, so that a reader that hands out whole characters (UnicodeText) cuts
// none; the reader is rewound after.
std::string ReadSample(ByteReader& text, std::size_t max = kLanguageSampleBytes);

// Whether `tag` can stand for a language as a BCP 47 tag does: subtags of one to eight
// ASCII letters and digits joined by single hyphens, the first of letters only, at most
// 35 characters in all ("ru", "en-GB", "sr-Latn-RS", "x-klingon").
bool IsLanguageTag(std::string_view tag) noexcept;

}  // namespace folian
