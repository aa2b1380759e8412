/*
 * Checks that a name with control characters comes out in shell quoting, with each control byte as
 * an octal escape, that other names pass unchanged, and that names inside a longer message are
 * treated alike.
 */
#include "ShownName.h"

#include <gtest/gtest.h>

namespace folian::cli {
namespace {

TEST(ShownName, ControlCharactersAreQuotedAsAShellReadsThemBack) {
  const struct {
    std::string_view name, shown;
  } cases[] = {
      {"book.txt", "book.txt"},
      {"книга «1».txt", "книга «1».txt"},
      {"it's a book.txt", "it's a book.txt"},  // nothing to drive a terminal: as it stands
      {"a\033b.txt", "'a'$'\\033''b.txt'"},
      {"\033]0;title\007", "$'\\033'']0;title'$'\\007'"},
      {"it's\n", "'it'\\''s'$'\\012'"},
      {"a\x7f", "'a'$'\\177'"},
      {"\xc2\x9b"
       "2J",
       "$'\\302\\233''2J'"},     // CSI, U+009B
      {"\xc2\xa0", "\xc2\xa0"},  // a no-break space is no control
  };
  for (const auto& c : cases) EXPECT_EQ(ShownName(c.name), c.shown) << c.name;
}

TEST(ShownName, NamesInAMessageAreShownWhereverTheyStand) {
  // The empty name in the list would match at every position of the message, so it has to be
  // passed over.
  EXPECT_EQ(ShowNames("Cannot open file a\033b: No such file; a\033b again", {"a\033b", "", "out"}),
            "Cannot open file 'a'$'\\033''b': No such file; 'a'$'\\033''b' again");
  EXPECT_EQ(ShowNames("out/text0.wml", {"book.txt", "out"}), "out/text0.wml");
}

}  // namespace
}  // namespace folian::cli
