/*
 * Checks the Unicode helpers on small literals, with bytes written as escapes where the exact
 * encoding matters.
 */
#include "core/base/unicode.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// Text already in form C must come back unchanged, so that normalising twice does no harm.
TEST(Unicode, NormalisesToFormC) {
  const std::string nfd = "cafe\xCC\x81.md";  // e + combining acute
  const std::string composed = "caf\xC3\xA9.md";
  EXPECT_EQ(nfc(nfd), composed);
  EXPECT_EQ(nfc(composed), composed);
  EXPECT_EQ(nfc("plain/ascii"), "plain/ascii");
  EXPECT_EQ(nfc("bad\xFF"), "bad\xFF") << "invalid UTF-8 is left alone";
}

TEST(Unicode, LowercasesSimply) {
  EXPECT_EQ(simple_lowercase("ÄBC Straße ΣΑ"), "äbc straße σα");
  // U+0130 has a full lowercase form of two code points; the simple mapping gives one, and the
  // text shrinks from two bytes to one.
  EXPECT_EQ(simple_lowercase("\xC4\xB0"), "i") << "one to one: no combining dot is added";
}

TEST(Unicode, TrimsUnicodeWhiteSpace) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases{
      {"  a b  ", "a b"},
      {"\t\n a\r\n", "a"},
      {"\xC2\xA0x\xE2\x80\x83", "x"},      // no-break space, em space
      {"\xE3\x80\x80", ""},                // ideographic space only
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not white space
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
}

TEST(Unicode, ValidatesAndReplacesInvalidSequences) {
  EXPECT_TRUE(is_valid_utf8("ok \xE2\x82\xAC"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));      // cut short
  // The literals are split because a hex escape takes as many digits as follow, and "b" is a hex
  // digit.
  EXPECT_EQ(utf8_lossy("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  // Six bytes in characters of one, two and three bytes.
  EXPECT_EQ(count_chars("a\xC3\xA9\xE2\x82\xAC"), 3u);
}

}  // namespace
}  // namespace tv
