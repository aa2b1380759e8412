/*
 * Builds one mixed text in UTF-16 and UTF-8 side by side, appending both spellings of each picked
 * piece, so that conversions can be checked either way.
 */
#include "SampleTexts.h"

#include <cstdint>
#include <iterator>

namespace folian {

TwoWayText MakeTwoWayText(std::size_t characters) {
  const struct {
    std::u16string_view utf16;
    std::string_view utf8;
  } pieces[] = {
      {u"Ж", "Ж"},   {u"я", "я"},       {u"ё", "ё"},   {u"x", "x"},
      {u" ", " "},   {u"\r\n", "\r\n"}, {u"\r", "\r"}, {u"\n", "\n"},
      {u"—", "—"},   {u"«", "«"},       {u"é", "é"},   {u"😀", "😀"},
      {u"中", "中"}, {u"\t", "\t"},     {u"Ā", "Ā"},   {u"\U0010FFFD", "\U0010FFFD"},
  };
  TwoWayText text;
  // A fixed seed gives the same text on every run.
  std::uint32_t seed = 5;
  // CR LF counts as one piece.
  for (std::size_t i = 0; i < characters; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const auto& piece = pieces[(seed >> 8) % std::size(pieces)];
    text.utf16 += piece.utf16;
    text.utf8 += piece.utf8;
  }
  return text;
}

}  // namespace folian
