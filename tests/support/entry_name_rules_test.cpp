// Which entry names may be extracted and which may be stored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/entry_name_rules.h"

namespace {

// Checks EntryNameProblem, which answers null for an acceptable name and otherwise a text giving
// the reason, and EntryNamesMatch, which compares a name with a stored field. The table test asks
// about each name twice, once per EntryNameUse, and compares only whether a reason came back; the
// later tests pin the length limit and the wording of three reasons. No row is refused for Extract
// yet accepted for Create, so storing is at least as strict as extracting.
struct NameCase {
  const char* name;
  bool extractOk;
  bool createOk;
};

class EntryNameRulesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryNameRulesTest, AcceptsOrRefusesAsWindowsWouldWriteIt) {
  const NameCase& c = GetParam();
  EXPECT_EQ(EntryNameProblem(c.name, EntryNameUse::Extract) == nullptr, c.extractOk) << c.name;
  EXPECT_EQ(EntryNameProblem(c.name, EntryNameUse::Create) == nullptr, c.createOk) << c.name;
}

// Near misses test the device rule from both sides: com0, lpt10 and console.log pass, while "nul
// .txt" is refused although a space follows the stem. With no name generator, googletest numbers
// the cases, so a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Names, EntryNameRulesTest,
    ::testing::Values(NameCase{"readme.txt", true, true}, NameCase{"bin\\app.exe", true, true},
                      NameCase{"a/b/c.txt", true, true}, NameCase{"folder\\", true, true},
                      NameCase{"con.txt.bak", false, false},  // the stem before the first dot counts
                      NameCase{"console.log", true, true}, NameCase{"com0", true, true},
                      NameCase{"lpt10", true, true},
                      // Escapes.
                      NameCase{"", false, false}, NameCase{"\\abs", false, false}, NameCase{"/abs", false, false},
                      NameCase{"..\\evil", false, false}, NameCase{"a\\..\\..\\b", false, false},
                      NameCase{"...\\x", false, false}, NameCase{".. \\x", false, false},
                      NameCase{"C:\\x", false, false}, NameCase{"C:x", false, false},
                      NameCase{"a\\\\b", false, false},
                      // Devices, in any case and with any extension.
                      NameCase{"nul.txt", false, false}, NameCase{"aux", false, false}, NameCase{"CON", false, false},
                      NameCase{"dir\\Com1.log", false, false}, NameCase{"LPT9", false, false},
                      NameCase{"conout$", false, false}, NameCase{"nul .txt", false, false},
                      // Streams and control characters.
                      NameCase{"a.txt:stream", false, false}, NameCase{"a\nb", false, false},
                      NameCase{"x\x1b[2Jy", false, false},
                      // What Windows would change: refused only when storing.
                      NameCase{"trailing.", true, false}, NameCase{"trailing ", true, false},
                      NameCase{"dir.\\file", true, false}, NameCase{"what?", true, false},
                      NameCase{"a|b", true, false}, NameCase{"<x>", true, false}));

TEST(EntryNameRulesLength, RefusesNamesTheRecordCannotHold) {
  // Create keeps no room for a destination folder: extraction takes long paths.
  for (EntryNameUse use : {EntryNameUse::Extract, EntryNameUse::Create}) {
    // 255 characters and the NUL make 256 bytes, the width of the field in the matching test
    // below.
    EXPECT_EQ(EntryNameProblem(std::string(255, 'a').c_str(), use), nullptr);
    EXPECT_STREQ(EntryNameProblem(std::string(256, 'a').c_str(), use), "is longer than 255 characters");
  }
}

TEST(EntryNameRulesReason, SaysWhatIsWrong) {
  EXPECT_STREQ(EntryNameProblem("nul.txt", EntryNameUse::Extract), "names a Windows device");
  EXPECT_STREQ(EntryNameProblem("..\\x", EntryNameUse::Extract), "reaches outside the destination folder");
}

// Only A-Z fold, whatever the locale; a damaged field without its NUL ends
// at the field's size.
TEST(EntryNamesMatch, WholeNamesWithOnlyAsciiLettersFolded) {
  char unterminated[256];
  std::memset(unterminated, 'a', sizeof(unterminated));
  // '@' (0x40) and '`' (0x60) differ only by bit 0x20, the bit that separates ASCII cases, so
  // folding by that bit alone would wrongly match them. 0xC9 and 0xE9 are a case pair in Latin-1
  // and must still differ.
  const struct {
    const char* name;
    const char* field;
    bool match;
  } cases[] = {
      {"Setup\EULA.rtf", "setup\eula.RTF", true}, {"eula.rtf", "eula.rtf.bak", false},
      {"eula.rtf", "eula.rt", false},              {"\xc9t\xe9.txt", "\xe9t\xe9.txt", false},
      {"a_b", "A_B", true},                        {"a@b", "a`b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EntryNamesMatch(c.name, c.field), c.match) << c.name << " / " << c.field;
  EXPECT_TRUE(EntryNamesMatch(std::string(256, 'A').c_str(), unterminated));
  // 255 letters against a full field of 256: a common prefix is not a match.
  EXPECT_FALSE(EntryNamesMatch(std::string(255, 'a').c_str(), unterminated));
}

}  // namespace
