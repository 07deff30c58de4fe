// Folder creation, folder tests, tree deletion (links never followed) and
// the entry-name checks that keep extraction inside its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_handle.h"
#include "platform/fs.h"
#include "support/fs_helpers.h"
#include "tests/common/test_files.h"

namespace {

namespace stdfs = std::filesystem;
namespace fs = tarn::platform;

// Checks the folder helpers against real files below a temporary folder, and the entry-name
// functions on plain strings. The tests write paths with '/', and P turns them into host paths
// below root_. Trees are set up and inspected mostly through std::filesystem, so one helper under
// test does not vouch for another.
class FsHelpersTest : public ::testing::Test {
 protected:
  // root_ ends in a separator, so P can append a name directly.
  void SetUp() override { root_ = dir_.string() + fs::PathSeparator(); }
  // name with '/' turned into the host separator, below the test folder.
  std::string P(const std::string& name) const {
    // A '/' at the end of the name survives as the host separator, which CreateDirectoryPath
    // depends on: "C/D/" makes D, "C/D" would make only C.
    std::string out = root_;
    for (char c : name) out += c == '/' ? fs::PathSeparator() : c;
    return out;
  }
  // The stream is a temporary and closes at the end of the statement, so the file is complete on
  // return. Its folder must exist already.
  static void Touch(const std::string& path) { std::ofstream(path) << "x"; }

  tarn_test::TempFolder folder_{"support"};
  // Refers into folder_, so it has to be declared after it.
  const stdfs::path& dir_ = folder_.Path();
  std::string root_;
};

TEST_F(FsHelpersTest, CreateDirectoryPathMakesTheFoldersOfAPath) {
  // A file path creates its folders, not the file.
  EXPECT_EQ(CreateDirectoryPath(P("A/B/file.txt").c_str()), 1);
  EXPECT_TRUE(stdfs::is_directory(P("A/B")));
  EXPECT_FALSE(stdfs::exists(P("A/B/file.txt")));
  // A trailing separator creates the last folder too.
  EXPECT_EQ(CreateDirectoryPath(P("C/D/").c_str()), 1);
  EXPECT_TRUE(stdfs::is_directory(P("C/D")));
  // Between double quotes.
  EXPECT_EQ(CreateDirectoryPath(("\"" + P("Q/R/") + "\"").c_str()), 1);
  EXPECT_TRUE(stdfs::is_directory(P("Q/R")));
  // Everything there already: 1, nothing changes.
  EXPECT_EQ(CreateDirectoryPath(P("A/B/").c_str()), 1);
  // A file in the way: 0.
  Touch(P("plain"));
  // "plain" is a regular file, so no folder can be made below it.
  EXPECT_EQ(CreateDirectoryPath(P("plain/sub/").c_str()), 0);
  // Too long for the 520-byte buffer: refused, nothing made.
  std::string longPath = P("L/") + std::string(kCreatePathMax, 'x') + fs::PathSeparator();
  EXPECT_EQ(CreateDirectoryPath(longPath.c_str()), 0);
  // L comes before the overlong part, so it would exist if folders were made one by one before the
  // length was checked.
  EXPECT_FALSE(stdfs::exists(P("L")));
  // A network path without its share.
  const std::string unc = std::string(2, fs::PathSeparator()) + "server";
  EXPECT_EQ(CreateDirectoryPath(unc.c_str()), 0);
  EXPECT_EQ(CreateDirectoryPath(static_cast<const char*>(nullptr)), 0);
}

TEST_F(FsHelpersTest, DirectoryExists) {
  stdfs::create_directories(P("d"));
  Touch(P("f"));
  EXPECT_EQ(DirectoryExists(P("d").c_str()), 1);
  EXPECT_EQ(DirectoryExists(P("d/").c_str()), 1);
  EXPECT_EQ(DirectoryExists(P("f").c_str()), 0);
  EXPECT_EQ(DirectoryExists(P("missing").c_str()), 0);
  EXPECT_EQ(DirectoryExists(std::string(300, 'a').c_str()), 0);
  EXPECT_EQ(DirectoryExists(nullptr), 0);
}

TEST_F(FsHelpersTest, DeleteTreeEmptiesTheFolderAndKeepsIt) {
  for (const char* pattern : {"*.*", ""}) {
    SCOPED_TRACE(pattern);
    stdfs::create_directories(P("t/a/b"));
    Touch(P("t/one"));
    Touch(P("t/a/b/two"));
    Touch(P("t/a/ro"));
    // Read-only files, one at the top and one deeper, must go too; Windows refuses to delete such
    // a file until the attribute is cleared.
    fs::SetPathAttributes(P("t/a/ro").c_str(), fs::FS_ATTRIBUTE_READONLY);
    fs::SetPathAttributes(P("t/one").c_str(), fs::FS_ATTRIBUTE_READONLY);
    DeleteTree((P("t/") + pattern).c_str());
    EXPECT_TRUE(stdfs::is_directory(P("t")));
    EXPECT_TRUE(stdfs::is_empty(P("t")));
  }
}

#if !defined(_WIN32)
TEST_F(FsHelpersTest, DeleteTreeRemovesLinksAndNeverWhatTheyPointTo) {
  stdfs::create_directories(P("outside/inner"));
  Touch(P("outside/precious"));
  Touch(P("outside/inner/also"));
  stdfs::create_directories(P("t"));
  // To a check that follows links this looks like a folder, and descending into it would empty
  // "outside".
  stdfs::create_directory_symlink(P("outside"), P("t/folder-link"));
  stdfs::create_symlink(P("outside/precious"), P("t/file-link"));
  // A check that follows links calls this one missing, yet the link itself must go for the folder
  // to end up empty.
  stdfs::create_symlink(P("nowhere"), P("t/dangling"));
  DeleteTree(P("t/*.*").c_str());
  EXPECT_TRUE(stdfs::is_empty(P("t")));
  EXPECT_TRUE(stdfs::exists(P("outside/precious")));
  EXPECT_TRUE(stdfs::exists(P("outside/inner/also")));
}
#endif

TEST(EntryNameTest, NamesThatStayInsideTheirFolder) {
  struct Case {
    const char* name;
    bool safe;
  };
  // Dots count only when they make up a whole part: "a..b" and "..a" pass, while ".." is refused
  // wherever it stands, even in "a/../x", which would end up inside the folder again.
  const Case kCases[] = {
      {"file.txt", true},      {"sub\\file.txt", true},      {"sub/file.txt", true},
      {"a..b", true},          {"..a", true},                {".hidden", true},
      {"a\\.\\b", true},       {"", false},                  {"..", false},
      {"..\\x", false},        {"../x", false},              {"a\\..\\..\\x", false},
      {"a/../x", false},       {"\\x", false},               {"/x", false},
      {"C:\\x", false},        {"c:x", false},               {"\\\\srv\\share\\x", false},
      {"...\\x", false},       {".. \\x", false},            {"a\\..", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << c.name;
  EXPECT_FALSE(IsSafeEntryName(nullptr));
}

TEST(EntryNameTest, JoinUsesTheHostSeparator) {
  const std::string sep(1, fs::PathSeparator());
  EXPECT_EQ(JoinEntryPath("out", "a\\b/c"), "out" + sep + "a" + sep + "b" + sep + "c");
  // A base that already ends in a separator does not get a second one.
  EXPECT_EQ(JoinEntryPath(("out" + sep).c_str(), "x"), "out" + sep + "x");
}

}  // namespace
