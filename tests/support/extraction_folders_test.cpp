// The folders of one extraction: found and made by name in held parents,
// let go and found again within the host's budget, and cleaned up only
// through the folders the run still holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/fs.h"
#include "support/extraction_folders.h"
#include "support/fs_helpers.h"
#include "tests/common/test_files.h"

namespace {

namespace stdfs = std::filesystem;
namespace fs = tarn::platform;

class ExtractionFoldersTest : public ::testing::Test {
 protected:
  // name with '/' turned into the host separator, below the test folder.
  std::string P(const std::string& name) const {
    std::string out = folder_.Path().string() + fs::PathSeparator();
    for (char c : name) out += c == '/' ? fs::PathSeparator() : c;
    return out;
  }
  static void Touch(const std::string& path) { std::ofstream(path) << "x"; }
  // Renames folder away and puts a folder link to outside in its place;
  // false where the host makes no such links.
  static bool SwapForLink(const std::string& folder, const std::string& outside) {
    std::error_code error;
    stdfs::rename(folder, folder + ".away", error);
    if (!error) stdfs::create_directory_symlink(outside, folder, error);
    return !error;
  }

  tarn_test::TempFolder folder_{"extraction_folders"};
};

// More folders than a run keeps open: the ones let go are found again by
// name, and one swapped for a link meanwhile is not.
TEST_F(ExtractionFoldersTest, FoldersLetGoAreFoundAgainUnlessSwapped) {
  stdfs::create_directories(P("out"));
  stdfs::create_directories(P("outside"));
  CExtractionFolders folders(P("out"));
  const size_t count = fs::kHeldFolderBudget == static_cast<size_t>(-1) ? 64 : fs::kHeldFolderBudget + 16;
  for (size_t i = 0; i < count; ++i) {
    const std::string file = P("out/f" + std::to_string(i) + "/sub/a.txt");
    ASSERT_EQ(folders.PrepareFolders(file), nullptr) << file;
    ASSERT_NE(folders.HeldFolderOf(file), fs::kInvalidFolder) << file;
  }
  EXPECT_EQ(folders.CreatedFolders().size(), 2 * count);
  const std::string again = P("out/f0/sub/b.txt");
  EXPECT_EQ(folders.PrepareFolders(again), nullptr);
  EXPECT_NE(folders.HeldFolderOf(again), fs::kInvalidFolder);

  if (!SwapForLink(P("out/f1"), P("outside"))) GTEST_SKIP() << "this host cannot swap a held folder for a link";
  EXPECT_EQ(folders.HeldFolderOf(P("out/f1/sub/b.txt")), fs::kInvalidFolder);
  EXPECT_NE(folders.PrepareFolders(P("out/f1/new/c.txt")), nullptr);
  EXPECT_TRUE(stdfs::is_empty(P("outside")));
}

// Checked per batch: a folder is looked at when its files start and when
// they end. A swap between batches refuses the next file of that folder; a
// swap in the middle of one is found when the batch ends (by the next
// folder, or by the run's last confirmation), and the held folder, not the
// link, took the files in between.
TEST_F(ExtractionFoldersTest, PerBatchChecksFindASwapBetweenAndWithinBatches) {
  struct Case {
    const char* what;
    const char* batch;     // the folder of the batch in hand when a is swapped
    bool swapWithinBatch;  // else after the batch, before coming back
    bool endedByNextFolder;
  };
  const Case cases[] = {
      {"between batches", "a", false, true},
      {"within a batch, next folder", "a", true, true},
      {"within the last batch", "a", true, false},
      {"above a new folder's batch", "a/s", true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = "out" + std::to_string(n++);
    stdfs::create_directories(P(out));
    stdfs::create_directories(P("outside"));
    CExtractionFolders folders(P(out));
    folders.CheckPerBatch();
    const auto use = [&](const std::string& name) {
      const std::string path = P(out + "/" + name);
      if (folders.PrepareFolders(path) != nullptr) return false;
      std::string leaf;
      const fs::FolderHandle held = folders.HeldFolderOf(path, &leaf);
      if (held == fs::kInvalidFolder) return false;
      const fs::FileHandle h = fs::CreateNewFileIn(held, leaf.c_str(), 0);
      fs::CloseFileHandle(h);
      return h != fs::kInvalidFile;
    };
    const std::string batch = std::string(c.batch) + "/";
    ASSERT_TRUE(use("a/1.txt"));
    ASSERT_TRUE(use("b/2.txt"));
    ASSERT_TRUE(use(batch + "3.txt"));
    if (!c.swapWithinBatch) {
      ASSERT_TRUE(use("b/4.txt"));
    }
    if (!SwapForLink(P(out + "/a"), P("outside"))) {
      GTEST_SKIP() << "this host cannot swap a held folder for a link";
    }
    if (c.swapWithinBatch) {
      EXPECT_TRUE(use(batch + "5.txt"));  // the held folder, moved away, takes it
      EXPECT_TRUE(stdfs::exists(P(out + "/a.away/" + batch.substr(2) + "5.txt")));
      if (c.endedByNextFolder) {
        EXPECT_FALSE(use("b/6.txt"));
      }
    } else {
      EXPECT_FALSE(use("a/5.txt"));
    }
    EXPECT_EQ(folders.ConfirmFolderInUse(), !c.swapWithinBatch);
    EXPECT_TRUE(stdfs::is_empty(P("outside"))) << "written through the link";
  }
}

// Clean-up deletes its files and folders through the held folders, deepest
// first, keeps a folder that holds someone else's file, and deletes nothing
// through a folder swapped for a link.
TEST_F(ExtractionFoldersTest, CleanUpGoesOnlyThroughTheFoldersItHolds) {
  stdfs::create_directories(P("out"));
  stdfs::create_directories(P("outside"));
  Touch(P("outside/a.txt"));
  CExtractionFolders folders(P("out"));
  for (const char* name : {"out/keep/deep/a.txt", "out/keep/b.txt", "out/swapped/a.txt"}) {
    ASSERT_EQ(folders.PrepareFolders(P(name)), nullptr) << name;
    const fs::FileHandle h = fs::CreateNewFileIn(folders.HeldFolderOf(P(name)), "a.txt", 0);
    ASSERT_NE(h, fs::kInvalidFile) << name;
    fs::CloseFileHandle(h);
  }
  Touch(P("out/keep/theirs.txt"));
  using Removal = CExtractionFolders::Removal;
  EXPECT_EQ(folders.DeleteExtractedFile(P("out/keep/deep/a.txt")), Removal::Done);
  EXPECT_EQ(folders.DeleteExtractedFile(P("out/keep/a.txt")), Removal::Done);
  EXPECT_EQ(folders.DeleteExtractedFile(P("out/keep/b.txt")), Removal::Left);  // never made
  const bool swapped = SwapForLink(P("out/swapped"), P("outside"));
  if (swapped) {
    EXPECT_EQ(folders.DeleteExtractedFile(P("out/swapped/a.txt")), Removal::Swapped);
  }
  EXPECT_EQ(folders.RemoveCreatedFolders(), swapped ? Removal::Swapped : Removal::Left);
  EXPECT_FALSE(stdfs::exists(P("out/keep/deep")));
  EXPECT_TRUE(stdfs::exists(P("out/keep/theirs.txt")));
  EXPECT_TRUE(stdfs::exists(P("outside/a.txt")));
}

// Emptying a held folder removes a link inside it, never what it points to.
TEST_F(ExtractionFoldersTest, EmptyingAHeldFolderRemovesLinksNotTheirTargets) {
  stdfs::create_directories(P("t/sub/deeper"));
  Touch(P("t/sub/deeper/f.txt"));
  Touch(P("t/top.txt"));
  stdfs::create_directories(P("outside"));
  Touch(P("outside/theirs.txt"));
  std::error_code error;
  stdfs::create_directory_symlink(P("outside"), P("t/link"), error);
  const fs::FolderHandle held = fs::OpenDestinationFolder(P("t").c_str());
  ASSERT_NE(held, fs::kInvalidFolder);
  EXPECT_TRUE(EmptyHeldFolder(held));
  fs::CloseFolder(held);
  EXPECT_TRUE(stdfs::is_empty(P("t")));
  EXPECT_TRUE(stdfs::exists(P("outside/theirs.txt")));
}

}  // namespace
