// Notification steps, status, totals and deleting entries.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "packager_fixture.h"
#include "platform/sync.h"

namespace packager_test {
namespace {

namespace fs = tarn::platform;

class StatusTest : public PackagerTest {
 protected:
  // The base must run first, because PathOf needs the folder it creates. The entry is exactly 20
  // full blocks, 327680 bytes, and the expected step counts below depend on that.
  void SetUp() override {
    PackagerTest::SetUp();
    archivePath_ = PathOf("a.tarn");
    BuildRawEntry(archivePath_, "twenty.bin", RandomBytes(20 * 16384, 4));
  }
  std::string archivePath_;
};

TEST_F(StatusTest, NotificationStepsFollowTheInterval) {
  struct Case {
    int interval;
    int expected;
  };
  // Interval 10 from a counter of 0: the start, after block 9 and block 19.
  const Case kCases[] = {{10, 3}, {1, 21}, {0, 21}, {30, 1}};
  // Interval 1 gives the start plus one step for each of the 20 blocks, 21 in all, and 0 behaves
  // the same. Interval 30 is not reached within 20 blocks, so only the start fires.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.interval);
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(archivePath_.c_str(), 1), TARN_OK);
    // A new packager for each case makes its counter start at 0; a shared one would carry blocks
    // over and shift the expected counts.
    CFilePackager packager(&archive);
    NotifyCounter counter;
    packager.SetNotifyCallback(&NotifyCounter::Step, &counter, c.interval);
    ASSERT_EQ(packager.ExtractFileFromArchive("twenty.bin", PathOf("out").c_str()), TARN_OK);
    EXPECT_EQ(counter.count, c.expected);
  }
  // The counter carries over from file to file: a second file with
  // interval 30 sees its periodic step after 29 blocks in all.
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(archivePath_.c_str(), 1), TARN_OK);
  CFilePackager packager(&archive);
  NotifyCounter counter;
  packager.SetNotifyCallback(&NotifyCounter::Step, &counter, 30);
  ASSERT_EQ(packager.ExtractFileFromArchive("twenty.bin", PathOf("out").c_str()), TARN_OK);
  ASSERT_EQ(packager.ExtractFileFromArchive("twenty.bin", PathOf("out").c_str()), TARN_OK);
  // Two start steps and one periodic step, which falls at block 9 of the second extraction (20 + 9
  // = 29).
  EXPECT_EQ(counter.count, 3);
  // Off means off.
  packager.StopNotification();
  ASSERT_EQ(packager.ExtractFileFromArchive("twenty.bin", PathOf("out").c_str()), TARN_OK);
  EXPECT_EQ(counter.count, 3);
}

TEST_F(StatusTest, EventNotificationAndStatusFromAnotherThread) {
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(archivePath_.c_str(), 1), TARN_OK);
  CFilePackager packager(&archive);
  fs::Event event(false);
  packager.SetAsyncNotify(event.NativeHandle(), 5);
  std::atomic<bool> done{false};
  std::atomic<int> wakes{0};
  std::atomic<bool> sawFile{false};
  std::thread watcher([&] {
    // Runs until the extraction is over and no signal is left to take.
    for (;;) {
      // The done flag is looked at only when a wait ends without a signal, so a signal raised just
      // before the extraction ended is still taken and counted.
      if (!event.Wait(20)) {
        if (done) break;
        continue;
      }
      ++wakes;
      unsigned long total = 0, remaining = 0;
      char path[256];
      packager.GetCurrentFileStatus(total, remaining, path);
      // The extraction keeps running during the query, so the remaining size can only be bounded,
      // while the total must already be that of the whole file.
      if (total == 20u * 16384 && remaining <= total && std::string(path).find("twenty.bin") != std::string::npos)
        sawFile = true;
    }
  });
  const int result = packager.ExtractFileFromArchive("twenty.bin", PathOf("out").c_str());
  // Must be set before the join, or the watcher would loop for ever.
  done = true;
  watcher.join();
  EXPECT_EQ(result, TARN_OK);
  // Only a lower bound holds: signals raised before the watcher gets to run can merge into one
  // wake.
  EXPECT_GE(wakes.load(), 1);
  EXPECT_TRUE(sawFile.load());

  // Both variables start with values other than the expected ones, so the call has to write them.
  // The status outlives the extraction, and the path may be null.
  unsigned long total = 0, remaining = 1;
  EXPECT_EQ(packager.GetCurrentFileStatus(total, remaining, nullptr), TARN_OK);
  EXPECT_EQ(total, 20u * 16384);
  EXPECT_EQ(remaining, 0u);
}

TEST_F(StatusTest, TotalOverAllEntries) {
  const std::string path = PathOf("many.tarn");
  WriteFile(PathOf("src"), TextBytes(7));
  {
    CTarnArchive archive;
    ARCHIVE_HEADER header = PlainHeader();
    ASSERT_EQ(archive.CreateArchive(path.c_str(), &header), TARN_OK);
    CFilePackager packager(&archive);
    // 130 entries span two descriptor blocks.
    for (int i = 0; i < 130; ++i)
      ASSERT_EQ(packager.WriteFileToArchive(PathOf("src").c_str(), ("e" + std::to_string(i)).c_str()), TARN_OK);
    int64_t total = 0;
    EXPECT_EQ(packager.GetTotalFileDataSize(total), TARN_OK);
    EXPECT_EQ(total, 130 * 7);
    // Aborted before it starts: 25, a total of 0 and the flag cleared.
    packager.AbortOperation();
    EXPECT_EQ(packager.GetTotalFileDataSize(total), TARN_ERR_ABORTED);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(packager.GetTotalFileDataSize(total), TARN_OK);
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
  CTarnArchive empty;
  ARCHIVE_HEADER header = PlainHeader();
  ASSERT_EQ(empty.CreateArchive(PathOf("empty.tarn").c_str(), &header), TARN_OK);
  CFilePackager packager(&empty);
  // Starts at 5 to show that an archive without entries writes a 0 and does not just leave the
  // variable alone.
  int64_t total = 5;
  EXPECT_EQ(packager.GetTotalFileDataSize(total), TARN_OK);
  EXPECT_EQ(total, 0);
  empty.Close();
  EXPECT_EQ(packager.GetTotalFileDataSize(total), TARN_ERR_NOT_OPEN);
}

TEST_F(StatusTest, DeleteFileByName) {
  {
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(archivePath_.c_str(), 1), TARN_OK);
    CFilePackager packager(&archive);
    // Read-only: 16 and nothing changes.
    EXPECT_EQ(packager.DeleteFileA("twenty.bin"), TARN_ERR_WRITE_BACK);
    // An unknown name gives a different result from a refused delete, even in a read-only archive.
    EXPECT_EQ(packager.DeleteFileA("nothing"), TARN_ERR_NO_MORE_ENTRIES);
  }
  const auto before = ReadFile(archivePath_);
  {
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(archivePath_.c_str(), 1), TARN_OK);
    // Finding the entry after a reopen shows that the refused delete did not reach the disk.
    CTarnFindFile search(&archive);
    EXPECT_EQ(search.FindFirstFileA("twenty.bin"), TARN_OK);
  }
  EXPECT_EQ(ReadFile(archivePath_), before);

  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(archivePath_.c_str(), 0), TARN_OK);
  CFilePackager packager(&archive);
  // The entry was stored in lower case, so this also shows that names match without regard to
  // case. It was the only entry, so the search that follows must find nothing.
  EXPECT_EQ(packager.DeleteFileA("TWENTY.BIN"), TARN_OK);
  CTarnFindFile search(&archive);
  EXPECT_EQ(search.FindFirstFileA(nullptr), TARN_ERR_NO_MORE_ENTRIES);
}

}  // namespace
}  // namespace packager_test
