// File entries: round trips of varied data, block framing, and the refusals
// of damaged blocks and bad names.
#include "tests/structure/structure_fixture.h"

#include "archive/compression/compressor.h"
#include "archive/structure/block_checksum.h"

namespace structure_test {
namespace {

// Checks file entries both through CLongFileDescriptor and as raw bytes on disk: blocks must read
// back identically, damaged blocks and bad names must be refused, and a descriptor must respect
// its open and closed states. The fixture supplies the position of the first entry's blocks, so a
// test can read a header raw, or close the archive, patch it and reopen it. Those positions hold
// for the first entry of a fresh archive. Two parameterised suites build on the fixture, one
// varying data and block size, the other varying the damage done to one header.
class FileEntryTest : public TempArchiveTest {
 protected:
  // Data offset of the first DATA_BLOCK_HEADER of entry (0, 0).
  static constexpr int64_t kFirstEntryData = 6765;
  // The blocks of an entry follow its LONG_FILE_DATA record directly, so the first block header
  // sits one record after the start of the entry's data.
  static constexpr int64_t kFirstBlockHeader = kFirstEntryData + LONG_FILE_DATA_SIZE;

  static DATA_BLOCK_HEADER ReadBlockHeader(CTarnArchive& archive, int64_t position) {
    DATA_BLOCK_HEADER header;
    // EXPECT rather than ASSERT, because a gtest ASSERT can be used only in a function returning
    // void. After a failed read the test goes on with whatever is in the header.
    EXPECT_EQ(archive.RawRead(position, reinterpret_cast<char*>(&header), sizeof(header)), TARN_OK);
    return header;
  }
  // Writes one entry holding one block of data and closes the archive.
  void MakeOneBlockArchive(const std::string& path, const std::vector<uint8_t>& data) {
    CTarnArchive archive;
    CreatePlain(archive, path);
    AddEntry(archive, "one.bin", data);
    // A failed ASSERT leaves this helper but not the calling test, which still goes on to open the
    // path.
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
};

// The name becomes part of the test's name, so it must be unique in the suite and hold no spaces
// or punctuation. As make is a plain function pointer, its lambdas cannot capture; the data is
// built when the test runs, not when it is registered.
struct RoundTripCase {
  const char* name;
  std::vector<uint8_t> (*make)();
  uint32_t blockSize;
};

class RoundTripTest : public FileEntryTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, ReadsBackIdenticallyAfterReopen) {
  const RoundTripCase& c = GetParam();
  const std::vector<uint8_t> data = c.make();
  const std::string path = PathOf("rt.tarn");
  {
    CTarnArchive archive;
    CreatePlain(archive, path);
    // Neighbours on both sides put the tested entry away from the start of the data and would show
    // it spilling into the entry that follows.
    AddEntry(archive, "before.txt", TextBytes(100));
    AddEntry(archive, "dir\\data.bin", data, c.blockSize);
    AddEntry(archive, "after.txt", TextBytes(7));
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  CLongFileDescriptor entry(&archive);
  // The lookup ignores case, while the name check below expects the stored spelling to come back
  // unchanged.
  ASSERT_EQ(entry.Open("DIR\\DATA.BIN"), TARN_OK);
  LONG_FILE_DATA info;
  ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
  EXPECT_STREQ(info.szFileName, "dir\\data.bin");
  // The unary plus turns the field into a plain value, so the macro's reference parameter binds to
  // a temporary and not to the field inside the record.
  EXPECT_EQ(+info.dwFileSize, data.size());
  EXPECT_EQ(+info.dwFileAttributes, 0x80u);
  EXPECT_EQ(+info.ftLastWriteTime.dwLowDateTime, 0x11223344u);
  // Starts away from 0, so that the 0 expected below must have been written by the call.
  uint32_t pointer = 99;
  ASSERT_EQ(entry.GetFilePointer(pointer), TARN_OK);
  EXPECT_EQ(pointer, 0u);
  std::vector<uint8_t> back;
  ASSERT_EQ(ReadAll(entry, back), TARN_OK);
  // Compared as one bool so that a mismatch prints two sizes instead of the contents of both
  // vectors.
  EXPECT_TRUE(back == data) << "decoded " << back.size() << " of " << data.size() << " bytes";
  uint32_t dataSize = 0;
  ASSERT_EQ(entry.GetFileDataSize(dataSize), TARN_OK);
  // The two sizes differ by the record: GetFileDataSize counts the block headers and stored bytes,
  // GetDataSize counts the LONG_FILE_DATA in front of them as well.
  EXPECT_EQ(entry.GetDataSize(), dataSize + LONG_FILE_DATA_SIZE);
  ASSERT_EQ(entry.Close(), TARN_OK);
  // The same descriptor serves a second entry once closed. ReadAll has to replace what is in back,
  // or the 7 bytes would follow the earlier data.
  ASSERT_EQ(entry.Open("after.txt"), TARN_OK);
  ASSERT_EQ(ReadAll(entry, back), TARN_OK);
  EXPECT_TRUE(back == TextBytes(7));
}

// The sizes are chosen around block borders. 100000 bytes make six full blocks of 16384 and one of
// 1696; 5001 bytes in blocks of 1000 end in a block of a single byte; 65535 is the longest block
// that WriteCompressedBlock takes.
INSTANTIATE_TEST_SUITE_P(
    Data, RoundTripTest,
    ::testing::Values(
        RoundTripCase{"Empty", [] { return std::vector<uint8_t>(); }, 16384},
        RoundTripCase{"OneByte", [] { return std::vector<uint8_t>{0x42}; }, 16384},
        RoundTripCase{"ThreeBytes", [] { return std::vector<uint8_t>{1, 1, 1}; }, 16384},
        RoundTripCase{"Zeros16K", [] { return std::vector<uint8_t>(16384, 0); }, 16384},
        RoundTripCase{"Random16K", [] { return RandomBytes(16384, 7); }, 16384},
        RoundTripCase{"TextManyBlocks", [] { return TextBytes(100000); }, 16384},
        RoundTripCase{"MixedManyBlocks",
                      [] {
                        // Gives 70000 bytes with random data from 20000 up to 50000. Of the five
                        // blocks, the first and last are pure text, the third (32768 to 49151) is
                        // purely random, and the second and fourth mix both, so compressible and
                        // incompressible blocks alternate within one entry.
                        auto v = TextBytes(40000);
                        auto r = RandomBytes(30000, 3);
                        v.insert(v.begin() + 20000, r.begin(), r.end());
                        return v;
                      },
                      16384},
        RoundTripCase{"LargestBlock", [] { return TextBytes(65535); }, 65535},
        RoundTripCase{"OddBlocks", [] { return TextBytes(5001); }, 1000}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST_F(FileEntryTest, EmptyFileIsJustItsRecord) {
  const std::string path = PathOf("empty.tarn");
  MakeOneBlockArchive(path, {});
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  CLongFileDescriptor entry(&archive);
  ASSERT_EQ(entry.Open(0, 0), TARN_OK);
  EXPECT_EQ(entry.GetDataSize(), LONG_FILE_DATA_SIZE);
  uint32_t length = 0;
  char buffer[16];
  // Reading at the end of the entry is a bad block, not a success of length 0, so a reading loop
  // has to compare its position with the data size before it asks for another block.
  EXPECT_EQ(entry.ReadCompressedBlock(buffer, sizeof(buffer), length), TARN_ERR_BAD_BLOCK);
}

TEST_F(FileEntryTest, ZeroBlockIsCompressedAndRandomBlockStored) {
  CTarnArchive archive;
  CreatePlain(archive, PathOf("blocks.tarn"));
  CLongFileDescriptor entry(&archive);
  ASSERT_EQ(entry.Create("z"), TARN_OK);
  std::vector<uint8_t> zeros(16384, 0);
  ASSERT_EQ(entry.WriteCompressedBlock(zeros.data(), 16384), TARN_OK);
  auto random = RandomBytes(16384, 11);
  ASSERT_EQ(entry.WriteCompressedBlock(random.data(), 16384), TARN_OK);
  ASSERT_EQ(entry.Close(), TARN_OK);

  DATA_BLOCK_HEADER first = ReadBlockHeader(archive, kFirstBlockHeader);
  EXPECT_EQ(+first.dwMagic, DATA_BLOCK_MAGIC_CHECKSUM);
  // The checksum covers the plain 16384 bytes, not the 161 stored ones, so it can be checked only
  // after decoding.
  EXPECT_EQ(+first.dwReserved, BlockChecksum(zeros.data(), zeros.size()));
  EXPECT_EQ(+first.dwCompressed, 1u);
  // Four bytes of tag and 157 of compressed data. The cases of DamagedBlockTest rely on the same
  // total of 161, so a change in the compressor's output has to be carried over there.
  EXPECT_EQ(+first.dwStoredSize, 4u + 157u);
  uint32_t tag = 0;
  ASSERT_EQ(archive.RawRead(kFirstBlockHeader + 16, reinterpret_cast<char*>(&tag), 4), TARN_OK);
  EXPECT_EQ(tag, COMPRESSED_BLOCK_TAG);
  // The next header follows the stored bytes without padding: 16 of header and 161 stored put it
  // 177 bytes after the first one.
  DATA_BLOCK_HEADER second = ReadBlockHeader(archive, kFirstBlockHeader + 16 + first.dwStoredSize);
  EXPECT_EQ(+second.dwCompressed, 0u);
  EXPECT_EQ(+second.dwStoredSize, 16384u);
  EXPECT_EQ(+second.dwReserved, BlockChecksum(random.data(), random.size()));

  ASSERT_EQ(entry.Open(0, 0), TARN_OK);
  // The record, then 16 + 161 for the zero block and 16 + 16384 for the random one, 16577 bytes of
  // blocks in all.
  EXPECT_EQ(entry.GetDataSize(), LONG_FILE_DATA_SIZE + 16 + 161 + 16 + 16384);
  std::vector<uint8_t> back;
  ASSERT_EQ(ReadAll(entry, back), TARN_OK);
  ASSERT_EQ(back.size(), 32768u);
  EXPECT_TRUE(std::equal(zeros.begin(), zeros.end(), back.begin()));
  EXPECT_TRUE(std::equal(random.begin(), random.end(), back.begin() + 16384));
}

// Finds a block whose compressed form, tag included, is exactly as long as
// the block itself: a compressible head followed by random bytes.
std::vector<uint8_t> BlockCompressingToItsOwnLength() {
  std::vector<uint8_t> scratch(70000);
  for (uint32_t seed = 1; seed < 50; ++seed) {
    std::vector<uint8_t> head = TextBytes(3000);
    std::vector<uint8_t> tail = RandomBytes(20000, seed);
    // Puts a random byte at every fifth place, 600 of the 3000, so that the head compresses less
    // well and differs from seed to seed.
    for (size_t i = 0; i < head.size(); i += 5) head[i] = tail[i];
    // Each step adds one random byte to the block, which shifts the gap between compressed and
    // plain length only slightly. Should the gap skip zero for one seed, the next seed gets its
    // turn.
    for (size_t r = 0; r < tail.size(); ++r) {
      std::vector<uint8_t> block(head);
      block.insert(block.end(), tail.begin(), tail.begin() + r);
      // Goes in as the capacity and is compared as the length produced, so it must be set again
      // for each block. Blocks here reach at most 22999 bytes, so a value left at 70000 cannot
      // pass for a match.
      uint32_t size = static_cast<uint32_t>(scratch.size());
      CCompressor::CompressBlock(block.data(), static_cast<uint32_t>(block.size()), scratch.data(), size);
      if (size == block.size()) return block;
    }
  }
  return {};
}

// Pins the border case: compression has to make a block strictly shorter to be used. At equal
// length the plain bytes are stored and dwCompressed is 0.
TEST_F(FileEntryTest, BlockWhoseCompressedSizeEqualsItsLengthIsStored) {
  const std::vector<uint8_t> block = BlockCompressingToItsOwnLength();
  ASSERT_FALSE(block.empty()) << "no such block in the searched family";
  CTarnArchive archive;
  CreatePlain(archive, PathOf("eq.tarn"));
  // The block size of 65535 keeps the found block whole, as it is never longer than 22999 bytes.
  AddEntry(archive, "eq", block, 65535);
  DATA_BLOCK_HEADER header = ReadBlockHeader(archive, kFirstBlockHeader);
  EXPECT_EQ(+header.dwCompressed, 0u);
  EXPECT_EQ(+header.dwStoredSize, block.size());
  CLongFileDescriptor entry(&archive);
  ASSERT_EQ(entry.Open(0, 0), TARN_OK);
  std::vector<uint8_t> back(65536);
  uint32_t length = 0;
  ASSERT_EQ(entry.ReadCompressedBlock(back.data(), static_cast<uint32_t>(back.size()), length), TARN_OK);
  back.resize(length);
  EXPECT_TRUE(back == block);
}

TEST_F(FileEntryTest, BlockLongerThanTheFormatAllowsIsRefused) {
  CTarnArchive archive;
  CreatePlain(archive, PathOf("long.tarn"));
  CLongFileDescriptor entry(&archive);
  ASSERT_EQ(entry.Create("x"), TARN_OK);
  std::vector<uint8_t> big(65536, 1);
  EXPECT_EQ(entry.WriteCompressedBlock(big.data(), 65536), TARN_ERR_BAD_ARGUMENT);
  EXPECT_EQ(entry.WriteCompressedBlock(nullptr, 5), TARN_ERR_NULL_POINTER);
  // Both refusals come before anything is appended: the entry still consists of its record alone,
  // with no stray block header.
  EXPECT_EQ(entry.GetDataSize(), LONG_FILE_DATA_SIZE);
}

// The first two values are patched in for every case, so a case that damages something else has to
// repeat the true ones, 1 and 161.
struct DamagedBlockCase {
  const char* name;
  uint32_t compressed;   // dwCompressed patched in
  uint32_t storedSize;   // dwStoredSize patched in
  uint32_t capacity;     // caller's buffer
  uint32_t tag;          // first stored word patched in (0 keeps it)
};

class DamagedBlockTest : public FileEntryTest, public ::testing::WithParamInterface<DamagedBlockCase> {};

// The entry holds one compressed 16 KiB zero block (161 stored bytes)
// followed by a stored 3000-byte block.
TEST_P(DamagedBlockTest, IsRefusedAsABadBlockAndNothingOverruns) {
  const DamagedBlockCase& c = GetParam();
  const std::string path = PathOf("dmg.tarn");
  {
    CTarnArchive archive;
    CreatePlain(archive, path);
    CLongFileDescriptor entry(&archive);
    ASSERT_EQ(entry.Create("dmg"), TARN_OK);
    std::vector<uint8_t> zeros(16384, 0);
    ASSERT_EQ(entry.WriteCompressedBlock(zeros.data(), 16384), TARN_OK);
    auto random = RandomBytes(3000, 5);
    ASSERT_EQ(entry.WriteCompressedBlock(random.data(), 3000), TARN_OK);
    ASSERT_EQ(entry.Close(), TARN_OK);
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
  // Offsets within the 16-byte block header: dwCompressed is at 4 and dwStoredSize at 8, while 16
  // is the first stored word, where a compressed block has its tag. The patches go in after the
  // archive has been closed.
  PatchValue<uint32_t>(path, kFirstBlockHeader + 4, c.compressed);
  PatchValue<uint32_t>(path, kFirstBlockHeader + 8, c.storedSize);
  if (c.tag) PatchValue<uint32_t>(path, kFirstBlockHeader + 16, c.tag);
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  CLongFileDescriptor entry(&archive);
  ASSERT_EQ(entry.Open(0, 0), TARN_OK);
  // Exactly capacity bytes, so that ASan sees any write past them.
  std::vector<uint8_t> buffer(c.capacity);
  // An arbitrary mark: a refused read must leave the caller's length as it was.
  uint32_t length = 12345;
  EXPECT_EQ(entry.ReadCompressedBlock(buffer.data(), c.capacity, length), TARN_ERR_BAD_BLOCK);
  EXPECT_EQ(length, 12345u);
}

// After the first header the entry has 161 + 16 + 3000 = 3177 bytes left, so a stored size of 3178
// is the smallest that runs past its end. 0xFFFFFFF0 plus the 16 header bytes wraps to 0 in 32
// bits, which a careless bounds check would accept. A size of 2 cannot hold the 4-byte tag, 160
// cuts the last byte off the compressed data, and a capacity of 16383 is one byte less than the
// block decodes to.
INSTANTIATE_TEST_SUITE_P(
    Blocks, DamagedBlockTest,
    ::testing::Values(
        // stored, larger than the caller's buffer but inside the entry
        DamagedBlockCase{"StoredLargerThanBuffer", 0, 161 + 16 + 3000, 1000, 0},
        // compressed, larger than the scratch buffer (capacity + 4096)
        DamagedBlockCase{"CompressedLargerThanScratch", 1, 161 + 16 + 3000, 16, 0},
        // runs past the entry's data
        DamagedBlockCase{"StoredPastEntryEnd", 0, 161 + 16 + 3001, 65536, 0},
        DamagedBlockCase{"CompressedPastEntryEnd", 1, 0xFFFFFFF0u, 65536, 0},
        DamagedBlockCase{"MissingTag", 1, 161, 32768, 0x12345678u},
        DamagedBlockCase{"TooShortForTag", 1, 2, 32768, 0},
        DamagedBlockCase{"Undecodable", 1, 160, 32768, 0},
        DamagedBlockCase{"DecodesPastCapacity", 1, 161, 16383, 0}),
    [](const ::testing::TestParamInfo<DamagedBlockCase>& info) { return std::string(info.param.name); });

TEST_F(FileEntryTest, StoredBlockReadsRightUpToCapacity) {
  const std::string path = PathOf("cap.tarn");
  auto data = RandomBytes(3000, 9);
  MakeOneBlockArchive(path, data);
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  CLongFileDescriptor entry(&archive);
  ASSERT_EQ(entry.Open(0, 0), TARN_OK);
  // Exactly as large as the block: a stored block needs no spare room in the caller's buffer.
  std::vector<uint8_t> buffer(3000);
  uint32_t length = 0;
  ASSERT_EQ(entry.ReadCompressedBlock(buffer.data(), 3000, length), TARN_OK);
  EXPECT_EQ(length, 3000u);
  EXPECT_TRUE(buffer == data);
}

TEST_F(FileEntryTest, NamesAreCheckedOnCreateAndBoundedOnRead) {
  const std::string path = PathOf("names.tarn");
  const std::string longest(255, 'n');
  {
    CTarnArchive archive;
    CreatePlain(archive, path);
    CLongFileDescriptor entry(&archive);
    EXPECT_EQ(entry.Create(nullptr), TARN_ERR_NULL_POINTER);
    EXPECT_EQ(entry.Create(std::string(256, 'n').c_str()), TARN_ERR_PATH_TOO_LONG);
    // The refused names have taken no slot, so the entry created next is (0, 0) and its record
    // lies at the position patched below.
    EXPECT_EQ(archive.GetBlock(0).GetUsed(), 0u);
    ASSERT_EQ(entry.Create(longest.c_str()), TARN_OK);
    EXPECT_EQ(entry.Create("again"), TARN_ERR_DESCRIPTOR_OPEN);
    ASSERT_EQ(entry.Close(), TARN_OK);
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
  // Fill the NUL at the end of the name field: the name has no terminator.
  // As an archive of a writer without index checksums shows it: no
  // checksum in the block header (at 2620) or the slot (at 2669).
  PatchValue<char>(path, 6765 + 36 + 255, 'X');
  PatchValue<uint64_t>(path, FIRST_BLOCK_POSITION, 0);
  PatchValue<uint64_t>(path, FIRST_BLOCK_POSITION + DESCRIPTOR_BLOCK_HEADER_SIZE, 0);
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  CTarnFindFile find(&archive);
  ASSERT_EQ(find.FindFirstFileA(nullptr), TARN_OK);
  // The enumeration cuts the unterminated name at 255 characters, which drops the X.
  EXPECT_EQ(std::string(find.m_szFoundName), longest);
  // Searching by that very name finds nothing: the unterminated field is listed but does not
  // match.
  EXPECT_EQ(find.FindFirstFileA(longest.c_str()), TARN_ERR_NO_MORE_ENTRIES);
  CLongFileDescriptor entry(&archive);
  ASSERT_EQ(entry.Open(0, 0), TARN_OK);
  LONG_FILE_DATA info;
  ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
  // The copy handed out is terminated again: with the X still in place the count would be above
  // 255.
  EXPECT_EQ(strnlen(info.szFileName, sizeof(info.szFileName)), 255u);
}

TEST_F(FileEntryTest, OpenRefusals) {
  const std::string path = PathOf("open.tarn");
  {
    CTarnArchive archive;
    CreatePlain(archive, path);
    AddEntry(archive, "kept", TextBytes(10));
    AddEntry(archive, "gone", TextBytes(10));
    CLongFileDescriptor entry(&archive);
    ASSERT_EQ(entry.Open("gone"), TARN_OK);
    // Delete needs the entry open, and no Close follows it here.
    ASSERT_EQ(entry.Delete(), TARN_OK);
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  CLongFileDescriptor entry(&archive);
  // A deleted entry keeps its slot but is no longer a file, whereas slot 2 was never used; the two
  // cases have different codes.
  EXPECT_EQ(entry.Open(0, 1), TARN_ERR_NOT_FILE_ENTRY);
  EXPECT_EQ(entry.IsOpen(), 0);
  EXPECT_EQ(entry.Open("gone"), TARN_ERR_NO_MORE_ENTRIES);
  EXPECT_EQ(entry.Open(0, 2), TARN_ERR_NO_DESCRIPTOR);
  ASSERT_EQ(entry.Open("kept"), TARN_OK);
  EXPECT_EQ(entry.Open("kept"), TARN_ERR_ALREADY_OPEN);
  EXPECT_EQ(entry.Close(), TARN_OK);
  EXPECT_EQ(entry.Delete(), TARN_ERR_NOT_OPEN_ENTRY);
}

TEST_F(FileEntryTest, ClosedEntryRefusesEverything) {
  CLongFileDescriptor entry;
  LONG_FILE_DATA info{};
  uint32_t value = 0;
  char buffer[8];
  EXPECT_EQ(entry.ReadCompressedBlock(buffer, sizeof(buffer), value), TARN_ERR_NOT_OPEN_ENTRY);
  EXPECT_EQ(entry.WriteCompressedBlock(buffer, sizeof(buffer)), TARN_ERR_NOT_OPEN_ENTRY);
  EXPECT_EQ(entry.GetFileInfo(&info), TARN_ERR_NOT_OPEN_ENTRY);
  EXPECT_EQ(entry.SetFileInfo(&info), TARN_ERR_NOT_OPEN_ENTRY);
  // The null check comes before the open check, so this code wins although the entry is closed
  // too.
  EXPECT_EQ(entry.SetFileInfo(nullptr), TARN_ERR_NULL_POINTER);
  EXPECT_EQ(entry.GetFilePointer(value), TARN_ERR_NOT_OPEN_ENTRY);
  EXPECT_EQ(entry.SetFilePointer(0), TARN_ERR_NOT_OPEN_ENTRY);
  EXPECT_EQ(entry.GetFileDataSize(value), TARN_ERR_NOT_OPEN_ENTRY);
  EXPECT_EQ(entry.Close(), TARN_ERR_NOT_OPEN_ENTRY);
  EXPECT_EQ(entry.Open("x"), TARN_ERR_OPEN);
}

TEST_F(FileEntryTest, ReadOnlyArchiveCloseWritesNothingAndDeleteFails) {
  const std::string path = PathOf("ro.tarn");
  MakeOneBlockArchive(path, TextBytes(50));
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep the compiler from reading this line as a function declaration.
  std::vector<char> before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  {
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
    CLongFileDescriptor entry(&archive);
    ASSERT_EQ(entry.Open(0, 0), TARN_OK);
    LONG_FILE_DATA info;
    ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
    info.dwFileSize = 1;
    EXPECT_EQ(entry.SetFileInfo(&info), TARN_ERR_READ_ONLY);
    // The refused SetFileInfo leaves nothing to write back, so closing succeeds even on a
    // read-only archive.
    EXPECT_EQ(entry.Close(), TARN_OK);
    ASSERT_EQ(entry.Open(0, 0), TARN_OK);
    EXPECT_EQ(entry.Delete(), TARN_ERR_WRITE_BACK);
    // Delete closes the entry even when it fails, so the caller must not close it again.
    EXPECT_EQ(entry.IsOpen(), 0);
  }
  // Read only after the scope above has ended, so that anything written while the archive is
  // destroyed would show as well.
  std::ifstream again(path, std::ios::binary);
  std::vector<char> after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(before == after);
}

TEST_F(FileEntryTest, SetFileInfoKeepsTheFilePointer) {
  CTarnArchive archive;
  CreatePlain(archive, PathOf("info.tarn"));
  CLongFileDescriptor entry(&archive);
  ASSERT_EQ(entry.Create("info"), TARN_OK);
  auto data = TextBytes(1000);
  ASSERT_EQ(entry.WriteCompressedBlock(data.data(), 1000), TARN_OK);
  uint32_t before = 0, after = 0;
  ASSERT_EQ(entry.GetFilePointer(before), TARN_OK);
  LONG_FILE_DATA info;
  ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
  info.dwFileSize = 1000;
  ASSERT_EQ(entry.SetFileInfo(&info), TARN_OK);
  ASSERT_EQ(entry.GetFilePointer(after), TARN_OK);
  EXPECT_EQ(before, after);
  // Had SetFileInfo left the pointer elsewhere, this block would not land behind the first and the
  // 2000 bytes would not read back.
  ASSERT_EQ(entry.WriteCompressedBlock(data.data(), 1000), TARN_OK);
  ASSERT_EQ(entry.Close(), TARN_OK);
  ASSERT_EQ(entry.Open(0, 0), TARN_OK);
  std::vector<uint8_t> back;
  ASSERT_EQ(ReadAll(entry, back), TARN_OK);
  EXPECT_EQ(back.size(), 2000u);
}

}  // namespace
}  // namespace structure_test
