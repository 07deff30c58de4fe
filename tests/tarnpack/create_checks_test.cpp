// What `tarnpack create` checks before it writes: the limits a description
// file is held to, the faults it gathers and where it places them, the
// names it offers for a mistyped one, and the output's folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tarnpack/create_faults.h"
#include "tools/tarnpack/description_bounds.h"
#include "tools/tarnpack/name_suggestions.h"
#include "tools/tarnpack/output_folder.h"

namespace tarnpack {
namespace {

// Exercises the helpers separately on plain strings and small structs, without writing an archive:
// the scan for description limits, the ordering of faults, the choice of similar names and the
// split of an output path. Dotted builds a key of a chosen number of parts, so Dotted(3) is
// "a.a.a", and the boundary cases follow the limit constants when those change. The cases that use
// a fixed 80 parts or brackets prove something only while the limits stay below 80.
std::string Dotted(size_t parts) {
  std::string key = "a";
  for (size_t i = 1; i < parts; ++i) key += ".a";
  return key;
}

struct BoundsCase {
  const char* what;
  std::string text;
  size_t line;  // 0: within the limits
};

class DescriptionBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(DescriptionBoundsTest, RefusesAtTheLineThatPassesALimit) {
  const BoundsCase& c = GetParam();
  size_t line = 0;
  std::string reason;
  const bool within = CheckDescriptionBounds(c.text, line, reason);
  EXPECT_EQ(within, c.line == 0) << c.what << ": " << reason;
  if (!within) {
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_FALSE(reason.empty());
  }
}

const std::string kDeep = Dotted(kDescriptionMaxKeyParts + 1) + " = 1\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionBoundsTest,
    ::testing::Values(
        BoundsCase{"longest key", Dotted(kDescriptionMaxKeyParts) + " = 1\n", 0},
        BoundsCase{"key one part too long", "x = 1\n" + kDeep, 2},
        BoundsCase{"table header", "[" + Dotted(kDescriptionMaxKeyParts + 1) + "]\n", 1},
        BoundsCase{"quoted parts count", "\"a\"." + Dotted(kDescriptionMaxKeyParts - 1) + ".\"b\" = 1", 1},
        BoundsCase{"deepest array", "x = " + std::string(kDescriptionMaxNesting, '[') + std::string(kDescriptionMaxNesting, ']'), 0},
        BoundsCase{"array one too deep", "x = " + std::string(kDescriptionMaxNesting + 1, '['), 1},
        BoundsCase{"inline tables nest too", "x = " + std::string(kDescriptionMaxNesting + 1, '{'), 1},
        BoundsCase{"one key after another", "a.b = 1\n" + std::string(40, 'x') + " = 'a.b'\nc.d = [1.5, 2.5]\n", 0},
        BoundsCase{"dots and brackets in strings", "info = \"" + Dotted(80) + std::string(80, '[') + "\"\n", 0},
        BoundsCase{"in a comment", "# " + Dotted(80) + std::string(80, '[') + "\n", 0},
        BoundsCase{"in a multi-line string", "p = '''\n" + Dotted(80) + "\n'''\n", 0},
        BoundsCase{"after a multi-line string that ends in quotes", "t = \"\"\"a\"\"\"\"\"\n" + kDeep, 2},
        BoundsCase{"an escaped quote does not end a string", "t = \"a\\\"" + Dotted(80) + "\"\n" + kDeep, 2},
        BoundsCase{"a literal string takes no escapes", "t = 'C:\\' " + Dotted(80), 1},
        BoundsCase{"an unclosed string ends with its line", "t = \"open\n" + kDeep, 2},
        BoundsCase{"too large", std::string(kDescriptionMaxBytes + 1, '\n'), kDescriptionMaxBytes + 1}));

TEST(CreateFaultsTest, TheFilesFaultsInLineOrderThenTheCommandLines) {
  OptionPlaces places;
  places.file = "p.toml";
  places.lines["--jobs"] = {7};
  places.lines["--exclude"] = {3, 4};
  places.lines["--run"] = {9};
  places.commandLineCounts["--run"] = 1;  // the command line's --run wins
  CreateFaults faults(places);
  faults.AtOption("--jobs", "jobs");
  faults.Usage("usage");
  faults.AtOption("--exclude", 1, "second exclude");
  faults.AtOption("--exclude", 2, "command-line exclude");
  faults.AtOption("--run", "run");
  faults.Add(2, "first line\nsecond line");
  const std::vector<std::string> want = {"p.toml:2: first line", "second line",  "p.toml:4: second exclude",
                                         "p.toml:7: jobs",        "usage",        "command-line exclude",
                                         "run"};
  EXPECT_EQ(faults.Lines(), want);
}

TEST(CreateFaultsTest, WithoutAFileEveryFaultIsTheCommandLines) {
  OptionPlaces places;
  places.lines["--jobs"] = {7};
  CreateFaults faults(places);
  // With places.file empty, the line number 3 is dropped and the bare message remains.
  faults.Add(3, "b");
  faults.AtOption("--jobs", "a");
  EXPECT_EQ(faults.Lines(), (std::vector<std::string>{"b", "a"}));
}

struct SuggestionCase {
  const char* wanted;
  std::vector<std::string> names;
  std::vector<std::string> offered;
};

class CloseNamesTest : public ::testing::TestWithParam<SuggestionCase> {};

TEST_P(CloseNamesTest, OffersTheNamesMeant) {
  const SuggestionCase& c = GetParam();
  EXPECT_EQ(CloseNames(c.wanted, c.names), c.offered) << c.wanted;
}

// Case, and a folder the wanted name lacks, do not count against a match, and '/' equals '\'; the
// names are offered as they were listed. "a.exe" is three changes in five from "b.txt", too far to
// offer. All four tool names are one edit away, but just the first three are given.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloseNamesTest,
    ::testing::Values(
        SuggestionCase{"acmee.exe", {"readme.txt", "acme.exe"}, {"acme.exe"}},
        SuggestionCase{"app.exe", {"myapp\\app.exe", "myapp\\apt.exe"}, {"myapp\\app.exe", "myapp\\apt.exe"}},
        SuggestionCase{"SETPU.EXE", {"bin\\setup.exe"}, {"bin\\setup.exe"}},  // two edits in nine
        SuggestionCase{"bin/stup.exe", {"bin\\setup.exe"}, {"bin\\setup.exe"}},
        SuggestionCase{"a.exe", {"b.txt", "readme.txt"}, {}},
        SuggestionCase{"tool.exe", {"tool1.exe", "tool2.exe", "tool3.exe", "tool4.exe"},
                       {"tool1.exe", "tool2.exe", "tool3.exe"}}));

TEST(EditDistanceTest, CountsInsertionsDeletionsAndChanges) {
  EXPECT_EQ(EditDistance("", ""), 0u);
  EXPECT_EQ(EditDistance("abc", ""), 3u);
  // Change k to s, change e to i, add g: three edits.
  EXPECT_EQ(EditDistance("kitten", "sitting"), 3u);
  EXPECT_EQ(EditDistance("acme", "acmee"), 1u);
}

TEST(ParentFolderTest, KeepsTheRootAndDropsSeparators) {
#if defined(_WIN32)
  // The root keeps its separator, because "C:" alone means the current folder of that drive.
  EXPECT_EQ(ParentFolder("C:\\setup.exe"), "C:\\");
  EXPECT_EQ(ParentFolder("dist\\sub\\setup.exe"), "dist\\sub");
#endif
  EXPECT_EQ(ParentFolder("dist/sub/setup.exe"), "dist/sub");
  EXPECT_EQ(ParentFolder("dist//setup.exe"), "dist");
  EXPECT_EQ(ParentFolder("/setup.exe"), "/");
  // A bare name gives an empty string, not ".", so callers must handle empty as having no folder
  // part.
  EXPECT_EQ(ParentFolder("setup.exe"), "");
  EXPECT_EQ(ParentFolder("dist"), "");
}

}  // namespace
}  // namespace tarnpack
