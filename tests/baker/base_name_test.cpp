/*
 * Table-driven checks that an argument yields two spellings of its base name, and that
 * upper-casing is limited to ASCII letters.
 */
#include "baker/base_name.h"

#include <gtest/gtest.h>

namespace tin::baker {
namespace {

TEST(BaseName, CutsTheLastExtensionOnlyInTheLastComponent) {
  struct Case {
    const char* argument;
    const char* shown;
    // Directories keep their typed case, since a case-sensitive host would not find them
    // otherwise; only the last component is upper-cased: "my.dir/quotes.v2.dat" gives
    // "my.dir/QUOTES.V2".
    const char* lookup;
  };
  const Case cases[] = {
      {"fun", "FUN", "FUN"},
      {"Fun.dat", "FUN", "FUN"},
      {"fun.txt", "FUN", "FUN"},
      {"FUN.TIN", "FUN", "FUN"},
      {"a.b.c", "A.B", "A.B"},
      {"quotes.v2.dat", "QUOTES.V2", "QUOTES.V2"},
      {"fortunes.2024", "FORTUNES", "FORTUNES"},
      {"my.dir/quotes.v2.dat", "MY.DIR/QUOTES.V2", "my.dir/QUOTES.V2"},
      {"fun.", "FUN", "FUN"},
      {".", "", ""},
      {"", "", ""},
      {"..", "", ""},
      {".hidden", "", ""},
      {"../fun", "../FUN", "../FUN"},
      {"my.dir/fun", "MY.DIR/FUN", "my.dir/FUN"},
      {"cookies/Fun.txt", "COOKIES/FUN", "cookies/FUN"},
      {"/abs/Path/fun", "/ABS/PATH/FUN", "/abs/Path/FUN"},
      {"sub/", "SUB/", "sub/"},
      {"name with blanks", "NAME WITH BLANKS", "NAME WITH BLANKS"},
      {"\xe4x\xc4", "\xe4X\xc4", "\xe4X\xc4"},  // bytes beyond ASCII stay as they are
  };
  for (const Case& c : cases) {
    const BaseName name = deriveBaseName(c.argument);
    EXPECT_EQ(name.shown, c.shown) << c.argument;
    EXPECT_EQ(name.lookup, c.lookup) << c.argument;
  }
}

TEST(UpperCaseInPlace, ChangesOnlyTheLettersAToZ) {
  // '`' and '{' are the neighbours of a to z, so a range check off by one fails here. A hex digit
  // right after \xff would be read into that escape.
  std::string text = "az AZ 09 {|}~ \x80\xff`@[";
  upperCaseInPlace(text);
  EXPECT_EQ(text, "AZ AZ 09 {|}~ \x80\xff`@[");
}

}  // namespace
}  // namespace tin::baker
