// Layout of new archives, the index built at open, identifier resolution,
// and the refusals for damaged chains and appends.
#include "tests/structure/structure_fixture.h"

namespace structure_test {
namespace {

// Builds small archives, compares their stored bytes with what the block index reports, then
// patches or truncates such files and expects opening to refuse them. MakeArchive writes and
// closes a file, PatchValue changes it at a fixed offset, and a new CTarnArchive opens the result.
// Positions count from the start of the archive data, behind the volume header. A descriptor block
// takes 49 header bytes and 128 slots of 32 bytes, 4145 in all, and the numbers in the tests
// follow from that. A file is patched once the archive object that used it is closed or gone.
class ArchiveLayoutTest : public TempArchiveTest {
 protected:
  // Goes through RawRead at the fixed sub-header position, so a test sees the stored counters and
  // not the index kept in memory. The two differ on a new archive: GetBlockCount says 1 while
  // dwBlockCount is still 0.
  static SUB_HEADER ReadSubHeader(CTarnArchive& archive) {
    SUB_HEADER sub;
    EXPECT_EQ(archive.RawRead(SUB_HEADER_POSITION, reinterpret_cast<char*>(&sub), sizeof(sub)), TARN_OK);
    return sub;
  }
  // Zeroes the whole record, so the fields a test does not set are known. llDataPosition stays 0
  // here because CreateNewDescriptor fills it in.
  static DESCRIPTOR NewFileRecord() {
    DESCRIPTOR record;
    std::memset(&record, 0, sizeof(record));
    record.dwType = DESCRIPTOR_TYPE_FILE;
    return record;
  }
  // Makes an archive with n empty descriptors of dataSize bytes each.
  void MakeArchive(const std::string& path, int n, uint32_t dataSize = 0) {
    CTarnArchive archive;
    CreatePlain(archive, path);
    std::vector<char> data(dataSize, 'x');
    for (int i = 0; i < n; ++i) {
      CTarnDescriptor d(&archive);
      DESCRIPTOR record = NewFileRecord();
      ASSERT_EQ(d.Create(&record), TARN_OK);
      // With dataSize 0 no Write is made, which leaves a descriptor that takes a slot but no data.
      if (dataSize) {
        ASSERT_EQ(d.Write(data.data(), dataSize), TARN_OK);
      }
      ASSERT_EQ(d.Close(), TARN_OK);
    }
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
};

// A block that cannot be read or appended: the three-argument constructor
// throws the media's value (callers outside the library rely on it), the
// form the library uses returns the same value and throws nothing.
TEST(DescriptorBlockTest, FailureIsThrownOrReturnedAlike) {
  CArchiveMedia closed;
  struct Case {
    CArchiveMedia* media;
    int create;
    int expected;
  };
  // Each medium is tried with create 0 and 1: reading and appending must give the same error,
  // TARN_ERR_OPEN without a medium and TARN_ERR_NOT_OPEN for a closed one.
  for (const Case& c : {Case{nullptr, 0, TARN_ERR_OPEN}, Case{nullptr, 1, TARN_ERR_OPEN},
                        Case{&closed, 0, TARN_ERR_NOT_OPEN}, Case{&closed, 1, TARN_ERR_NOT_OPEN}}) {
    int result = TARN_OK;
    CDescriptorBlock block(c.media, FIRST_BLOCK_POSITION, c.create, result);
    EXPECT_EQ(result, c.expected);
    int thrown = TARN_OK;
    try {
      CDescriptorBlock again(c.media, FIRST_BLOCK_POSITION, c.create);
    } catch (int value) {
      thrown = value;
    }
    EXPECT_EQ(thrown, c.expected);
  }
}

TEST_F(ArchiveLayoutTest, NewArchiveHasOneEmptyBlockAndFirstDescriptorAtFixedPlaces) {
  CTarnArchive archive;
  CreatePlain(archive, PathOf("a.tarn"));
  // The first block at 2620 plus its 4145 bytes. All 128 slots are reserved at creation, so the
  // first data starts at 6765.
  EXPECT_EQ(archive.GetEndPosition(), 6765);
  ASSERT_EQ(archive.GetBlockCount(), 1u);
  EXPECT_EQ(archive.GetBlock(0).GetPosition(), 2620);
  EXPECT_EQ(archive.GetBlock(0).GetUsed(), 0u);
  SUB_HEADER sub = ReadSubHeader(archive);
  // The unary plus makes a temporary of the field, so EXPECT_EQ's reference parameters bind to a
  // copy and not to a member of the on-disk struct.
  EXPECT_EQ(+sub.dwBlockCount, 0u);
  EXPECT_EQ(+sub.llDataEnd, 0);

  // Neither 99 is an expected value, so the zeros checked below prove that both outputs were
  // written.
  uint32_t id = 99;
  unsigned char slot = 99;
  int64_t position = 0;
  DESCRIPTOR record = NewFileRecord();
  ASSERT_EQ(archive.CreateNewDescriptor(id, slot, position, &record), TARN_OK);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(position, 2669);
  EXPECT_EQ(+record.llDataPosition, 6765);
  sub = ReadSubHeader(archive);
  // The first descriptor brings the block into the stored sub-header: the count goes from 0 to 1,
  // and the block's position, its used slots and the data end follow.
  EXPECT_EQ(+sub.dwBlockCount, 1u);
  EXPECT_EQ(+sub.llLastBlockPosition, 2620);
  EXPECT_EQ(+sub.llDataEnd, 6765);
  EXPECT_EQ(+sub.dwLastBlockUsed, 1u);
  EXPECT_EQ(+sub.dwLastBlockIndex, 0u);
  for (uint8_t b : sub.abReserved) ASSERT_EQ(b, 0);

  DESCRIPTOR onDisk;
  ASSERT_EQ(archive.RawRead(2669, reinterpret_cast<char*>(&onDisk), sizeof(onDisk)), TARN_OK);
  EXPECT_EQ(+onDisk.dwType, DESCRIPTOR_TYPE_FILE);
  EXPECT_EQ(+onDisk.llDataPosition, 6765);
  EXPECT_EQ(archive.Close(), TARN_OK);
}

TEST_F(ArchiveLayoutTest, OneBlockSixDescriptorsResolveAfterReopen) {
  const std::string path = PathOf("six.tarn");
  MakeArchive(path, 6, 10);
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  ASSERT_EQ(archive.GetBlockCount(), 1u);
  EXPECT_EQ(archive.GetBlock(0).GetUsed(), 6u);
  EXPECT_EQ(archive.GetBlock(0).GetNextBlock(), 0);
  int64_t position = -1;
  EXPECT_EQ(archive.GetDescriptorOffset(0, 0, position), TARN_OK);
  EXPECT_EQ(position, 2669);
  // Slot 5 lies at 2669 + 5 x 32 = 2829. The failed lookups below must leave that value in
  // position.
  EXPECT_EQ(archive.GetDescriptorOffset(0, 5, position), TARN_OK);
  EXPECT_EQ(position, 2829);
  EXPECT_EQ(archive.GetDescriptorOffset(0, 6, position), TARN_ERR_NO_DESCRIPTOR);
  EXPECT_EQ(archive.GetDescriptorOffset(1, 0, position), TARN_ERR_NO_DESCRIPTOR);
  EXPECT_EQ(position, 2829);
  SUB_HEADER sub = ReadSubHeader(archive);
  // Five data runs and not six: the sub-header is brought up to date when a descriptor is created,
  // so it holds the data end before the sixth descriptor's 10 bytes were written.
  EXPECT_EQ(+sub.llDataEnd, 6765 + 5 * 10);
  EXPECT_EQ(archive.Close(), TARN_OK);
  EXPECT_EQ(archive.GetDescriptorOffset(0, 0, position), TARN_ERR_NOT_OPEN);
  EXPECT_EQ(position, 2829);
  EXPECT_EQ(archive.Close(), TARN_ERR_NOT_OPEN);
}

TEST_F(ArchiveLayoutTest, Descriptor129AppendsSecondBlockAtEndPosition) {
  CTarnArchive archive;
  const std::string path = PathOf("big.tarn");
  CreatePlain(archive, path);
  std::vector<char> data(50, 'd');
  for (int i = 0; i < 128; ++i) {
    CTarnDescriptor d(&archive);
    DESCRIPTOR record = NewFileRecord();
    ASSERT_EQ(d.Create(&record), TARN_OK);
    ASSERT_EQ(d.Write(data.data(), 50), TARN_OK);
    ASSERT_EQ(d.Close(), TARN_OK);
  }
  // Filling slot 127 does not add a block. The second one comes with the next CreateNewDescriptor
  // call.
  ASSERT_EQ(archive.GetBlockCount(), 1u);
  const int64_t end = archive.GetEndPosition();
  EXPECT_EQ(end, 6765 + 128 * 50);

  uint32_t id = 0;
  unsigned char slot = 0;
  int64_t position = 0;
  DESCRIPTOR record = NewFileRecord();
  ASSERT_EQ(archive.CreateNewDescriptor(id, slot, position, &record), TARN_OK);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(slot, 0);
  // With end = 13165 the new block starts there, its slot 0 lies at 13214 and the first data
  // behind the block at 17310.
  EXPECT_EQ(position, end + 49);
  EXPECT_EQ(+record.llDataPosition, end + 4145);
  ASSERT_EQ(archive.GetBlockCount(), 2u);
  EXPECT_EQ(archive.GetBlock(0).GetNextBlock(), end);
  EXPECT_EQ(archive.GetBlock(1).GetPosition(), end);
  SUB_HEADER sub = ReadSubHeader(archive);
  EXPECT_EQ(+sub.dwBlockCount, 2u);
  EXPECT_EQ(+sub.dwLastBlockIndex, 1u);
  EXPECT_EQ(+sub.llLastBlockPosition, end);
  EXPECT_EQ(+sub.dwLastBlockUsed, 1u);
  ASSERT_EQ(archive.Close(), TARN_OK);

  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  ASSERT_EQ(archive.GetBlockCount(), 2u);
  EXPECT_EQ(archive.GetDescriptorOffset(1, 0, position), TARN_OK);
  EXPECT_EQ(position, end + 49);
  EXPECT_EQ(archive.GetDescriptorOffset(0, 127, position), TARN_OK);
  EXPECT_EQ(position, 2620 + 49 + 32 * 127);
  EXPECT_EQ(archive.GetDescriptorOffset(1, 1, position), TARN_ERR_NO_DESCRIPTOR);
}

// Until the first descriptor is created the sub-header counts no blocks, so a reopened archive has
// an empty index although space for block 0 was laid out.
TEST_F(ArchiveLayoutTest, ArchiveClosedBeforeFirstDescriptorOpensWithEmptyIndex) {
  const std::string path = PathOf("empty.tarn");
  MakeArchive(path, 0);
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  EXPECT_EQ(archive.GetBlockCount(), 0u);
  int64_t position = 0;
  EXPECT_EQ(archive.GetDescriptorOffset(0, 0, position), TARN_ERR_NO_DESCRIPTOR);
}

TEST_F(ArchiveLayoutTest, NewDescriptorsOnlyInArchivesThisObjectCreated) {
  const std::string path = PathOf("two.tarn");
  MakeArchive(path, 2);
  CTarnArchive archive;
  uint32_t id = 0;
  unsigned char slot = 0;
  int64_t position = 0;
  DESCRIPTOR record = NewFileRecord();
  EXPECT_EQ(archive.CreateNewDescriptor(id, slot, position, &record), TARN_ERR_NOT_OPEN);
  // Opening for writing does not help: only the object that created the archive may add
  // descriptors. The used count checked below shows that a refused call takes no slot.
  for (int readOnly : {0, 1}) {
    ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), readOnly), TARN_OK);
    EXPECT_EQ(archive.CreateNewDescriptor(id, slot, position, &record), TARN_ERR_APPEND_UNSUPPORTED);
    CLongFileDescriptor entry(&archive);
    EXPECT_EQ(entry.Create("new.txt"), TARN_ERR_APPEND_UNSUPPORTED);
    EXPECT_EQ(archive.GetBlock(0).GetUsed(), 2u);
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
}

TEST_F(ArchiveLayoutTest, ReservingInFullBlockChangesNothing) {
  CTarnArchive archive;
  CreatePlain(archive, PathOf("full.tarn"));
  CDescriptorBlock block = archive.GetBlock(0);
  unsigned char slot = 0;
  int64_t position = -5;
  for (unsigned k = 0; k < 128; ++k) {
    ASSERT_EQ(block.ReserveNextDescriptor(slot, position), TARN_OK);
    ASSERT_EQ(slot, k);
    ASSERT_EQ(position, 2620 + 49 + 32 * k);
  }
  position = -5;
  // A full block is reported through the slot and not the result: the call returns TARN_OK with
  // slot 128, one past the last valid slot, and leaves position alone. A caller has to check the
  // slot before using the position.
  EXPECT_EQ(block.ReserveNextDescriptor(slot, position), TARN_OK);
  EXPECT_EQ(slot, 128);
  EXPECT_EQ(position, -5);
  EXPECT_EQ(block.GetUsed(), 128u);
}

TEST_F(ArchiveLayoutTest, MissingSubHeaderIsDamage) {
  // A header alone: the sub-header lies past the end of the file.
  const std::string path = PathOf("short.tarn");
  MakeArchive(path, 1);
  // Leaves 2080 + 100 = 2180 archive bytes, the number the damage text must name.
  std::filesystem::resize_file(path, kVolumeHeader + 2080 + 100);
  CTarnArchive archive;
  EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_DAMAGED_INDEX);
  EXPECT_EQ(archive.IsOpen(), 0);
  EXPECT_NE(archive.GetDamage().find("holds 2180 bytes and ends before its index"), std::string::npos)
      << archive.GetDamage();
}

// One way to break the chain of a three-block archive. The name becomes part of the test's name,
// so it must hold only letters, digits and underscores.
struct DamagedChainCase {
  const char* name;
  uint32_t blockCount;   // written into the sub-header
  int64_t nextOfBlock1;  // written into block 1's llNextBlock; -1 keeps it
};

class DamagedChainTest : public ArchiveLayoutTest, public ::testing::WithParamInterface<DamagedChainCase> {};

// Three blocks: 0 at 2620, 1 and 2 wherever the writer put them.
TEST_P(DamagedChainTest, IsRefusedAtOpen) {
  const DamagedChainCase& c = GetParam();
  const std::string path = PathOf("chain.tarn");
  // 260 descriptors fill blocks 0 and 1 and put 4 in block 2. With one data byte each, block 1
  // lies at 6765 + 128 = 6893.
  MakeArchive(path, 260, 1);
  int64_t block1 = 0;
  {
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
    ASSERT_EQ(archive.GetBlockCount(), 3u);
    block1 = archive.GetBlock(1).GetPosition();
  }
  PatchValue<uint32_t>(path, SUB_HEADER_POSITION + 512, c.blockCount);
  if (c.nextOfBlock1 != -1) PatchValue<int64_t>(path, block1 + 40, c.nextOfBlock1);
  CTarnArchive archive;
  EXPECT_NE(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  // The index may not reach the claimed count, whichever error the open returned.
  EXPECT_EQ(archive.GetBlockCount() < c.blockCount, true);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, DamagedChainTest,
    ::testing::Values(DamagedChainCase{"EndsBeforeCount", 4, -1},        // block 2's next is 0
                      DamagedChainCase{"ZeroInMiddle", 3, 0},
                      DamagedChainCase{"CycleToFirst", 3, 2620},
                      DamagedChainCase{"IntoHeader", 3, 100},
                      DamagedChainCase{"Negative", 3, -4096},
                      DamagedChainCase{"PastTheEnd", 3, 1 << 30}),
    [](const ::testing::TestParamInfo<DamagedChainCase>& info) { return std::string(info.param.name); });

// Block 1 names itself as the next block, so a walk bounded by the count alone would take over
// four billion steps before it ended.
TEST_F(ArchiveLayoutTest, SelfLinkedBlockWithHugeCountIsRefused) {
  const std::string path = PathOf("loop.tarn");
  MakeArchive(path, 130, 1);
  int64_t block1 = 0;
  {
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
    block1 = archive.GetBlock(1).GetPosition();
  }
  PatchValue<uint32_t>(path, SUB_HEADER_POSITION + 512, 0xFFFFFFFFu);
  PatchValue<int64_t>(path, block1 + 40, block1);
  CTarnArchive archive;
  EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_DAMAGED_INDEX);
  EXPECT_EQ(archive.IsOpen(), 0);
}

// The index's block count and the descriptor chain must agree, and blocks
// may not overlap: each disagreement is damage, reported with what was
// found, never a shorter list of entries.
TEST_F(ArchiveLayoutTest, CountAndChainThatDisagreeAreDamage) {
  struct Case {
    const char* name;
    uint32_t count;        // dwBlockCount patched in
    int64_t firstNext;     // llNextBlock of block 0 patched in, -1 keeps it
    const char* found;     // part of the description
  };
  const Case cases[] = {
      {"count short of the chain", 1, -1, "goes on at"},
      {"count of zero over entries", 0, -1, "counts no descriptor block, but the block at 2620 holds 128"},
      {"chain short of the count", 3, -1, "counts 3 descriptor blocks, the archive of 10910 bytes holds at most 2"},
      {"blocks 8 bytes apart", 2, 2628, "at 2628 overlaps the block at 2620"},
      {"chain into the header area", 2, 100, "lies at 100, outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("chain.tarn");
    // Built anew for each case, so patches do not add up. 130 empty descriptors need two blocks:
    // 2620 + 2 x 4145 = 10910 bytes, the size named in one of the descriptions.
    MakeArchive(path, 130);
    PatchValue<uint32_t>(path, SUB_HEADER_POSITION + 512, c.count);
    if (c.firstNext >= 0) PatchValue<int64_t>(path, FIRST_BLOCK_POSITION + 40, c.firstNext);
    CTarnArchive archive;
    EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_DAMAGED_INDEX);
    EXPECT_EQ(archive.IsOpen(), 0);
    EXPECT_NE(archive.GetDamage().find(c.found), std::string::npos) << archive.GetDamage();
  }
  // The undamaged archive opens, and the description is cleared.
  const std::string path = PathOf("sound.tarn");
  MakeArchive(path, 130);
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  EXPECT_EQ(archive.GetBlockCount(), 2u);
  EXPECT_TRUE(archive.GetDamage().empty());
}

TEST_F(ArchiveLayoutTest, BlockClaimingMoreThan128SlotsIsDamage) {
  const std::string path = PathOf("used.tarn");
  MakeArchive(path, 3);
  // Offset 48 of the block header is the used count. It is one byte wide, so it can hold 200
  // although a block has only 128 slots.
  PatchValue<uint8_t>(path, 2620 + 48, 200);
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_DAMAGED_INDEX);
  EXPECT_NE(archive.GetDamage().find("counts 200 descriptors, more than 128"), std::string::npos)
      << archive.GetDamage();
}

TEST_F(ArchiveLayoutTest, CreateRefusesWhenOpenAndOpenRefusesWhenOpen) {
  const std::string path = PathOf("x.tarn");
  CTarnArchive archive;
  CreatePlain(archive, path);
  ARCHIVE_HEADER header = PlainHeader();
  EXPECT_EQ(archive.CreateArchive(PathOf("y.tarn").c_str(), &header), TARN_ERR_MEDIA_OPEN);
  EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_MEDIA_OPEN);
  // Both refusals leave the open archive as it was: its one block is still indexed, and it stays
  // writable although the refused open asked for read-only.
  EXPECT_EQ(archive.GetBlockCount(), 1u);
  EXPECT_EQ(archive.IsReadOnly(), 0);
}

TEST_F(ArchiveLayoutTest, SetExeVersionInformationAcceptsNull) {
  CTarnArchive archive;
  EXPECT_EQ(archive.SetExeVersionInformation(nullptr), TARN_OK);
}

}  // namespace
}  // namespace structure_test

namespace structure_test {
namespace {

// One archive object used for two new archives in turn: the second must be
// laid out like any new archive, or be refused, never written at the first
// one's end position.
TEST_F(ArchiveLayoutTest, SecondCreateOnSameObjectIsNeverMisplaced) {
  CTarnArchive archive;
  CreatePlain(archive, PathOf("first.tarn"));
  // Moves the end position well past 6765, so a second archive that took over the old end would
  // show it.
  AddEntry(archive, "big", RandomBytes(20000, 1));
  ASSERT_EQ(archive.Close(), TARN_OK);
  ARCHIVE_HEADER header = PlainHeader();
  int result = archive.CreateArchive(PathOf("second.tarn").c_str(), &header);
  // Both outcomes are accepted: a second archive laid out from the fixed positions, or a refusal
  // with TARN_ERR_WRITE that leaves the object closed.
  if (result == TARN_OK) {
    EXPECT_EQ(archive.GetBlock(0).GetPosition(), FIRST_BLOCK_POSITION);
    EXPECT_EQ(archive.GetEndPosition(), 6765);
  } else {
    EXPECT_EQ(result, TARN_ERR_WRITE);
    EXPECT_EQ(archive.IsOpen(), 0);
  }
}

}  // namespace
}  // namespace structure_test
