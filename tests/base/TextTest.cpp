/*
 * Checks the text helpers against tables of inputs and expected results: trimming, the tests for
 * blanks, letter case, and UTF-8 encoding and decoding. The Unicode cases send one table both
 * ways, through AppendUtf8 and back through two decoders, so that a code and its bytes must agree
 * in both directions. Broken sequences have a table of their own, because there the decoder must
 * yield a single byte.
 */
#include "Text.h"

#include <gtest/gtest.h>

#include "Unicode.h"

namespace folian {
namespace {

// The two views built with an explicit length need it: the first starts with a zero byte, at which
// a plain literal would end, leaving an empty view.
TEST(Text, TrimBlanksRemovesControlCharactersAndBlanksAtBothEnds) {
  const struct {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  C:\\Books\\a b.txt\t", "C:\\Books\\a b.txt"},
      {std::string_view("\0x\x1f", 3), "x"},
      {std::string_view(" \t\x01out dir \r\n", 13), "out dir"},
      {"\"C:\\My Books\\\" ", "\"C:\\My Books\\\""},
      {" \xd0\x9a\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb8 ", "\xd0\x9a\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb8"},  // UTF-8 kept whole
  };
  for (const auto& c : cases) EXPECT_EQ(TrimBlanks(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Text, BlanksAreEveryCodeUpTo32AndALinesBlanksASpaceOrATab) {
  for (unsigned b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // On a platform with signed char the codes from 128 up are negative, so a plain comparison
    // with 32 would wrongly call them blank; the loop covers them for this reason.
    EXPECT_EQ(IsBlank(c), b <= 32) << b;
    EXPECT_EQ(IsSpaceOrTab(c), b == ' ' || b == '\t') << b;
  }
}

TEST(Text, CaseRules) {
  EXPECT_EQ(LowerAscii("CP1251 Книга.TXT"), "cp1251 Книга.txt");  // only ASCII letters change
  EXPECT_TRUE(SameText("FNameEdit", "fnameedit"));
  EXPECT_TRUE(SameText("", ""));
  EXPECT_FALSE(SameText("Text", "Texts"));
  EXPECT_FALSE(SameText("Книга", "КНИГА"));  // SameText is for ASCII names
  const struct {
    char32_t letter, lower;
  } letters[] = {{U'A', U'a'}, {U'z', U'z'}, {U'À', U'à'}, {U'×', U'×'}, {U'Þ', U'þ'}, {U'А', U'а'},
                 {U'Я', U'я'}, {U'Ё', U'ё'}, {U'Ђ', U'ђ'}, {U'я', U'я'}, {U'Ω', U'Ω'}};
  for (const auto& c : letters) EXPECT_EQ(LowerLetter(c.letter), c.lower) << static_cast<unsigned>(c.letter);
}

TEST(Unicode, EncodesAndDecodesEveryLength) {
  const struct {
    char32_t code;
    std::string_view utf8;
  } cases[] = {{U'A', "A"},
               {0x7F, "\x7f"},
               {0x80, "\xc2\x80"},
               {U'Ж', "Ж"},
               {0x7FF, "\xdf\xbf"},
               {0x800, "\xe0\xa0\x80"},
               {U'€', "€"},
               {0xFFFF, "\xef\xbf\xbf"},
               {0x10000, "\xf0\x90\x80\x80"},
               {0x10FFFF, "\xf4\x8f\xbf\xbf"}};
  for (const auto& c : cases) {
    std::string out;
    AppendUtf8(out, c.code);
    EXPECT_EQ(out, c.utf8) << static_cast<unsigned>(c.code);
    const Utf8Char decoded = DecodeUtf8At(c.utf8, 0);
    EXPECT_EQ(decoded.code, c.code);
    EXPECT_EQ(decoded.size, c.utf8.size());
    const Utf8Char byLead = utf8::DecodeByLead(c.utf8, 0);  // what well-formed text gives alike
    EXPECT_EQ(byLead.code, c.code);
    EXPECT_EQ(byLead.size, c.utf8.size());
  }
}

TEST(Unicode, ABrokenSequenceYieldsItsFirstByteAlone) {
  // Here stand stray continuation bytes, sequences cut short, a lead followed by a letter and a
  // byte that starts nothing. A size of 1 lets a caller step on by one byte, so "\xd0x" still
  // gives its x next.
  const std::string_view cases[] = {"\x80", "\xd0", "\xd0x", "\xe2\x82", "\xf0\x90\x80", "\xff\xbf"};
  for (const std::string_view text : cases) {
    const Utf8Char c = DecodeUtf8At(text, 0);
    EXPECT_EQ(c.size, 1u) << testing::PrintToString(text);
    EXPECT_EQ(c.code, static_cast<unsigned char>(text[0]));
  }
}

}  // namespace
}  // namespace folian
