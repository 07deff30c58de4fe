// The staging folder create builds in: its name tells its owner, a later
// create removes those of ended runs (putting back an earlier output that
// a killed commit had set aside) and leaves living runs' alone; a commit
// replaces the earlier output and its volumes and removes the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.h"
#include "tests/common/test_files.h"
#include "tools/tarnpack/output_folder.h"
#include "tools/tarnpack/staged_output.h"

namespace tarnpack {
namespace {

using tarn_test::ReadFileBytes;
using tarn_test::TempFolder;
using tarn_test::WriteFileBytes;

tarn_test::Bytes Text(const std::string& s) { return {s.begin(), s.end()}; }

// A process id no process has: a running program's id, once it has ended,
// is not reliably free again, but the top of the range is never given out.
constexpr unsigned long kEndedRun = 4294967294ul;

TEST(StagedOutputTest, NamesTellTheirOwner) {
  struct Case {
    const char* name;
    bool staging;
    unsigned long owner;
  };
  const Case cases[] = {{".tarnpack-123.tmp", true, 123},     {".tarnpack-123-4.tmp", true, 123},
                        {"app\\.tarnpack-7.tmp", true, 7},     {".tarnpack-.tmp", false, 0},
                        {".tarnpack-12a.tmp", false, 0},       {".tarnpack-1-.tmp", false, 0},
                        {".tarnpack-1-2-3.tmp", false, 0},     {"tarnpack-1.tmp", false, 0},
                        {".tarnpack-99999999999.tmp", false, 0}};
  for (const Case& c : cases) {
    unsigned long owner = 0;
    EXPECT_EQ(StagedOutput::IsStagingFolderName(c.name, &owner), c.staging) << c.name;
    if (c.staging) {
      EXPECT_EQ(owner, c.owner) << c.name;
    }
  }
}

TEST(StagedOutputTest, RemovesEndedRunsFoldersOnly) {
  TempFolder dir("staged");
  const std::string ended = dir.PathOf(".tarnpack-" + std::to_string(kEndedRun) + ".tmp");
  const std::string living = dir.PathOf(".tarnpack-" + std::to_string(tarn::platform::CurrentProcessId()) + ".tmp");
  const std::string foreign = dir.PathOf(".tarnpack-" + std::to_string(kEndedRun) + "-1.tmp");
  for (const std::string& f : {ended, living, foreign}) std::filesystem::create_directory(f);
  ASSERT_TRUE(WriteFileBytes(ended + "/setup.exe", Text("partial")));
  ASSERT_TRUE(WriteFileBytes(living + "/setup.exe", Text("being built")));
  std::filesystem::create_directory(foreign + "/not-ours");  // a folder in it: not a staging folder of ours

  StagedOutput::RemoveStaleStaging(dir.Path().string());
  EXPECT_FALSE(std::filesystem::exists(ended));
  EXPECT_TRUE(std::filesystem::exists(living + "/setup.exe"));
  EXPECT_TRUE(std::filesystem::exists(foreign + "/not-ours"));
}

TEST(StagedOutputTest, PutsBackAVolumeAKilledCommitSetAside) {
  TempFolder dir("staged");
  const std::string staging = dir.PathOf(".tarnpack-" + std::to_string(kEndedRun) + ".tmp");
  std::filesystem::create_directory(staging);
  ASSERT_TRUE(WriteFileBytes(dir.PathOf("set.1"), Text("new volume 1")));  // moved in before the kill
  ASSERT_TRUE(WriteFileBytes(staging + "/~old.set.1", Text("old volume 1")));
  ASSERT_TRUE(WriteFileBytes(staging + "/set.tka", Text("new archive")));  // not moved yet
  StagedOutput::RemoveStaleStaging(dir.Path().string());
  EXPECT_EQ(ReadFileBytes(dir.PathOf("set.1")), Text("old volume 1"));
  EXPECT_FALSE(std::filesystem::exists(staging));

  // The archive moved: the commit was done, and what waits is only the old copy.
  std::filesystem::create_directory(staging);
  ASSERT_TRUE(WriteFileBytes(staging + "/~old.set.1", Text("old volume 1, again")));
  StagedOutput::RemoveStaleStaging(dir.Path().string());
  EXPECT_EQ(ReadFileBytes(dir.PathOf("set.1")), Text("old volume 1"));
  EXPECT_FALSE(std::filesystem::exists(staging));
}

TEST(StagedOutputTest, CommitReplacesTheOutputAndRemovesItsFolder) {
  TempFolder dir("staged");
  const std::string output = dir.PathOf("out.tka");
  ASSERT_TRUE(WriteFileBytes(output, Text("earlier")));
  {
    StagedOutput staged(output, false, false);
    std::string error;
    ASSERT_TRUE(staged.Prepare(&error)) << error;
    ASSERT_TRUE(WriteFileBytes(staged.BuildPath(), Text("new")));
    ASSERT_TRUE(staged.Commit(&error)) << error;
  }
  EXPECT_EQ(ReadFileBytes(output), Text("new"));
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().filename().string(), "out.tka");
}

TEST(OutputFolderTest, MakesMissingFoldersAndRemovesThemUnlessKept) {
  TempFolder dir("staged");
  {
    OutputFolder folder(dir.PathOf("a/b/out.exe"));
    std::string error;
    ASSERT_TRUE(folder.Make(&error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir.PathOf("a/b")));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.PathOf("a")));  // a failed create leaves none of them
  {
    OutputFolder folder(dir.PathOf("a/b/out.exe"));
    std::string error;
    ASSERT_TRUE(folder.Make(&error)) << error;
    folder.Keep();
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.PathOf("a/b")));
  ASSERT_TRUE(WriteFileBytes(dir.PathOf("file"), Text("x")));
  OutputFolder blocked(dir.PathOf("file/sub/out.exe"));
  std::string error;
  EXPECT_FALSE(blocked.Make(&error));
  EXPECT_NE(error.find("sub"), std::string::npos) << error;
}

}  // namespace
}  // namespace tarnpack
