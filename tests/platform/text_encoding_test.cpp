// Shift-JIS (CP932) and UTF-8 conversions.
#include <gtest/gtest.h>

#include <string>

#include "platform/text_encoding.h"

namespace qelm {
namespace {

// Every ASCII byte, alone and between others, is the same byte in both
// encodings (0x5C and 0x7E included).
TEST(TextEncodingTest, AsciiBytesStayTheSame) {
  for (int b = 0; b < 0x80; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string framed = "a" + one + "z";
    EXPECT_EQ(SjisToUtf8(one), one) << b;
    EXPECT_EQ(Utf8ToSjis(one), one) << b;
    EXPECT_EQ(SjisToUtf8(framed), framed) << b;
    EXPECT_EQ(Utf8ToSjis(framed), framed) << b;
  }
  EXPECT_EQ(SjisToUtf8(""), "");
}

TEST(TextEncodingTest, JapaneseTextIsConverted) {
  const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea\\~";  // 日本語\~
  const std::string utf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\\~";
  EXPECT_EQ(SjisToUtf8(sjis), utf8);
  EXPECT_EQ(Utf8ToSjis(utf8), sjis);
  // A byte that starts no character is left out; the rest is converted.
  EXPECT_EQ(SjisToUtf8("A\xa0\x93\xfa"), "A\xe6\x97\xa5");
}

}  // namespace
}  // namespace qelm
