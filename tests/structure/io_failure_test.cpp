// Failed reads and writes underneath the structure: every failure comes back
// as its code, and nothing half-done is claimed as good.
#include "tests/structure/structure_fixture.h"

#include "tests/common/fault_injection.h"

namespace structure_test {
namespace {

using tarn::platform::ClearFaults;
using tarn::platform::FaultCallCount;
using tarn::platform::FaultKind;
using tarn::platform::FaultOp;
using tarn::platform::InjectFault;

class IoFailureTest : public TempArchiveTest {
 protected:
  void TearDown() override {
    ClearFaults();
    TempArchiveTest::TearDown();
  }
  static DESCRIPTOR FileRecord() {
    DESCRIPTOR record;
    std::memset(&record, 0, sizeof(record));
    record.dwType = DESCRIPTOR_TYPE_FILE;
    return record;
  }
};

TEST_F(IoFailureTest, FailedFirstBlockClosesNewArchive) {
  uint32_t writes = 0;
  {
    CTarnArchive probe;
    ClearFaults();
    CreatePlain(probe, PathOf("probe.tarn"));
    writes = FaultCallCount(FaultOp::Write);  // the last one is block 0's last slot
  }
  CTarnArchive archive;
  ARCHIVE_HEADER header = PlainHeader();
  ClearFaults();
  InjectFault(FaultOp::Write, writes, FaultKind::Fail);
  EXPECT_EQ(archive.CreateArchive(PathOf("a.tarn").c_str(), &header), TARN_ERR_WRITE);
  EXPECT_EQ(archive.IsOpen(), 0);
  EXPECT_EQ(archive.GetBlockCount(), 0u);
}

// The failed create says where it failed, and the file it began is gone:
// with its header and no first block it would open as an empty archive.
TEST_F(IoFailureTest, FailedCreateNamesTheArchiveAndLeavesNoFile) {
  const std::string path = PathOf("a.tarn");
  CTarnArchive archive;
  ARCHIVE_HEADER header = PlainHeader();
  ClearFaults();
  // The writes: volume header, archive header, sub-header, then the block.
  InjectFault(FaultOp::Write, 4, FaultKind::Fail);
  EXPECT_EQ(archive.CreateArchive(path.c_str(), &header), TARN_ERR_WRITE);
  ClearFaults();
  EXPECT_EQ(archive.GetErrorText().rfind(path + ": cannot write 49 bytes at archive position 2620", 0), 0u)
      << archive.GetErrorText();
  EXPECT_FALSE(std::filesystem::exists(path));

  // A new descriptor that cannot be written names the archive too.
  CreatePlain(archive, path);
  uint32_t id = 0;
  unsigned char sub = 0;
  int64_t position = 0;
  DESCRIPTOR record = FileRecord();
  InjectFault(FaultOp::Write, 2, FaultKind::Short);
  EXPECT_EQ(archive.CreateNewDescriptor(id, sub, position, &record), TARN_ERR_DESCRIPTOR_WRITE);
  ClearFaults();
  EXPECT_EQ(archive.GetErrorText().rfind(path + ": cannot write ", 0), 0u) << archive.GetErrorText();
}

// Writes of CreateNewDescriptor, in order: the block header (slot count),
// the DESCRIPTOR itself, the sub-header.
TEST_F(IoFailureTest, NewDescriptorWriteFailuresHaveTheirCodes) {
  const struct {
    uint32_t nth;
    int expected;
  } cases[] = {{1, TARN_ERR_WRITE}, {2, TARN_ERR_DESCRIPTOR_WRITE}, {3, TARN_ERR_DESCRIPTOR_WRITE}};
  int n = 0;
  for (const auto& c : cases) {
    CTarnArchive archive;
    CreatePlain(archive, PathOf("d" + std::to_string(n++) + ".tarn"));
    uint32_t id = 0;
    unsigned char sub = 0;
    int64_t position = 0;
    DESCRIPTOR record = FileRecord();
    ClearFaults();
    InjectFault(FaultOp::Write, c.nth, FaultKind::Short);
    EXPECT_EQ(archive.CreateNewDescriptor(id, sub, position, &record), c.expected) << c.nth;
    ClearFaults();
    // The slot stays taken; the next descriptor gets the one after it.
    record = FileRecord();
    ASSERT_EQ(archive.CreateNewDescriptor(id, sub, position, &record), TARN_OK);
    EXPECT_EQ(sub, 1);
  }
}

TEST_F(IoFailureTest, FailedRecordWriteOnCloseIsAWriteBackFailureAndCloses) {
  for (uint32_t nth : {1u, 2u}) {
    CTarnArchive archive;
    CreatePlain(archive, PathOf("c" + std::to_string(nth) + ".tarn"));
    CLongFileDescriptor entry(&archive);
    ASSERT_EQ(entry.Create("e"), TARN_OK);
    ClearFaults();
    InjectFault(FaultOp::Write, nth, FaultKind::Fail);
    EXPECT_EQ(entry.Close(), TARN_ERR_WRITE_BACK) << nth;
    EXPECT_EQ(entry.IsOpen(), 0);
  }
}

TEST_F(IoFailureTest, FailedBlockWriteLeavesFilePointerAndSize) {
  CTarnArchive archive;
  CreatePlain(archive, PathOf("b.tarn"));
  CLongFileDescriptor entry(&archive);
  ASSERT_EQ(entry.Create("e"), TARN_OK);
  std::vector<uint8_t> zeros(16384, 0);
  ClearFaults();
  InjectFault(FaultOp::Write, 1, FaultKind::Fail);
  EXPECT_EQ(entry.WriteCompressedBlock(zeros.data(), 16384), TARN_ERR_WRITE);
  uint32_t pointer = 1;
  ASSERT_EQ(entry.GetFilePointer(pointer), TARN_OK);
  EXPECT_EQ(pointer, 0u);
  EXPECT_EQ(entry.GetDataSize(), LONG_FILE_DATA_SIZE);
}

TEST_F(IoFailureTest, FailedBlockHeaderReadAtOpenKeepsBlocksReadSoFar) {
  const std::string path = PathOf("two.tarn");
  {
    CTarnArchive archive;
    CreatePlain(archive, path);
    for (int i = 0; i < 129; ++i) AddEntry(archive, "e" + std::to_string(i), {});
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
  uint32_t reads = 0;
  {
    CTarnArchive probe;
    ClearFaults();
    ASSERT_EQ(probe.OpenArchiveFile(path.c_str(), 1), TARN_OK);
    // Block 1's header, then the slots of blocks 0 and 1 are the last reads.
    reads = FaultCallCount(FaultOp::Read) - 2;
  }
  CTarnArchive archive;
  ClearFaults();
  InjectFault(FaultOp::Read, reads, FaultKind::Fail);
  EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_READ);
  EXPECT_EQ(archive.IsOpen(), 1);
  EXPECT_EQ(archive.GetBlockCount(), 1u);
}

}  // namespace
}  // namespace structure_test
