// Adding files: block sizes, entry names relative to a base folder, abort,
// faults, and the parallel pipeline's byte-identical output.
#include <memory>
#include <string>
#include <vector>

#include "packager/block_pipeline.h"
#include "packager_fixture.h"
#include "platform/fs.h"

namespace packager_test {
namespace {

namespace fs = tarn::platform;

class AddTest : public PackagerTest {
 protected:
  // Decoded lengths of the blocks of the first entry named name.
  static std::vector<uint32_t> BlockLengths(CTarnArchive& archive, const char* name) {
    std::vector<uint32_t> lengths;
    CLongFileDescriptor entry(&archive);
    EXPECT_EQ(entry.Open(name), TARN_OK);
    uint32_t size = 0;
    entry.GetFileDataSize(size);
    std::vector<uint8_t> buffer(32768);
    for (uint32_t pointer = 0; entry.GetFilePointer(pointer) == TARN_OK && pointer < size;) {
      uint32_t n = 0;
      if (entry.ReadCompressedBlock(buffer.data(), 32768, n) != TARN_OK) break;
      lengths.push_back(n);
    }
    entry.Close();
    return lengths;
  }

  // The archive holds no entry named gone, the one named kept extracts to
  // expected, and its entries' file data add up to total.
  void ExpectGoneAndKept(const std::string& archivePath, const char* gone, const char* kept,
                         const std::vector<uint8_t>& expected, int64_t total) {
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
    CTarnFindFile search(&archive);
    EXPECT_EQ(search.FindFirstFileA(gone), TARN_ERR_NO_MORE_ENTRIES);
    CFilePackager packager(&archive);
    ASSERT_EQ(packager.ExtractFileFromArchive(kept, PathOf("out").c_str()), TARN_OK);
    EXPECT_EQ(ReadFile(PathOf("out/") + kept), expected);
    int64_t found = 0;
    EXPECT_EQ(packager.GetTotalFileDataSize(found), TARN_OK);
    EXPECT_EQ(found, total);
  }
};

TEST_F(AddTest, BlocksOf16384AndAnEmptyFileOfExactly292Bytes) {
  WriteFile(PathOf("src/forty.bin"), RandomBytes(40000, 11));
  WriteFile(PathOf("src/empty.bin"), {});
  const std::string archivePath = PathOf("a.tarn");
  CTarnArchive archive;
  ARCHIVE_HEADER header = PlainHeader();
  ASSERT_EQ(archive.CreateArchive(archivePath.c_str(), &header), TARN_OK);
  CFilePackager packager(&archive);
  NotifyCounter counter;
  packager.SetNotifyCallback(&NotifyCounter::Step, &counter, 10);
  ASSERT_EQ(packager.WriteFileToArchive(PathOf("src/empty.bin").c_str(), "empty.bin"), TARN_OK);
  EXPECT_EQ(counter.count, 1);
  ASSERT_EQ(packager.WriteFileToArchive(PathOf("src/forty.bin").c_str(), "forty.bin"), TARN_OK);
  ASSERT_EQ(archive.Close(), TARN_OK);

  ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
  EXPECT_EQ(BlockLengths(archive, "forty.bin"), (std::vector<uint32_t>{16384, 16384, 7232}));
  CLongFileDescriptor entry(&archive);
  ASSERT_EQ(entry.Open("empty.bin"), TARN_OK);
  EXPECT_EQ(entry.GetDataSize(), 292u);
  LONG_FILE_DATA info;
  ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
  EXPECT_EQ(info.dwFileSize, 0u);
  // A plain file is stored as "normal" from every host (Windows reports the archive bit).
  EXPECT_EQ(info.dwFileAttributes, fs::FS_ATTRIBUTE_NORMAL);
  EXPECT_NE(info.ftLastWriteTime.dwHighDateTime, 0u);
}

TEST_F(AddTest, EntryNamesRelativeToTheBaseFolder) {
  WriteFile(PathOf("Src/Bin/Tool.exe"), TextBytes(10));
  const std::string file = PathOf("Src/Bin/Tool.exe");
  const std::string sep(1, fs::PathSeparator());
  struct Case {
    std::string base;
    const char* expected;
  };
  const Case kCases[] = {
      {PathOf("Src"), "Bin\\Tool.exe"},
      {PathOf("Src") + sep, "Bin\\Tool.exe"},
      {PathOf("src"), "Bin\\Tool.exe"},  // case is ignored
      {PathOf("Other"), "Tool.exe"},     // outside the base: last component
      {"", "Tool.exe"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.base);
    const std::string archivePath = PathOf("names.tarn");
    CTarnArchive archive;
    ARCHIVE_HEADER header = PlainHeader();
    ASSERT_EQ(archive.CreateArchive(archivePath.c_str(), &header), TARN_OK);
    CFilePackager packager(&archive);
    ASSERT_EQ(packager.AddFile(file.c_str(), c.base.c_str()), TARN_OK);
    CTarnFindFile search(&archive);
    ASSERT_EQ(search.FindFirstFileA(nullptr), TARN_OK);
    EXPECT_STREQ(search.m_szFoundName, c.expected);
    archive.Close();
  }
  CFilePackager packager;
  EXPECT_EQ(packager.AddFile(nullptr, "x"), TARN_ERR_NULL_POINTER);
}

TEST_F(AddTest, FailureResults) {
  CFilePackager unattached;
  EXPECT_EQ(unattached.WriteFileToArchive("x", "x"), TARN_ERR_OPEN);
  const std::string archivePath = PathOf("a.tarn");
  CTarnArchive archive;
  ARCHIVE_HEADER header = PlainHeader();
  ASSERT_EQ(archive.CreateArchive(archivePath.c_str(), &header), TARN_OK);
  CFilePackager packager(&archive);
  EXPECT_EQ(packager.WriteFileToArchive(nullptr, "x"), TARN_ERR_NULL_POINTER);
  EXPECT_EQ(packager.WriteFileToArchive(PathOf("missing").c_str(), "x"), TARN_ERR_SOURCE_OPEN);
  WriteFile(PathOf("f"), TextBytes(5));
  EXPECT_EQ(packager.WriteFileToArchive(PathOf("f").c_str(), std::string(300, 'n').c_str()),
            TARN_ERR_PATH_TOO_LONG);
  archive.Close();
  EXPECT_EQ(packager.WriteFileToArchive(PathOf("f").c_str(), "x"), TARN_ERR_NOT_OPEN);
}

TEST_F(AddTest, AbortDuringAdditionDeletesTheEntryAndKeepsTheArchiveSound) {
  WriteFile(PathOf("keep.txt"), TextBytes(3000));
  WriteFile(PathOf("big.bin"), RandomBytes(10 * 16384, 9));
  const std::string archivePath = PathOf("a.tarn");
  {
    CTarnArchive archive;
    ARCHIVE_HEADER header = PlainHeader();
    ASSERT_EQ(archive.CreateArchive(archivePath.c_str(), &header), TARN_OK);
    CFilePackager packager(&archive);
    ASSERT_EQ(packager.WriteFileToArchive(PathOf("keep.txt").c_str(), "keep.txt"), TARN_OK);
    NotifyCounter counter;
    counter.actAt = 3;
    counter.action = [&] { packager.AbortOperation(); };
    packager.SetNotifyCallback(&NotifyCounter::Step, &counter, 1);
    EXPECT_EQ(packager.WriteFileToArchive(PathOf("big.bin").c_str(), "big.bin"), TARN_ERR_ABORTED);
    packager.StopNotification();
    // The flag is clear: the next file goes in.
    ASSERT_EQ(packager.WriteFileToArchive(PathOf("keep.txt").c_str(), "after.txt"), TARN_OK);
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
  ExpectGoneAndKept(archivePath, "big.bin", "after.txt", TextBytes(3000), 6000);
}

TEST_F(AddTest, ParallelPipelineWritesTheSameArchiveByteForByte) {
  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i) {
    const std::string p = PathOf("src/f" + std::to_string(i));
    // Sizes across block boundaries, compressible and not, and empty.
    const size_t n = static_cast<size_t>(i * 9973) % 70000;
    WriteFile(p, i % 3 == 0 ? RandomBytes(n, static_cast<uint32_t>(i)) : TextBytes(n));
    paths.push_back(p);
  }
  {
    // Over two chunks of the chunked hand-off, stored and compressed blocks mixed.
    auto big = TextBytes(1100000);
    auto noise = RandomBytes(1100017, 99);
    big.insert(big.begin() + 500000, noise.begin(), noise.end());
    WriteFile(PathOf("src/big"), big);
    paths.push_back(PathOf("src/big"));
  }
  // window 0: the chunked hand-off; 3: one block at a time.
  auto build = [&](const std::string& archivePath, int jobs, size_t window = 3) {
    CTarnArchive archive;
    ARCHIVE_HEADER header = PlainHeader();
    ASSERT_EQ(archive.CreateArchive(archivePath.c_str(), &header), TARN_OK);
    CFilePackager packager(&archive);
    std::unique_ptr<CBlockPipeline> pipeline;
    if (jobs > 1) {
      pipeline = std::make_unique<CBlockPipeline>(jobs, window);
      pipeline->Start(paths);
      packager.SetBlockPipeline(pipeline.get());
    }
    for (size_t i = 0; i < paths.size(); ++i)
      ASSERT_EQ(packager.WriteFileToArchive(paths[i].c_str(), ("f" + std::to_string(i)).c_str()), TARN_OK);
    ASSERT_EQ(archive.Close(), TARN_OK);
  };
  // A first pass reads every source once, so that the access times the
  // archives record no longer move.
  // Same file name: the header records it.
  std::filesystem::create_directories(PathOf("one"));
  std::filesystem::create_directories(PathOf("four"));
  std::filesystem::create_directories(PathOf("chunks"));
  build(PathOf("a.tarn"), 1);
  build(PathOf("one/a.tarn"), 1);
  build(PathOf("four/a.tarn"), 4);
  build(PathOf("chunks/a.tarn"), 4, 0);
  auto a = ReadFile(PathOf("one/a.tarn"));
  for (const char* other : {"four/a.tarn", "chunks/a.tarn"}) {
    auto b = ReadFile(PathOf(other));
    ASSERT_EQ(a.size(), b.size()) << other;
    // The volume header's set identifier differs from archive to archive.
    constexpr size_t kVolumeHeader = 12;
    size_t firstDifference = a.size();
    for (size_t i = kVolumeHeader; i < a.size(); ++i) {
      if (a[i] != b[i]) {
        firstDifference = i;
        break;
      }
    }
    EXPECT_EQ(firstDifference, a.size()) << other;
  }
}

TEST_F(AddTest, PipelineReportsUnreadableAndOutOfOrderFiles) {
  WriteFile(PathOf("ok"), TextBytes(100));
  CTarnArchive archive;
  ARCHIVE_HEADER header = PlainHeader();
  ASSERT_EQ(archive.CreateArchive(PathOf("a.tarn").c_str(), &header), TARN_OK);
  CFilePackager packager(&archive);
  CBlockPipeline pipeline(2);
  pipeline.Start({PathOf("missing"), PathOf("ok")});
  packager.SetBlockPipeline(&pipeline);
  EXPECT_EQ(packager.WriteFileToArchive(PathOf("ok").c_str(), "ok"), TARN_ERR_BAD_ARGUMENT);
  EXPECT_EQ(packager.WriteFileToArchive(PathOf("missing").c_str(), "missing"), TARN_ERR_SOURCE_OPEN);
  EXPECT_EQ(packager.WriteFileToArchive(PathOf("ok").c_str(), "ok"), TARN_OK);
  packager.SetBlockPipeline(nullptr);
  archive.Close();
}

}  // namespace
}  // namespace packager_test

namespace packager_test {
namespace {

// A tool's callback reads the status straight back from inside the step:
// the packager must not hold its status lock while it notifies.
TEST_F(AddTest, CallbackMayReadTheStatusItIsToldAbout) {
  WriteFile(PathOf("src.bin"), RandomBytes(40000, 5));
  CTarnArchive archive;
  ARCHIVE_HEADER header{};
  ASSERT_EQ(archive.CreateArchive(PathOf("a.tarn").c_str(), &header), TARN_OK);
  CFilePackager packager(&archive);
  std::vector<unsigned long> remainingSeen;
  NotifyCounter counter;
  counter.actAt = 1;
  counter.action = [&] {
    unsigned long total = 0, remaining = 0;
    EXPECT_EQ(packager.GetCurrentFileStatus(total, remaining, nullptr), TARN_OK);
    remainingSeen.push_back(remaining);
  };
  packager.SetNotifyCallback(&NotifyCounter::Step, &counter, 1);
  ASSERT_EQ(packager.WriteFileToArchive(PathOf("src.bin").c_str(), "src.bin"), TARN_OK);
  EXPECT_EQ(remainingSeen, (std::vector<unsigned long>{40000}));
  archive.Close();
}

}  // namespace
}  // namespace packager_test

namespace packager_test {
namespace {

// A file that cannot be added says why and names itself, and leaves no
// entry behind: the archive lists only whole files, and the next file goes
// in as usual.
TEST_F(AddTest, AFailedAddNamesTheFileAndLeavesNoEntry) {
  WriteFile(PathOf("src.bin"), RandomBytes(3 * 16384, 2));
  WriteFile(PathOf("next.txt"), TextBytes(500));
  struct Case {
    int block;  // the fault strikes as the file's block number block is read or written
    fs::FaultOp op;
    fs::FaultKind kind;
    int expected;
    const char* text;
  };
  // At block 1 the next read is the source's first block and the next write
  // that block's frame; at block 2 the first block is already in the archive.
  const Case kCases[] = {
      {1, fs::FaultOp::Read, fs::FaultKind::Fail, TARN_ERR_READ, "cannot read the file"},
      {1, fs::FaultOp::Read, fs::FaultKind::Short, TARN_ERR_READ, "cannot read the file"},
      {1, fs::FaultOp::Write, fs::FaultKind::Fail, TARN_ERR_WRITE, "cannot add it to the archive: "},
      {2, fs::FaultOp::Read, fs::FaultKind::Fail, TARN_ERR_READ, "cannot read the file"},
      {2, fs::FaultOp::Read, fs::FaultKind::Short, TARN_ERR_READ, "cannot read the file"},
      {2, fs::FaultOp::Write, fs::FaultKind::Fail, TARN_ERR_WRITE, "cannot add it to the archive: "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("block ") + std::to_string(c.block) + ": " + c.text);
    const std::string archivePath = PathOf("a.tarn");
    {
      CTarnArchive archive;
      ARCHIVE_HEADER header = PlainHeader();
      ASSERT_EQ(archive.CreateArchive(archivePath.c_str(), &header), TARN_OK);
      CFilePackager packager(&archive);
      NotifyCounter counter;
      counter.actAt = c.block;
      counter.action = [&] { fs::InjectFault(c.op, 1, c.kind); };
      packager.SetNotifyCallback(&NotifyCounter::Step, &counter, 1);
      EXPECT_EQ(packager.WriteFileToArchive(PathOf("src.bin").c_str(), "src.bin"), c.expected);
      fs::ClearFaults();
      const std::string& text = packager.GetErrorText();
      EXPECT_EQ(text.rfind(PathOf("src.bin") + ": " + c.text, 0), 0u) << text;
      // A write failure also says where in the archive it happened.
      if (c.op == fs::FaultOp::Write) {
        EXPECT_NE(text.find(archivePath + ": cannot write"), std::string::npos) << text;
      }
      packager.StopNotification();
      ASSERT_EQ(packager.WriteFileToArchive(PathOf("next.txt").c_str(), "next.txt"), TARN_OK);
      EXPECT_TRUE(packager.GetErrorText().empty());
      ASSERT_EQ(archive.Close(), TARN_OK);
    }
    ExpectGoneAndKept(archivePath, "src.bin", "next.txt", TextBytes(500), 500);
  }
}

TEST_F(AddTest, FilesThatCannotBeOpenedAreNamedOnBothPaths) {
  const std::string missing = PathOf("missing");
  CTarnArchive archive;
  ARCHIVE_HEADER header = PlainHeader();
  ASSERT_EQ(archive.CreateArchive(PathOf("a.tarn").c_str(), &header), TARN_OK);
  CFilePackager packager(&archive);
  EXPECT_EQ(packager.WriteFileToArchive(missing.c_str(), "missing"), TARN_ERR_SOURCE_OPEN);
  EXPECT_EQ(packager.GetErrorText(), missing + ": cannot open the file for reading");
  CBlockPipeline pipeline(2);
  pipeline.Start({missing});
  packager.SetBlockPipeline(&pipeline);
  EXPECT_EQ(packager.WriteFileToArchive(missing.c_str(), "missing"), TARN_ERR_SOURCE_OPEN);
  EXPECT_EQ(packager.GetErrorText(), missing + ": cannot open the file for reading");
  packager.SetBlockPipeline(nullptr);
  archive.Close();
}

}  // namespace
}  // namespace packager_test
