// Entry names and patterns as tarnpack's list, test, extract and
// create --exclude take them; names as the text views show them.
#include <gtest/gtest.h>

#include <string>

#include "tools/tarnpack/display_name.h"
#include "tools/tarnpack/name_pattern.h"

namespace tarnpack {
namespace {

struct SelectCase {
  const char* pattern;
  const char* name;
  bool selected;
};

class PatternSelectsTest : public ::testing::TestWithParam<SelectCase> {};

TEST_P(PatternSelectsTest, AsWindowsComparesNames) {
  const SelectCase& c = GetParam();
  EXPECT_EQ(PatternSelects(EntryKey(c.pattern), EntryKey(c.name)), c.selected) << c.pattern << " / " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternSelectsTest,
    ::testing::Values(
        // Whole names, either separator, case ignored.
        SelectCase{"docs\\a.txt", "docs\\a.txt", true}, SelectCase{"DOCS/A.TXT", "docs\\a.txt", true},
        SelectCase{"docs\\a.tx", "docs\\a.txt", false},
        // A folder selects what lies in it, but not a name that merely begins like it.
        SelectCase{"docs", "docs\\sub\\a.txt", true}, SelectCase{"docs/", "docs\\a.txt", true},
        SelectCase{"doc", "docs\\a.txt", false}, SelectCase{"docs\\sub", "docs\\subway.txt", false},
        // A bare pattern also matches any single part.
        SelectCase{"*.txt", "docs\\a.txt", true}, SelectCase{"sub", "docs\\sub\\a.txt", true},
        SelectCase{"a?txt", "docs\\a.txt", true},
        // * and ? stay inside one part.
        SelectCase{"docs\\*", "docs\\sub\\a.txt", true},  // the folder docs\sub is selected
        SelectCase{"d*\\a.txt", "docs\\sub\\a.txt", false}, SelectCase{"docs?sub", "docs\\sub", false},
        SelectCase{"*", "a\\b", true}, SelectCase{"x*y*z", "xaybz", true}, SelectCase{"x*y*z", "xaybq", false},
        SelectCase{"", "a", false}));

TEST(EntrySelection, EmptyMeansEverythingAndUnmatchedPatternsAreKept) {
  EntrySelection all({});
  EXPECT_TRUE(all.Selects("anything"));
  EntrySelection some({"*.dll", "readme.txt", "nothing"});
  EXPECT_TRUE(some.Selects("bin\\x.DLL"));
  EXPECT_TRUE(some.Selects("README.TXT"));
  EXPECT_FALSE(some.Selects("bin\\x.exe"));
  EXPECT_EQ(some.Unmatched(), std::vector<std::string>{"nothing"});
}

TEST(EntryKey, NamesWindowsWritesToOneFileShareAKey) {
  EXPECT_EQ(EntryKey("Dir/Sub\\File.TXT"), EntryKey("dir\\sub/file.txt"));
  EXPECT_NE(EntryKey("a.txt"), EntryKey("a.txt "));
}

TEST(DisplayName, ControlCharactersCannotFakeRowsOrDriveTheTerminal) {
  EXPECT_EQ(DisplayName("plain\\name.txt"), "plain\\name.txt");
  EXPECT_EQ(DisplayName("evil\nrow\x1b[2J\x7f"), "evil\\x0Arow\\x1B[2J\\x7F");
  EXPECT_EQ(DisplayName("caf\xc3\xa9"), "caf\xc3\xa9");  // bytes above 0x7F pass as they are
}

}  // namespace
}  // namespace tarnpack
