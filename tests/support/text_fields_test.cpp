// The shared text helpers: fixed-width record fields both ways, token
// replacement and the one placeholder of a string-table text.
#include "support/text_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using tarn::text::FieldText;
using tarn::text::FillPlaceholder;
using tarn::text::ReplaceAll;
using tarn::text::SetFieldText;

TEST(FieldTextTest, StopsAtTheFirstNulOrAtTheFieldsEnd) {
  const char terminated[8] = {'a', 'b', 0, 'c', 'd', 0, 0, 0};
  const char full[4] = {'w', 'x', 'y', 'z'};  // no NUL: the next bytes are not the field's
  EXPECT_EQ(FieldText(terminated), "ab");
  EXPECT_EQ(FieldText(full), "wxyz");
  EXPECT_EQ(FieldText(full, 2), "wx");
}

TEST(FieldTextTest, SettingATextZeroFillsAndRefusesWhatDoesNotFit) {
  struct Case {
    std::string text;
    bool fits;
    std::string stored;
  } cases[] = {
      {"", true, ""},
      {"abc", true, "abc"},
      {"abcdefg", true, "abcdefg"},  // width - 1 characters and the NUL
      {"abcdefgh", false, "abcdefg"},
  };
  for (const Case& c : cases) {
    char field[8];
    std::memset(field, 'q', sizeof(field));
    EXPECT_EQ(SetFieldText(field, c.text), c.fits) << c.text;
    EXPECT_EQ(FieldText(field), c.stored) << c.text;
    for (size_t i = c.stored.size(); i < sizeof(field); ++i) EXPECT_EQ(field[i], 0) << c.text << " at " << i;
  }
}

TEST(ReplaceAllTest, EveryOccurrenceLeftToRightNeverInsideWhatWasPutIn) {
  struct Case {
    std::string text, from, to, result;
    int count;
  } cases[] = {
      {"aXbXXc", "X", "yy", "ayybyyyyc", 3},
      {"none", "X", "y", "none", 0},
      {"", "X", "y", "", 0},
      {"%*%*", "%*", "%*%*", "%*%*%*%*", 2},  // the replacement is not scanned again
      {"abc", "", "z", "abc", 0},             // an empty token replaces nothing
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ReplaceAll(text, c.from, c.to), c.count) << c.text;
    EXPECT_EQ(text, c.result) << c.text;
  }
}

TEST(FillPlaceholderTest, OnlyTheFirstPlaceholderAndTheArgumentAsData) {
  EXPECT_EQ(FillPlaceholder(std::string("The file %s exists. %s"), std::string("a%sb%d")),
            "The file a%sb%d exists. %s");
  EXPECT_EQ(FillPlaceholder(std::wstring(L"no placeholder"), std::wstring(L"x")), L"no placeholder");
  EXPECT_EQ(FillPlaceholder(std::wstring(L"[%s]"), std::wstring(L"\u00e9")), L"[\u00e9]");
}

}  // namespace
