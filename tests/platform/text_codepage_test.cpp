// UTF-8 to the package code pages and back, exactly or not at all: the same
// table holds for the C library's tables (Linux) and the system's (Windows).
#include <gtest/gtest.h>

#include <string>

#include "platform/text_codepage.h"

namespace {

using tarn::platform::CodePageToUtf8;
using tarn::platform::TextConversion;
using tarn::platform::Utf8ToCodePage;

TEST(TextCodePageTest, NamesRoundTripInTheirCodePage) {
  struct Case {
    unsigned codePage;
    std::string utf8;
    std::string stored;
  };
  const Case kCases[] = {
      {1252, "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9.txt", "\xDCn\xEF" "c\xF8" "d\xE9.txt"},  // Ünïcødé.txt
      {1252, "\xE2\x82\xAC 5", "\x80 5"},                                                   // € 5
      {1250, "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xA3\xF3" "d\x9F"},                           // Łódź
      {1251, "\xD0\x9F\xD1\x80\xD0\xB8", "\xCF\xF0\xE8"},                                   // При
      // ソフト表: two of the double-byte characters end in 0x5C.
      {932, "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\xE8\xA1\xA8", "\x83\x5C\x83\x74\x83\x67\x95\x5C"},
      {936, "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},                                // 中文
      {65001, "\xE6\x97\xA5 \xC3\x9C", "\xE6\x97\xA5 \xC3\x9C"},
      {932, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + c.utf8);
    std::string stored, back;
    ASSERT_EQ(Utf8ToCodePage(c.utf8, c.codePage, &stored), TextConversion::Ok);
    EXPECT_EQ(stored, c.stored);
    ASSERT_EQ(CodePageToUtf8(stored, c.codePage, &back), TextConversion::Ok);
    EXPECT_EQ(back, c.utf8);
  }
}

TEST(TextCodePageTest, WhatACodePageCannotHoldIsRefusedNotApproximated) {
  struct Case {
    unsigned codePage;
    std::string utf8;
    TextConversion expected;
  };
  const Case kCases[] = {
      {1252, "\xE6\x97\xA5", TextConversion::Unrepresentable},     // 日
      {1252, "\xC4\x81", TextConversion::Unrepresentable},         // ā: a best fit would give "a"
      {1252, "\xE2\x88\x9E", TextConversion::Unrepresentable},     // ∞: a best fit would give "8"
      {932, "\xC3\x9C", TextConversion::Unrepresentable},          // Ü
      {1251, "\xC3\xA9", TextConversion::Unrepresentable},         // é
      {1258, "\xE1\xBA\xBF", TextConversion::Unrepresentable},     // ế: only as e-circumflex + combining acute
      {932, "\xF3\xA0\x81\x8F", TextConversion::Unrepresentable},    // a plane-14 tag character, which a converter may drop
      {1252, "\xC3", TextConversion::InvalidInput},                // cut UTF-8
      {65001, "\xFF", TextConversion::InvalidInput},
      {437, "a", TextConversion::Unsupported},                     // not a package code page
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + c.utf8);
    std::string stored = "untouched";
    EXPECT_EQ(Utf8ToCodePage(c.utf8, c.codePage, &stored), c.expected);
    EXPECT_EQ(stored, "untouched");
  }
}

TEST(TextCodePageTest, ReadingOddBytesNeverLosesTheRest) {
  std::string utf8;
  // 1252 leaves 0x81 undefined; it reads as U+0081 (as Windows reads it), so
  // old packages whose names hold UTF-8 bytes still read in full.
  EXPECT_EQ(CodePageToUtf8("A\x81" "B", 1252, &utf8), TextConversion::Ok);
  EXPECT_EQ(utf8, "A\xC2\x81" "B");
  // A lead byte with no second byte in 932.
  EXPECT_EQ(CodePageToUtf8("ab\x83", 932, &utf8), TextConversion::InvalidInput);
  EXPECT_EQ(utf8.substr(0, 2), "ab");
  EXPECT_GT(utf8.size(), 2u);
}

}  // namespace
