// What an added file's record keeps: the same attributes from every host,
// the modification time for the access time, and times clamped to a release
// time — on the plain path and through the block pipeline alike.
#include <gtest/gtest.h>

#include <memory>

#include "packager/block_pipeline.h"
#include "packager/stored_file_facts.h"
#include "packager_fixture.h"
#include "platform/file_handle.h"
#include "platform/fs.h"

namespace packager_test {
namespace {

namespace fs = tarn::platform;

constexpr uint64_t kWritten = 0x01D9A0002A3B4C50ull;     // 2023
constexpr uint64_t kAccessed = kWritten + 3600ull * 10000000;  // an hour later: the build's own read
constexpr uint64_t kCreated = kWritten - 3600ull * 10000000;

uint64_t Join(const TARN_FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

TEST(StoredAttributesTest, KeepsOnlyWhatMeansSomethingOnTheTarget) {
  struct Case {
    uint32_t host;
    uint32_t stored;
  };
  const Case kCases[] = {
      {0x0020, 0x0080},          // Windows: a new file carries the archive bit
      {0x0080, 0x0080},          // POSIX: a plain file
      {0x0021, 0x0001},          // read-only stays, archive goes
      {0x2026, 0x0006},          // hidden and system stay; not-indexed and archive go
      {fs::FS_INVALID_ATTRIBUTES, 0x0080},
  };
  for (const Case& c : kCases) EXPECT_EQ(StoredAttributes(c.host), c.stored) << std::hex << c.host;
}

class StoredFactsTest : public PackagerTest, public ::testing::WithParamInterface<int> {
 protected:
  // Adds one file whose times are set on disk, with jobs threads (1: no
  // pipeline), and returns its record.
  LONG_FILE_DATA AddWithTimes(uint64_t latest) {
    const std::string source = PathOf("src/file.txt");
    WriteFile(source, TextBytes(40000));
    fs::FileHandle h = fs::OpenFileHandle(source.c_str(), fs::FILE_ACCESS_READ | fs::FILE_ACCESS_WRITE,
                                          fs::FileCreation::OpenExisting, fs::FILE_SHARE_READ_ACCESS);
    fs::FileTimes times;
    times.creation = kCreated;
    times.lastAccess = kAccessed;
    times.lastWrite = kWritten;
    EXPECT_TRUE(fs::SetHandleTimes(h, times));
    fs::CloseFileHandle(h);

    const std::string archivePath = PathOf("a.tarn");
    LONG_FILE_DATA info{};
    {
      CTarnArchive archive;
      ARCHIVE_HEADER header = PlainHeader();
      EXPECT_EQ(archive.CreateArchive(archivePath.c_str(), &header), TARN_OK);
      CFilePackager packager(&archive);
      packager.SetLatestStoredTime(latest);
      std::unique_ptr<CBlockPipeline> pipeline;
      if (GetParam() > 1) {
        pipeline = std::make_unique<CBlockPipeline>(GetParam());
        pipeline->Start({source});
        packager.SetBlockPipeline(pipeline.get());
      }
      EXPECT_EQ(packager.WriteFileToArchive(source.c_str(), "file.txt"), TARN_OK);
      packager.SetBlockPipeline(nullptr);
      EXPECT_EQ(archive.Close(), TARN_OK);
    }
    CTarnArchive archive;
    EXPECT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
    CLongFileDescriptor entry(&archive);
    EXPECT_EQ(entry.Open("file.txt"), TARN_OK);
    entry.GetFileInfo(&info);
    return info;
  }
};

TEST_P(StoredFactsTest, AccessTimeIsTheModificationTime) {
  const LONG_FILE_DATA info = AddWithTimes(0);
  EXPECT_EQ(Join(info.ftLastWriteTime), kWritten);
  EXPECT_EQ(Join(info.ftLastAccessTime), kWritten);
  EXPECT_EQ(info.dwFileAttributes, fs::FS_ATTRIBUTE_NORMAL);
}

TEST_P(StoredFactsTest, TimesAfterTheReleaseTimeAreClampedToIt) {
  // Between creation and modification. POSIX keeps no creation time (the
  // modification time stands in), so creation is only known to be no later.
  const uint64_t release = kWritten - 60ull * 10000000;
  const LONG_FILE_DATA clamped = AddWithTimes(release);
  EXPECT_LE(Join(clamped.ftCreationTime), release);
  EXPECT_EQ(Join(clamped.ftLastWriteTime), release);
  EXPECT_EQ(Join(clamped.ftLastAccessTime), release);
  // A release time after every time changes none.
  const LONG_FILE_DATA later = AddWithTimes(kAccessed + 1);
  EXPECT_EQ(Join(later.ftLastWriteTime), kWritten);
  EXPECT_EQ(Join(later.ftLastAccessTime), kWritten);
}

INSTANTIATE_TEST_SUITE_P(Paths, StoredFactsTest, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param == 1 ? "Plain" : "Pipeline"; });

}  // namespace
}  // namespace packager_test
