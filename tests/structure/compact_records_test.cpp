// Archives with compact records (version 1.1): entries whose records live in
// the entry catalogue, written at close and loaded at open; what a search,
// an entry and its blocks show; and every kind of damage to the catalogue,
// refused at open with what was found.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>

#include "archive/compression/write/block_writers.h"
#include "archive/structure/block_checksum.h"
#include "archive/structure/index_checksums.h"
#include "archive/structure/tarn_find_file.h"
#include "tests/common/fault_injection.h"
#include "tests/structure/structure_fixture.h"

namespace structure_test {
namespace {

using tarn::platform::ClearFaults;
using tarn::platform::FaultCallCount;
using tarn::platform::FaultKind;
using tarn::platform::FaultOp;
using tarn::platform::InjectFault;

// One file as written: its record (name, size, times, attributes) and bytes,
// coded by the standard coder or through a deflate writer.
struct FileSpec {
  // The full expected record. SameRecord compares it byte for byte with what the archive gives
  // back, so its unused bytes have to be known too.
  LONG_FILE_DATA info;
  std::vector<uint8_t> data;
  bool deflate;
};

// Derives every field from i, so neighbouring entries differ in attributes, reserved value and
// times. The name must be shorter than szFileName: it is copied without a terminator, and the
// zeroes from memset supply it.
LONG_FILE_DATA Info(const std::string& name, uint32_t size, uint32_t i) {
  LONG_FILE_DATA info;
  std::memset(&info, 0, sizeof(info));
  std::memcpy(info.szFileName, name.data(), name.size());
  info.dwFileAttributes = 0x20u + (i % 3);
  info.dwReserved = i % 5 == 0 ? 7u : 0u;
  info.dwFileSize = size;
  // Write times mostly climb by 977 ticks per entry, but each i with i % 4 == 1 falls back by
  // 5000000. Entry 1 is therefore earlier than entry 0 and entry 2 later again, so differences
  // between neighbours take both signs.
  const uint64_t write = 0x01D9000000000000ull + uint64_t{i} * 977 - (i % 4 == 1 ? 5000000 : 0);
  info.ftLastWriteTime = FileTimeFromTicks(write);
  // Creation and access now equal the write time, now fall before or after it.
  info.ftCreationTime = FileTimeFromTicks(i % 2 ? write : write - 123456789);
  // Access time is 42 ticks after the write time, or equal to it when i is a multiple of 3.
  // Creation time follows i % 2, so the combinations of equal and different times repeat every six
  // entries.
  info.ftLastAccessTime = FileTimeFromTicks(i % 3 ? write + 42 : write);
  return info;
}

// Several entries over two descriptor blocks: an empty file, a name of 255
// characters, names that share long prefixes, both coders alternating.
std::vector<FileSpec> MixedFiles() {
  std::vector<std::string> names = {"empty.txt", std::string(ENTRY_NAME_MAX, 'n'), "dir\\sub\\a.txt",
                                    "dir\\sub\\ab.txt", "dir\\sub2\\a.txt", "Dir\\sub\\a.txt.bak"};
  // Six special names and 128 generated ones make 134. As a block holds 128 descriptors, the last
  // six entries fall into a second block.
  for (int i = 0; names.size() < 134; ++i) names.push_back("dir\\many\\file" + std::to_string(i) + ".dat");
  std::vector<FileSpec> files;
  for (uint32_t i = 0; i < names.size(); ++i) {
    std::vector<uint8_t> data;
    // 70000 bytes make four blocks of 16384 and a fifth of 4464, and the 40000 bytes of entry 2
    // make three. The other entries hold i x 13 bytes, at most 1729, and fit in one block.
    if (i == 1) data = RandomBytes(70000, 3);                 // several blocks, stored
    else if (i == 2) data = TextBytes(40000);                 // several blocks, compressed
    else if (i != 0) data = tarn_test::Pattern(i * 13, i);
    // Odd entries go through the deflate writer, even ones through the standard coder. The random
    // data of entry 1 therefore meets deflate, and the text of entry 2 the standard coder.
    files.push_back({Info(names[i], static_cast<uint32_t>(data.size()), i), data, i % 2 == 1});
  }
  return files;
}

class CompactRecordsTest : public TempArchiveTest {
 protected:
  // Faults are cleared before the base class cleans up, so that one left by a failed assertion
  // hits neither that clean-up nor the next test.
  void TearDown() override {
    ClearFaults();
    TempArchiveTest::TearDown();
  }

  // Compact records are chosen before the archive is created, in the same order as in
  // WriteArchive.
  static void CreateCompact(CTarnArchive& archive, const std::string& path) {
    archive.SetCompactRecords(true);
    CreatePlain(archive, path);
  }

  // Writes one file's entry: its blocks, then its record.
  static void WriteFile(CTarnArchive& archive, const FileSpec& file) {
    // The deflate path prepares a frame itself and hands it over with its checksum. The standard
    // path leaves coding and framing to WriteCompressedBlock. Both cut the file into steps of
    // 16384 bytes.
    const tarn_codec::BlockWriter deflate =
        tarn_codec::ChooseBlockWriter(tarn_codec::BlockMethod::Deflate, tarn_codec::BlockLevel::Standard);
    CLongFileDescriptor entry(&archive);
    ASSERT_EQ(entry.Create(file.info.szFileName), TARN_OK);
    const uint32_t step = 16384;
    // The coder may need more room than the input, so the buffer has BLOCK_CODER_SLACK bytes
    // beyond one full step.
    std::vector<unsigned char> scratch(step + BLOCK_CODER_SLACK);
    // An empty file skips the loop and gets an entry without any block. The last step is cut to
    // what remains, for example 7232 bytes for a file of 40000.
    for (size_t done = 0; done < file.data.size(); done += step) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(step, file.data.size() - done));
      if (!file.deflate) {
        ASSERT_EQ(entry.WriteCompressedBlock(file.data.data() + done, n), TARN_OK);
        continue;
      }
      BlockFrameContent frame;
      ASSERT_EQ(PrepareBlockFrame(deflate, file.data.data() + done, n, scratch.data(), frame), TARN_OK);
      ASSERT_EQ(entry.WritePreparedBlock(frame.dwCompressed, frame.pStored, frame.dwStoredSize, frame.dwChecksum),
                TARN_OK);
    }
    // SetFileInfo takes a pointer to a record that may be changed, so it gets a copy and the
    // expected record in FileSpec stays as it was.
    LONG_FILE_DATA info = file.info;
    ASSERT_EQ(entry.SetFileInfo(&info), TARN_OK);
    ASSERT_EQ(entry.Close(), TARN_OK);
  }

  // The default catalogueWriter, an empty BlockWriter, leaves the catalogue's own blocks to the
  // standard coder. A failed assertion in here ends only this helper, and the calling test goes
  // on.
  static void WriteArchive(const std::string& path, const std::vector<FileSpec>& files, bool compact,
                           const tarn_codec::BlockWriter& catalogueWriter = {}) {
    CTarnArchive archive;
    archive.SetCompactRecords(compact, catalogueWriter);
    CreatePlain(archive, path);
    for (const FileSpec& file : files) WriteFile(archive, file);
    ASSERT_EQ(archive.Close(), TARN_OK) << archive.GetErrorText();
  }

  // The names a search over everything finds, in order.
  static std::vector<std::string> ListNames(CTarnArchive& archive, int* last = nullptr) {
    // The code that ended the search goes to last when the caller asks for it. A complete listing
    // ends with TARN_ERR_NO_MORE_ENTRIES. Any other code means that the names stop early.
    std::vector<std::string> names;
    CTarnFindFile find(&archive);
    int result = find.FindFirstFileA(nullptr);
    for (; result == TARN_OK; result = find.FindNextFileA()) names.push_back(find.m_szFoundName);
    if (last) *last = result;
    return names;
  }

  // The slot records of every descriptor handed out, in chain order.
  static std::vector<DESCRIPTOR> Slots(CTarnArchive& archive) {
    // Reads each used slot from the archive bytes, so the result also holds what a search does not
    // list: deleted entries and the catalogue's own descriptor.
    std::vector<DESCRIPTOR> slots;
    for (uint32_t b = 0; b < archive.GetBlockCount(); ++b)
      for (uint32_t s = 0; s < archive.GetBlock(b).GetUsed(); ++s) {
        DESCRIPTOR slot;
        EXPECT_EQ(archive.RawRead(archive.GetBlock(b).SlotPosition(s), reinterpret_cast<char*>(&slot), sizeof(slot)),
                  TARN_OK);
        slots.push_back(slot);
      }
    return slots;
  }

  static uint32_t MinorOf(CTarnArchive& archive) {
    ARCHIVE_HEADER header;
    EXPECT_EQ(archive.ReadArchiveHeader(&header), TARN_OK);
    return header.dwVersionMinor;
  }
};

std::string Name(const LONG_FILE_DATA& info) { return info.szFileName; }

// Compares whole records, with the reserved field and the bytes behind the name's terminator. This
// works because Info zeroes the record before it fills it.
bool SameRecord(const LONG_FILE_DATA& a, const LONG_FILE_DATA& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// The catalogue's own blocks coded by the standard coder or by deflate.
TEST_F(CompactRecordsTest, MixedArchiveReadsBackEveryEntryAsWritten) {
  const std::vector<FileSpec> files = MixedFiles();
  // Both runs write the same files and differ only in the coder of the catalogue's blocks. A tag
  // of 0 stands for the standard coder, where the check at the end asks only that deflate's tag is
  // absent.
  const struct {
    const char* what;
    tarn_codec::BlockWriter writer;
    uint32_t tag;  // of the catalogue's first block
  } cases[] = {{"standard catalogue", {}, 0},
               {"deflate catalogue",
                tarn_codec::ChooseBlockWriter(tarn_codec::BlockMethod::Deflate, tarn_codec::BlockLevel::Standard),
                tarn_codec::DEFLATE_BLOCK_TAG}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf(std::string(c.what) + ".tarn");
    WriteArchive(path, files, true, c.writer);

    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK) << archive.GetErrorText();
    EXPECT_EQ(MinorOf(archive), ARCHIVE_VERSION_MINOR_COMPACT);
    EXPECT_EQ(archive.HasCompactRecords(), 1);
    EXPECT_EQ(archive.GetCatalogueCount(), files.size());
    // 134 entries and the catalogue's descriptor make 135 slots: 128 in block 0 and 7 in block 1.
    ASSERT_EQ(archive.GetBlockCount(), 2u);

    // Every entry is a compact one; the catalogue is the chain's last slot.
    const std::vector<DESCRIPTOR> slots = Slots(archive);
    ASSERT_EQ(slots.size(), files.size() + 1);
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(slots[i].dwType, DESCRIPTOR_TYPE_COMPACT_FILE) << i;
    EXPECT_EQ(slots.back().dwType, DESCRIPTOR_TYPE_CATALOGUE);

    CTarnFindFile find(&archive);
    size_t i = 0;
    int result = find.FindFirstFileA(nullptr);
    // The bound on i keeps files[i] valid should the search find too many entries. In that case
    // result is still TARN_OK after the loop, and the check for TARN_ERR_NO_MORE_ENTRIES fails.
    for (; result == TARN_OK && i < files.size(); result = find.FindNextFileA(), ++i) {
      const FileSpec& file = files[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(std::string(find.m_szFoundName), Name(file.info));
      // Entries take slots in the order they were written, so the index gives the identifier:
      // entry 133 is block 1, slot 5.
      EXPECT_EQ(find.m_dwFoundId, i / DESCRIPTORS_PER_BLOCK);
      EXPECT_EQ(find.m_bFoundSub, i % DESCRIPTORS_PER_BLOCK);
      EXPECT_EQ(find.m_dwFoundSize, file.info.dwFileSize);

      CLongFileDescriptor entry(&archive);
      ASSERT_EQ(entry.Open(find.m_dwFoundId, find.m_bFoundSub), TARN_OK);
      LONG_FILE_DATA info;
      ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
      EXPECT_TRUE(SameRecord(info, file.info)) << Name(info);
      // A compact entry has no record in front of its data. That is why the size of its file data
      // equals both the entry's whole data size and the size stored in its slot.
      EXPECT_EQ(entry.GetRecordSize(), 0u);
      // Starts at 1, so the 0 expected below must come from GetFilePointer.
      uint32_t pointer = 1, dataSize = 0;
      ASSERT_EQ(entry.GetFilePointer(pointer), TARN_OK);
      EXPECT_EQ(pointer, 0u);
      ASSERT_EQ(entry.GetFileDataSize(dataSize), TARN_OK);
      EXPECT_EQ(dataSize, entry.GetDataSize());
      EXPECT_EQ(dataSize, slots[i].dwDataSize);
      std::vector<uint8_t> back;
      ASSERT_EQ(ReadAll(entry, back), TARN_OK);
      EXPECT_TRUE(back == file.data) << back.size() << " of " << file.data.size() << " bytes";
    }
    EXPECT_EQ(i, files.size());
    EXPECT_EQ(result, TARN_ERR_NO_MORE_ENTRIES);

    // By name, where prefixes are shared and at the longest name; case is folded.
    const std::pair<std::string, std::string> byName[] = {{Name(files[1].info), Name(files[1].info)},
                                                          {"dir\\sub\\ab.txt", "dir\\sub\\ab.txt"},
                                                          {"DIR\\SUB\\A.TXT", "dir\\sub\\a.txt"},
                                                          {Name(files.back().info), Name(files.back().info)}};
    for (const auto& [query, expected] : byName) {
      CLongFileDescriptor entry(&archive);
      ASSERT_EQ(entry.Open(query.c_str()), TARN_OK) << query;
      LONG_FILE_DATA info;
      ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
      EXPECT_EQ(Name(info), expected);
      std::vector<uint8_t> back;
      EXPECT_EQ(ReadAll(entry, back), TARN_OK);
    }
    CLongFileDescriptor missing(&archive);
    // A name that is only the beginning of stored names must not match, although the archive holds
    // several entries that start with it.
    EXPECT_EQ(missing.Open("dir\\sub\\a"), TARN_ERR_NO_MORE_ENTRIES);


    // The catalogue's table compresses, with the coder it was given.
    DATA_BLOCK_HEADER frame;
    uint32_t tag = 0;
    // The catalogue's data starts with its header, followed by ordinary block frames. The first
    // frame header therefore lies at CATALOGUE_HEADER_SIZE, and the first coded bytes, where
    // deflate puts its tag, lie one DATA_BLOCK_HEADER_SIZE further on.
    ASSERT_EQ(archive.RawRead(slots.back().llDataPosition + CATALOGUE_HEADER_SIZE, reinterpret_cast<char*>(&frame),
                              sizeof(frame)),
              TARN_OK);
    ASSERT_EQ(archive.RawRead(slots.back().llDataPosition + CATALOGUE_HEADER_SIZE + DATA_BLOCK_HEADER_SIZE,
                              reinterpret_cast<char*>(&tag), sizeof(tag)),
              TARN_OK);
    EXPECT_EQ(frame.dwCompressed, 1u);
    if (c.tag) {
      EXPECT_EQ(tag, c.tag);
    } else {
      EXPECT_NE(tag, tarn_codec::DEFLATE_BLOCK_TAG);
    }
  }
}

// The same files with full records: a version 1.0 archive as before, every
// entry's data starting with its record, and nothing after the last entry.
TEST_F(CompactRecordsTest, FullRecordArchiveKeepsVersionOneZeroLayout) {
  const std::vector<FileSpec> files = MixedFiles();
  const std::string path = PathOf("full.tarn");
  WriteArchive(path, files, false);

  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK) << archive.GetErrorText();
  EXPECT_EQ(MinorOf(archive), ARCHIVE_VERSION_MINOR);
  EXPECT_EQ(archive.HasCompactRecords(), 0);
  EXPECT_EQ(archive.GetCatalogueCount(), 0u);
  const std::vector<DESCRIPTOR> slots = Slots(archive);
  // One slot for each file and none more: an archive with full records has no catalogue
  // descriptor.
  ASSERT_EQ(slots.size(), files.size());
  int64_t end = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(slots[i].dwType, DESCRIPTOR_TYPE_FILE);
    LONG_FILE_DATA record;
    ASSERT_EQ(archive.RawRead(slots[i].llDataPosition, reinterpret_cast<char*>(&record), sizeof(record)), TARN_OK);
    EXPECT_TRUE(SameRecord(record, files[i].info)) << Name(record);
    // Collects the furthest end of any entry's data, and the loop over the blocks below adds the
    // blocks' ends. The file must stop exactly there, which shows that Close put nothing behind
    // the entries.
    end = std::max(end, slots[i].llDataPosition + slots[i].dwDataSize);
    CLongFileDescriptor entry(&archive);
    ASSERT_EQ(entry.Open(static_cast<uint32_t>(i / DESCRIPTORS_PER_BLOCK),
                         static_cast<unsigned char>(i % DESCRIPTORS_PER_BLOCK)),
              TARN_OK);
    EXPECT_EQ(entry.GetRecordSize(), LONG_FILE_DATA_SIZE);
    std::vector<uint8_t> back;
    ASSERT_EQ(ReadAll(entry, back), TARN_OK);
    EXPECT_TRUE(back == files[i].data);
  }
  for (uint32_t b = 0; b < archive.GetBlockCount(); ++b)
    end = std::max(end, archive.GetBlock(b).GetPosition() + int64_t{DESCRIPTOR_BLOCK_SIZE});
  EXPECT_EQ(int64_t(tarn_test::ReadFileBytes(path).size()), kVolumeHeader + end);
  EXPECT_EQ(ListNames(archive).size(), files.size());
}

// Full-record archives are byte for byte what the library wrote before
// compact records existed: the CRC-32C of the archive bytes (the volume set's
// name, taken from the file's name, zeroed) of these 134 entries, measured
// with that earlier build writing the same entries the same way.
constexpr uint32_t kEarlierFullArchiveDigest = 0x65FE96AFu;
// Counts archive bytes without the volume header, which the test adds when it checks the file's
// length.
constexpr size_t kEarlierFullArchiveSize = 238613;

TEST_F(CompactRecordsTest, FullRecordArchiveIsByteForByteWhatEarlierBuildsWrote) {
  const std::string path = PathOf("full.tarn");
  {
    CTarnArchive archive;
    CreatePlain(archive, path);
    for (uint32_t i = 0; i < 134; ++i) {
      // Sizes follow the pattern of MixedFiles: 70000 bytes for entry 1, 40000 for entry 2 and i x
      // 13 for the others. Changing any of them changes the digest.
      std::vector<uint8_t> data(i == 1 ? 70000 : i == 2 ? 40000 : i * 13);
      // The bytes come from a generator written out here, so a change to the shared test helpers
      // cannot move the digest. Unsigned overflow wraps by the language's rules and gives the same
      // sequence on every platform.
      uint32_t x = i * 2654435761u + 1;
      for (size_t k = 0; k < data.size(); ++k) {
        x = x * 1103515245u + 12345u;
        // Entry 2 repeats a seven-character text and is the compressible one. The others take bits
        // 16 to 23 of the generator's state.
        data[k] = i == 2 ? static_cast<uint8_t>("abcabd "[k % 7]) : static_cast<uint8_t>(x >> 16);
      }
      CLongFileDescriptor entry(&archive);
      ASSERT_EQ(entry.Create(i == 1 ? std::string(ENTRY_NAME_MAX, 'n').c_str()
                                    : ("dir\\many\\file" + std::to_string(i) + ".dat").c_str()),
                TARN_OK);
      // Every other entry through the prepared-frame path, stored (no coder
      // of a library whose output may change between versions).
      for (size_t at = 0; at < data.size(); at += 16384) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(16384, data.size() - at));
        if (i % 2 == 0) {
          ASSERT_EQ(entry.WriteCompressedBlock(data.data() + at, n), TARN_OK);
          continue;
        }
        ASSERT_EQ(entry.WritePreparedBlock(0, data.data() + at, n, BlockChecksum(data.data() + at, n)), TARN_OK);
      }
      LONG_FILE_DATA info;
      // Starts from the record that Create left and changes only attributes, size and two of the
      // times. The name and the remaining fields go into the digest as Create set them.
      ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
      info.dwFileAttributes = 0x20 + i % 3;
      info.dwFileSize = static_cast<uint32_t>(data.size());
      info.ftLastWriteTime = {0x11223344u + i, 0x01D90000u};
      info.ftCreationTime = {0x11223344u, 0x01D90000u};
      ASSERT_EQ(entry.SetFileInfo(&info), TARN_OK);
      ASSERT_EQ(entry.Close(), TARN_OK);
    }
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
  std::vector<uint8_t> bytes = tarn_test::ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), kVolumeHeader + kEarlierFullArchiveSize);
  // The volume set's name depends on the file's name, so it is blanked before the digest is taken.
  std::memset(bytes.data() + kVolumeHeader + offsetof(ARCHIVE_HEADER, szVolumeSetName), 0, ARCHIVE_TEXT_SIZE);
  // The index's checksums sit in reserved bytes that earlier builds left
  // zero; everything else is as they wrote it.
  uint8_t* archiveBytes = bytes.data() + kVolumeHeader;
  // Follows the chain from the first block until a next position of 0. The header is copied out
  // before the block's bytes are changed, so bUsed and llNextBlock can still be read from the
  // copy.
  for (int64_t block = FIRST_BLOCK_POSITION; block != 0;) {
    DESCRIPTOR_BLOCK_HEADER header;
    std::memcpy(&header, archiveBytes + block, sizeof(header));
    EXPECT_TRUE(tarn::index::HasBlockChecksum(header)) << "block at " << block;
    // The first eight bytes of a block header, and of each used slot below, hold the checksum
    // data. They are first checked to be there and then zeroed, which brings back the bytes the
    // digest was measured on.
    std::memset(archiveBytes + block, 0, 8);
    for (unsigned s = 0; s < header.bUsed; ++s) {
      uint8_t* slot = archiveBytes + block + DESCRIPTOR_BLOCK_HEADER_SIZE + s * DESCRIPTOR_SIZE;
      EXPECT_EQ(std::memcmp(slot, "TKRC", 4), 0) << "slot " << s << " of the block at " << block;
      std::memset(slot, 0, 8);
    }
    block = header.llNextBlock;
  }
  EXPECT_EQ(BlockChecksum(bytes.data() + kVolumeHeader, bytes.size() - kVolumeHeader), kEarlierFullArchiveDigest);
}

// The catalogue is the last descriptor wherever the entries end: no entry,
// a block filled but for the catalogue's slot, a block filled by entries.
TEST_F(CompactRecordsTest, CatalogueIsTheLastDescriptorAtBlockBoundaries) {
  // The number of slots is entries + 1. 127 entries and the catalogue fill block 0 to its last
  // slot. With 128 entries the block is already full, and the catalogue is alone in block 1.
  const struct {
    uint32_t entries;
    uint32_t blocks;
  } cases[] = {{0, 1}, {1, 1}, {127, 1}, {128, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    const std::string path = PathOf("n" + std::to_string(c.entries) + ".tarn");
    std::vector<FileSpec> files;
    for (uint32_t i = 0; i < c.entries; ++i) files.push_back({Info("f" + std::to_string(i), 0, i), {}, false});
    WriteArchive(path, files, true);
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK) << archive.GetErrorText();
    EXPECT_EQ(archive.HasCompactRecords(), 1);
    EXPECT_EQ(archive.GetCatalogueCount(), c.entries);
    EXPECT_EQ(archive.GetBlockCount(), c.blocks);
    const std::vector<DESCRIPTOR> slots = Slots(archive);
    ASSERT_EQ(slots.size(), c.entries + 1);
    EXPECT_EQ(slots.back().dwType, DESCRIPTOR_TYPE_CATALOGUE);
    int last = TARN_OK;
    const std::vector<std::string> names = ListNames(archive, &last);
    EXPECT_EQ(names.size(), c.entries);
    EXPECT_EQ(last, TARN_ERR_NO_MORE_ENTRIES);
    // An archive without entries lists no names, and back() may not be called on an empty vector.
    if (c.entries) {
      EXPECT_EQ(names.back(), "f" + std::to_string(c.entries - 1));
    }
  }
}

// While the archive is written the catalogue is what a search sees: entries
// as created, renamed by SetFileInfo, gone once deleted; Close writes that.
TEST_F(CompactRecordsTest, SearchWhileWritingFollowsTheCatalogue) {
  const std::string path = PathOf("live.tarn");
  const LONG_FILE_DATA renamed = Info("renamed.bin", 100, 9);
  {
    CTarnArchive archive;
    CreateCompact(archive, path);
    for (uint32_t i = 0; i < 4; ++i)
      WriteFile(archive, {Info("e" + std::to_string(i), 100, i), tarn_test::Pattern(100, i), i == 2});
    EXPECT_EQ(ListNames(archive), (std::vector<std::string>{"e0", "e1", "e2", "e3"}));

    CLongFileDescriptor open(&archive);
    // The entry shows up in a search as soon as Create returns, before it has a block or a final
    // record.
    ASSERT_EQ(open.Create("e4"), TARN_OK);
    EXPECT_EQ(ListNames(archive), (std::vector<std::string>{"e0", "e1", "e2", "e3", "e4"}));
    const std::vector<uint8_t> data = tarn_test::Pattern(100, 4);
    ASSERT_EQ(open.WriteCompressedBlock(data.data(), 100), TARN_OK);
    LONG_FILE_DATA info = renamed;
    // The record's name replaces the one given to Create. From here on a search finds renamed.bin,
    // and opening e4 ends with no more entries.
    ASSERT_EQ(open.SetFileInfo(&info), TARN_OK);
    ASSERT_EQ(open.Close(), TARN_OK);
    EXPECT_EQ(ListNames(archive), (std::vector<std::string>{"e0", "e1", "e2", "e3", "renamed.bin"}));
    CLongFileDescriptor old(&archive);
    EXPECT_EQ(old.Open("e4"), TARN_ERR_NO_MORE_ENTRIES);

    CLongFileDescriptor doomed(&archive);
    ASSERT_EQ(doomed.Open("e1"), TARN_OK);
    ASSERT_EQ(doomed.Delete(), TARN_OK);
    EXPECT_EQ(ListNames(archive), (std::vector<std::string>{"e0", "e2", "e3", "renamed.bin"}));
    // Four entries came from the loop and one from the separate Create, and the delete took one
    // record away.
    EXPECT_EQ(archive.GetCatalogueCount(), 4u);
    ASSERT_EQ(archive.Close(), TARN_OK) << archive.GetErrorText();
  }
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK) << archive.GetErrorText();
  EXPECT_EQ(archive.GetCatalogueCount(), 4u);
  EXPECT_EQ(ListNames(archive), (std::vector<std::string>{"e0", "e2", "e3", "renamed.bin"}));
  // The deleted entry keeps its slot, marked as deleted, but has no record in the catalogue. Later
  // entries therefore keep their identifiers: renamed.bin is still in slot 4.
  EXPECT_EQ(archive.FindCompactRecord(0, 1), nullptr);
  EXPECT_EQ(Slots(archive)[1].dwType, DESCRIPTOR_TYPE_DELETED);
  CLongFileDescriptor entry(&archive);
  ASSERT_EQ(entry.Open("renamed.bin"), TARN_OK);
  LONG_FILE_DATA info;
  ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
  EXPECT_TRUE(SameRecord(info, renamed));
  std::vector<uint8_t> back;
  ASSERT_EQ(ReadAll(entry, back), TARN_OK);
  EXPECT_TRUE(back == tarn_test::Pattern(100, 4));
}

// A written catalogue is final: a reopened archive refuses new records and
// new entries and keeps its bytes; read-only, a delete is refused.
TEST_F(CompactRecordsTest, FinishedCatalogueDoesNotChange) {
  const std::string path = PathOf("done.tarn");
  std::vector<FileSpec> files;
  for (uint32_t i = 0; i < 3; ++i)
    files.push_back({Info("g" + std::to_string(i), 50, i), tarn_test::Pattern(50, i), false});
  WriteArchive(path, files, true);
  const std::vector<uint8_t> written = tarn_test::ReadFileBytes(path);
  const std::vector<std::string> names = {"g0", "g1", "g2"};
  {
    CTarnArchive archive;
    // Opened for writing, so the refusals below come from the finished catalogue and not from the
    // way the archive was opened.
    ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 0), TARN_OK) << archive.GetErrorText();
    CLongFileDescriptor entry(&archive);
    ASSERT_EQ(entry.Open(0, 1), TARN_OK);
    LONG_FILE_DATA changed = Info("other", 1, 40);
    EXPECT_EQ(entry.SetFileInfo(&changed), TARN_ERR_APPEND_UNSUPPORTED);
    EXPECT_NE(archive.GetErrorText().find("fixed once it is written"), std::string::npos) << archive.GetErrorText();
    LONG_FILE_DATA info;
    // A refused change must leave no trace in memory either. The record is checked twice, through
    // the open entry and directly in the archive's catalogue.
    ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
    EXPECT_TRUE(SameRecord(info, files[1].info));
    EXPECT_TRUE(SameRecord(*archive.FindCompactRecord(0, 1), files[1].info));
    EXPECT_EQ(entry.Close(), TARN_OK);
    CLongFileDescriptor extra(&archive);
    EXPECT_EQ(extra.Create("extra"), TARN_ERR_APPEND_UNSUPPORTED);
    EXPECT_EQ(ListNames(archive), names);
    ASSERT_EQ(archive.Close(), TARN_OK) << archive.GetErrorText();
  }
  // The archive was open for writing and was closed normally, and still not one byte of the file
  // may differ.
  EXPECT_TRUE(tarn_test::ReadFileBytes(path) == written);
  {
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
    CLongFileDescriptor entry(&archive);
    ASSERT_EQ(entry.Open(0, 0), TARN_OK);
    // The delete cannot be written back to a read-only archive, so it fails. The entry is closed
    // all the same, while its record stays listed and the count stays at 3.
    EXPECT_EQ(entry.Delete(), TARN_ERR_WRITE_BACK);
    EXPECT_EQ(entry.IsOpen(), 0);
    EXPECT_EQ(ListNames(archive), names);
    EXPECT_EQ(archive.GetCatalogueCount(), 3u);
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
  EXPECT_TRUE(tarn_test::ReadFileBytes(path) == written);
}

// Archives opened sharing one catalogue each find every record, and the one
// that closes first takes nothing from the others; an archive opened anew
// afterwards keeps its records apart from the shared ones.
TEST_F(CompactRecordsTest, SharedCatalogueOutlivesTheSharersThatClose) {
  const std::string compact = PathOf("shared.tarn");
  const std::string full = PathOf("full.tarn");
  std::vector<FileSpec> files;
  for (uint32_t i = 0; i < 3; ++i)
    files.push_back({Info("s" + std::to_string(i), 40, i), tarn_test::Pattern(40, i), false});
  WriteArchive(compact, files, true);
  WriteArchive(full, {files[0]}, false);
  const std::vector<std::string> names = {"s0", "s1", "s2"};
  CTarnArchive opened;
  ASSERT_EQ(opened.OpenArchiveFile(compact.c_str(), 1), TARN_OK) << opened.GetErrorText();
  CTarnArchive first;
  CTarnArchive second;
  // Both sharers name the archive that already loaded the catalogue as their source. Closing one
  // of them empties only its own view, as the count of 0 below shows.
  ASSERT_EQ(first.OpenSharingCatalogue(compact.c_str(), opened), TARN_OK);
  ASSERT_EQ(second.OpenSharingCatalogue(compact.c_str(), opened), TARN_OK);
  EXPECT_EQ(ListNames(first), names);
  ASSERT_EQ(first.Close(), TARN_OK);
  EXPECT_EQ(first.GetCatalogueCount(), 0u);
  EXPECT_EQ(ListNames(second), names);
  // The closed sharer opens an archive of full records: its records are read
  // from the entries, the shared catalogue stays as it was.
  ASSERT_EQ(first.OpenArchiveFile(full.c_str(), 1), TARN_OK) << first.GetErrorText();
  // The object shared a compact catalogue before. Opened anew, it must take its mode from the new
  // file and not from the earlier sharing.
  EXPECT_EQ(first.HasCompactRecords(), 0);
  EXPECT_EQ(ListNames(first), std::vector<std::string>{"s0"});
  EXPECT_EQ(second.GetCatalogueCount(), 3u);
  CLongFileDescriptor entry(&second);
  ASSERT_EQ(entry.Open(0, 2), TARN_OK);
  LONG_FILE_DATA info;
  ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
  EXPECT_TRUE(SameRecord(info, files[2].info));
  EXPECT_EQ(entry.GetRecordSize(), 0u);
  EXPECT_EQ(entry.Close(), TARN_OK);
  EXPECT_EQ(second.Close(), TARN_OK);
  // The source still lists its records after both sharers have closed.
  EXPECT_EQ(ListNames(opened), names);
}

// Where the catalogue of a good archive lies, found through the index.
struct CatalogueLayout {
  int64_t length = 0;       // archive bytes (the file without its volume header)
  int64_t lastBlock = 0;    // position of the last descriptor block
  int64_t slot = 0;         // position of the catalogue's descriptor
  uint32_t slotLimit = 0;   // descriptors handed out
  DESCRIPTOR record{};      // the catalogue's descriptor
  CATALOGUE_HEADER header{};
};

// Each damage test copies the archive built in SetUp, changes a few bytes at positions taken from
// layout_, and opens the copy. The good file itself is not patched, so every case starts from the
// same bytes.
class CompactDamageTest : public CompactRecordsTest {
 protected:
  // Five entries, one deleted while writing (slot 2), and the catalogue.
  void SetUp() override {
    good_ = PathOf("good.tarn");
    {
      CTarnArchive archive;
      CreateCompact(archive, good_);
      for (uint32_t i = 0; i < 5; ++i)
        WriteFile(archive, {Info("dir\\d" + std::to_string(i), 300, i), TextBytes(300), i == 3});
      CLongFileDescriptor doomed(&archive);
      ASSERT_EQ(doomed.Open(0, 2), TARN_OK);
      ASSERT_EQ(doomed.Delete(), TARN_OK);
      ASSERT_EQ(archive.Close(), TARN_OK) << archive.GetErrorText();
    }
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(good_.c_str(), 1), TARN_OK) << archive.GetErrorText();
    const CDescriptorBlock& last = archive.GetBlock(archive.GetBlockCount() - 1);
    layout_.length = int64_t(tarn_test::ReadFileBytes(good_).size()) - kVolumeHeader;
    layout_.lastBlock = last.GetPosition();
    // The catalogue is the last descriptor handed out, so it lies in slot used - 1 of the last
    // block.
    layout_.slot = last.SlotPosition(last.GetUsed() - 1u);
    // Earlier blocks count as full. Here one block holds five entries and the catalogue, which
    // gives 0 x 128 + 6 = 6.
    layout_.slotLimit = (archive.GetBlockCount() - 1) * DESCRIPTORS_PER_BLOCK + last.GetUsed();
    ASSERT_EQ(archive.RawRead(layout_.slot, reinterpret_cast<char*>(&layout_.record), sizeof(DESCRIPTOR)), TARN_OK);
    ASSERT_EQ(layout_.record.dwType, DESCRIPTOR_TYPE_CATALOGUE);
    ASSERT_EQ(archive.RawRead(layout_.record.llDataPosition, reinterpret_cast<char*>(&layout_.header),
                              sizeof(CATALOGUE_HEADER)),
              TARN_OK);
    // Five entries were written and one was deleted. The catalogue stores a record only for the
    // four that remain.
    ASSERT_EQ(layout_.header.dwEntryCount, 4u);
  }

  // A copy of the good archive to patch.
  std::string Copy(const std::string& name) const {
    const std::string path = PathOf(name);
    EXPECT_TRUE(tarn_test::WriteFileBytes(path, tarn_test::ReadFileBytes(good_)));
    return path;
  }
  // Takes an archive position and adds the volume header itself. XOR with a value other than 0
  // changes the byte whatever it held, so the damage cannot turn out to be no change.
  static void FlipByte(const std::string& path, int64_t position) {
    std::vector<uint8_t> bytes = tarn_test::ReadFileBytes(path);
    ASSERT_LT(size_t(kVolumeHeader + position), bytes.size());
    bytes[size_t(kVolumeHeader + position)] ^= 0x5A;
    ASSERT_TRUE(tarn_test::WriteFileBytes(path, bytes));
  }
  // Gives the archive position of a field in the catalogue's header, while SlotField does the same
  // for the catalogue's descriptor. Both depend on layout_, so SetUp must have filled it.
  int64_t HeaderField(size_t offset) const { return layout_.record.llDataPosition + int64_t(offset); }
  int64_t SlotField(size_t offset) const { return layout_.slot + int64_t(offset); }

  std::string good_;
  CatalogueLayout layout_;
};

TEST_F(CompactDamageTest, DamagedCatalogueIsRefusedAtOpenWithWhatWasFound) {
  const CatalogueLayout& l = layout_;
  // The size the catalogue's blocks decode to. Two cases below claim one byte more and one byte
  // less, so the text has to name both the claimed and the found size.
  const uint32_t size = l.header.dwTableSize;
  const int64_t firstBlockByte = l.record.llDataPosition + CATALOGUE_HEADER_SIZE + DATA_BLOCK_HEADER_SIZE;
  // Each case pairs one patch with a phrase the description must contain, so a refusal for another
  // reason fails the test. The limits are tried one step beyond: with a slot limit of 6 the header
  // claims 7 entries. A claim of 5 stays below that limit, so only reading the table, which holds
  // 4, can show it.
  const struct Case {
    const char* what;
    std::function<void(const std::string&)> patch;
    std::string phrase;
  } cases[] = {
      {"last descriptor an entry",
       [&](const std::string& p) { PatchValue(p, SlotField(offsetof(DESCRIPTOR, dwType)), DESCRIPTOR_TYPE_COMPACT_FILE); },
       "is not the entry catalogue"},
      {"last descriptor deleted",
       [&](const std::string& p) { PatchValue(p, SlotField(offsetof(DESCRIPTOR, dwType)), DESCRIPTOR_TYPE_DELETED); },
       "is not the entry catalogue"},
      {"no descriptor in the last block",
       [&](const std::string& p) { PatchValue(p, l.lastBlock + offsetof(DESCRIPTOR_BLOCK_HEADER, bUsed), uint8_t{0}); },
       "holds no descriptor for it"},
      {"data shorter than the header",
       [&](const std::string& p) {
         PatchValue(p, SlotField(offsetof(DESCRIPTOR, dwDataSize)), uint32_t{CATALOGUE_HEADER_SIZE - 1});
       },
       "shorter than its header"},
      {"wrong magic",
       [&](const std::string& p) { PatchValue(p, HeaderField(offsetof(CATALOGUE_HEADER, dwMagic)), CATALOGUE_MAGIC ^ 1u); },
       "no catalogue signature"},
      {"more entries than slots",
       [&](const std::string& p) { PatchValue(p, HeaderField(offsetof(CATALOGUE_HEADER, dwEntryCount)), l.slotLimit + 1); },
       "claims " + std::to_string(l.slotLimit + 1) + " entries"},
      {"table larger than its entries allow",
       [&](const std::string& p) {
         // One byte more than the claimed four entries could need at their largest size, so the
         // size is refused from the header alone.
         PatchValue(p, HeaderField(offsetof(CATALOGUE_HEADER, dwTableSize)),
                    l.header.dwEntryCount * CATALOGUE_ENTRY_MAX_SIZE + 1);
       },
       "cannot hold"},
      {"a block's first byte changed", [&](const std::string& p) { FlipByte(p, firstBlockByte); },
       "catalogue's block at " + std::to_string(l.record.llDataPosition + CATALOGUE_HEADER_SIZE) + " is damaged"},
      {"a block's last byte changed",
       [&](const std::string& p) { FlipByte(p, l.record.llDataPosition + l.record.dwDataSize - 1); }, "is damaged"},
      {"data cut inside the block",
       [&](const std::string& p) { PatchValue(p, SlotField(offsetof(DESCRIPTOR, dwDataSize)), l.record.dwDataSize - 1); },
       "is damaged"},
      {"blocks decode to fewer bytes",
       [&](const std::string& p) { PatchValue(p, HeaderField(offsetof(CATALOGUE_HEADER, dwTableSize)), size + 1); },
       "hold " + std::to_string(size) + " of the " + std::to_string(size + 1) + " bytes"},
      {"blocks decode to more bytes",
       [&](const std::string& p) { PatchValue(p, HeaderField(offsetof(CATALOGUE_HEADER, dwTableSize)), size - 1); },
       "hold more than the " + std::to_string(size - 1) + " bytes"},
      {"table with an entry too many",
       [&](const std::string& p) { PatchValue(p, HeaderField(offsetof(CATALOGUE_HEADER, dwEntryCount)), uint32_t{3}); },
       "follow the last of 3 entries"},
      {"table with an entry too few",
       [&](const std::string& p) { PatchValue(p, HeaderField(offsetof(CATALOGUE_HEADER, dwEntryCount)), uint32_t{5}); },
       "the table ends"},
      {"data at a negative position",
       [&](const std::string& p) { PatchValue(p, SlotField(offsetof(DESCRIPTOR, llDataPosition)), int64_t{-16}); },
       "data lies outside the archive"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Copy("damaged" + std::to_string(n++) + ".tarn");
    c.patch(path);
    // The same damaged file is opened read-only and then for writing, and both must be refused in
    // the same way.
    for (int readOnly : {1, 0}) {
      CTarnArchive archive;
      EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), readOnly), TARN_ERR_DAMAGED_INDEX) << archive.GetErrorText();
      EXPECT_EQ(archive.IsOpen(), 0);
      EXPECT_NE(archive.GetDamage().find(c.phrase), std::string::npos) << archive.GetDamage();
      EXPECT_NE(archive.GetErrorText().find(c.phrase), std::string::npos) << archive.GetErrorText();
      // rfind with position 0 matches only at the start, so this asks that the error text begins
      // with the archive's path.
      EXPECT_EQ(archive.GetErrorText().rfind(path, 0), 0u) << archive.GetErrorText();
    }
  }
}

// A plain archive in one volume ends with its file: catalogue data said to
// lie past that end is damage, as in a package, not a failed read.
TEST_F(CompactDamageTest, CatalogueDataPastThePlainFilesEndIsDamage) {
  const CatalogueLayout& l = layout_;
  const struct Case {
    const char* what;
    std::function<void(const std::string&)> patch;
  } cases[] = {
      {"data past the archive's end",
       [&](const std::string& p) { PatchValue(p, SlotField(offsetof(DESCRIPTOR, llDataPosition)), l.length + 1); }},
      {"data running past the archive's end",
       [&](const std::string& p) {
         // The size equals the whole archive's length, but the data starts behind the header and
         // the first block, so its end lies past the end of the file.
         PatchValue(p, SlotField(offsetof(DESCRIPTOR, dwDataSize)), static_cast<uint32_t>(l.length));
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Copy("past" + std::to_string(n++) + ".tarn");
    c.patch(path);
    CTarnArchive archive;
    EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_DAMAGED_INDEX) << archive.GetErrorText();
    EXPECT_EQ(archive.GetCatalogueCount(), 0u);
    // Not left open with no records, and the text says where.
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_NE(archive.GetErrorText().find(path + ": the entry catalogue's data lies outside the archive"),
              std::string::npos)
        << archive.GetErrorText();
  }
}

// A compact entry the catalogue does not hold is damage, found at open.
TEST_F(CompactDamageTest, EntryMissingFromTheCatalogueIsDamage) {
  const std::string path = Copy("missing.tarn");
  int64_t slot = 0;
  {
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
    ASSERT_EQ(archive.GetDescriptorOffset(0, 2, slot), TARN_OK);
  }
  // Slot 2 belongs to the entry deleted in SetUp. Turned back into a compact file, it claims a
  // record that the catalogue no longer holds.
  PatchValue(path, slot + int64_t(offsetof(DESCRIPTOR, dwType)), DESCRIPTOR_TYPE_COMPACT_FILE);
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_DAMAGED_INDEX);
  EXPECT_NE(archive.GetDamage().find("descriptor 0.2 is a compact file that the entry catalogue holds no record for"),
            std::string::npos)
      << archive.GetDamage();
}

// What each slot says must fit the version, the catalogue and the other
// slots: a changed type or position that would drop, add or swap an entry
// is refused at open, with what was found.
TEST_F(CompactDamageTest, SlotsThatDisagreeAreRefusedAtOpen) {
  struct Slot {
    int64_t at;
    DESCRIPTOR record;
  };
  std::vector<Slot> slots;
  {
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(good_.c_str(), 1), TARN_OK);
    // The first two entries are enough: the cases change one of them or set it against the other.
    for (unsigned char sub : {0, 1}) {
      Slot slot{};
      ASSERT_EQ(archive.GetDescriptorOffset(0, sub, slot.at), TARN_OK);
      ASSERT_EQ(archive.RawRead(slot.at, reinterpret_cast<char*>(&slot.record), sizeof(DESCRIPTOR)), TARN_OK);
      slots.push_back(slot);
    }
  }
  // These three give the archive position of a field in the stored slot, so a case can patch the
  // type, the data position or the data size separately.
  const auto type = [&](size_t i) { return slots[i].at + int64_t(offsetof(DESCRIPTOR, dwType)); };
  const auto position = [&](size_t i) { return slots[i].at + int64_t(offsetof(DESCRIPTOR, llDataPosition)); };
  const auto size = [&](size_t i) { return slots[i].at + int64_t(offsetof(DESCRIPTOR, dwDataSize)); };
  // Marking slot 0 as deleted leaves slots 1, 3 and 4 as compact files against four records. The
  // unknown type 0x102 is 258: its low byte equals the compact type 2, so a check of that byte
  // alone would let it through.
  const struct Case {
    const char* what;
    std::function<void(const std::string&)> patch;
    std::string phrase;
  } cases[] = {
      {"a compact file's slot deleted", [&](const std::string& p) { PatchValue(p, type(0), DESCRIPTOR_TYPE_DELETED); },
       "the entry catalogue holds 4 records for 3 compact files"},
      {"a compact file's slot marked full", [&](const std::string& p) { PatchValue(p, type(0), DESCRIPTOR_TYPE_FILE); },
       "descriptor 0.0 has type 1, which an archive of version 1.1 does not hold there"},
      {"an unknown type", [&](const std::string& p) { PatchValue(p, type(1), uint32_t{0x102}); },
       "descriptor 0.1 has type 258"},
      {"a second catalogue", [&](const std::string& p) { PatchValue(p, type(1), DESCRIPTOR_TYPE_CATALOGUE); },
       "descriptor 0.1 has type 3"},
      {"two entries on the same data",
       [&](const std::string& p) {
         // Position and size are both copied from entry 0, so the range by itself is a valid one.
         // Only the comparison with the other slot shows the overlap.
         PatchValue(p, position(1), slots[0].record.llDataPosition);
         PatchValue(p, size(1), slots[0].record.dwDataSize);
       },
       "overlaps descriptor 0."},
      {"an entry's data over its descriptor block",
       [&](const std::string& p) { PatchValue(p, position(0), int64_t{FIRST_BLOCK_POSITION + 100}); },
       "overlaps the descriptor block at " + std::to_string(FIRST_BLOCK_POSITION)},
      {"an entry's data over the header", [&](const std::string& p) { PatchValue(p, position(1), int64_t{40}); },
       "overlaps the archive header"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Copy("slots" + std::to_string(n++) + ".tarn");
    c.patch(path);
    CTarnArchive archive;
    EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_DAMAGED_INDEX);
    EXPECT_EQ(archive.IsOpen(), 0);
    EXPECT_NE(archive.GetDamage().find(c.phrase), std::string::npos) << archive.GetDamage();
  }
}

// Full records have no catalogue to pair with, but their types and data
// ranges are held to the same rules.
TEST_F(CompactDamageTest, FullRecordSlotsThatDisagreeAreRefusedAtOpen) {
  const std::string good = PathOf("full.tarn");
  WriteArchive(good, {{Info("a", 50, 1), tarn_test::Pattern(50, 1), false},
                      {Info("b", 50, 2), tarn_test::Pattern(50, 2), false}},
               false);
  int64_t first = 0;
  int64_t second = 0;
  DESCRIPTOR record{};
  {
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(good.c_str(), 1), TARN_OK);
    ASSERT_EQ(archive.GetDescriptorOffset(0, 0, first), TARN_OK);
    ASSERT_EQ(archive.GetDescriptorOffset(0, 1, second), TARN_OK);
    ASSERT_EQ(archive.RawRead(first, reinterpret_cast<char*>(&record), sizeof(record)), TARN_OK);
  }
  const struct Case {
    const char* what;
    std::function<void(const std::string&)> patch;
    std::string phrase;
  } cases[] = {
      {"a compact type",
       [&](const std::string& p) { PatchValue(p, second + int64_t(offsetof(DESCRIPTOR, dwType)), DESCRIPTOR_TYPE_COMPACT_FILE); },
       "descriptor 0.1 has type 2, which an archive of version 1.0 does not hold"},
      {"an unknown type",
       [&](const std::string& p) { PatchValue(p, second + int64_t(offsetof(DESCRIPTOR, dwType)), uint32_t{7}); },
       "has type 7"},
      {"the second entry on the first's data",
       [&](const std::string& p) {
         // Starts 16 bytes into the first entry's data, so the two ranges overlap in part and not
         // exactly.
         PatchValue(p, second + int64_t(offsetof(DESCRIPTOR, llDataPosition)), record.llDataPosition + 16);
       },
       "overlaps descriptor 0.0's data"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("full" + std::to_string(n++) + ".tarn");
    ASSERT_TRUE(tarn_test::WriteFileBytes(path, tarn_test::ReadFileBytes(good)));
    c.patch(path);
    CTarnArchive archive;
    EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_DAMAGED_INDEX);
    EXPECT_NE(archive.GetDamage().find(c.phrase), std::string::npos) << archive.GetDamage();
  }
}

// Full records carry checksums over each block's slots and each record:
// what the other checks let through (an entry marked deleted, a block that
// counts one slot fewer, a changed name, size or time) is refused, and an
// archive whose checksums are gone (an earlier writer's) reads as before.
TEST_F(CompactDamageTest, FullRecordIndexChecksumsCatchWhatTheChecksLeave) {
  const std::string good = PathOf("sealed.tarn");
  WriteArchive(good, {{Info("a", 50, 1), tarn_test::Pattern(50, 1), false},
                      {Info("b", 50, 2), tarn_test::Pattern(50, 2), false}},
               false);
  int64_t second = 0;
  DESCRIPTOR record{};
  {
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(good.c_str(), 1), TARN_OK);
    ASSERT_EQ(archive.GetDescriptorOffset(0, 1, second), TARN_OK);
    ASSERT_EQ(archive.RawRead(second, reinterpret_cast<char*>(&record), sizeof(record)), TARN_OK);
  }
  // With full records an entry's data begins with its record, so the positions of its name and
  // size follow from the slot's data position.
  const int64_t name = record.llDataPosition + int64_t(offsetof(LONG_FILE_DATA, szFileName));
  const int64_t fileSize = record.llDataPosition + int64_t(offsetof(LONG_FILE_DATA, dwFileSize));
  const int64_t used = FIRST_BLOCK_POSITION + int64_t(offsetof(DESCRIPTOR_BLOCK_HEADER, bUsed));
  // Zeroes the eight checksum bytes at the start of the block header, which makes the block look
  // like one from a writer that left none.
  const auto unsealBlock = [&](const std::string& p) { PatchValue(p, int64_t{FIRST_BLOCK_POSITION}, uint64_t{0}); };
  const struct Case {
    const char* what;
    std::function<void(const std::string&)> patch;
    // Damage to a slot or to the used count breaks the block's checksum and stops the open. Damage
    // to a record in the entry's data lies outside the block and shows only when that entry is
    // read.
    bool opens;  // the damage shows at the entry, not at open
  } cases[] = {
      {"an entry marked deleted",
       [&](const std::string& p) { PatchValue(p, second + int64_t(offsetof(DESCRIPTOR, dwType)), DESCRIPTOR_TYPE_DELETED); },
       false},
      {"one slot fewer", [&](const std::string& p) { PatchValue(p, used, uint8_t{1}); }, false},
      {"a name byte", [&](const std::string& p) { PatchValue(p, name, 'c'); }, true},
      {"the recorded size", [&](const std::string& p) { PatchValue(p, fileSize, uint32_t{49}); }, true},
      {"a name byte with the block unsealed",
       [&](const std::string& p) {
         // Removing the block's checksum does not hide the changed name, because the record's own
         // checksum in the slot is still there.
         PatchValue(p, name, 'c');
         unsealBlock(p);
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("sealed" + std::to_string(n++) + ".tarn");
    ASSERT_TRUE(tarn_test::WriteFileBytes(path, tarn_test::ReadFileBytes(good)));
    c.patch(path);
    CTarnArchive archive;
    if (!c.opens) {
      EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_DAMAGED_INDEX);
      EXPECT_NE(archive.GetDamage().find("descriptor block 0's checksum does not match its descriptors"),
                std::string::npos)
          << archive.GetDamage();
      continue;
    }
    ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK) << archive.GetErrorText();
    int last = TARN_OK;
    // The search gives the sound entry and then stops with the error. It does not pass over the
    // second entry and end as if the listing were complete.
    EXPECT_EQ(ListNames(archive, &last), std::vector<std::string>{"a"});
    EXPECT_EQ(last, TARN_ERR_DAMAGED_INDEX);
    CLongFileDescriptor entry(&archive);
    EXPECT_EQ(entry.Open(0, 1), TARN_ERR_DAMAGED_INDEX);
  }
  // Without its checksums (as an earlier writer left it) a changed name
  // reads as it did before: nothing there to check it by.
  const std::string old = PathOf("unsealed.tarn");
  ASSERT_TRUE(tarn_test::WriteFileBytes(old, tarn_test::ReadFileBytes(good)));
  PatchValue(old, name, 'c');
  // Both checksums have to go: the block's, which covers the slots, and the one in the second
  // slot, which covers the record. With one of them left, the changes made here would be refused.
  unsealBlock(old);
  PatchValue(old, second, uint64_t{0});
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(old.c_str(), 1), TARN_OK);
  EXPECT_EQ(ListNames(archive), (std::vector<std::string>{"a", "c"}));
}

// The header's version decides how records are read: an unknown minor is
// refused, and one that disagrees with the chain shows as damage.
TEST_F(CompactDamageTest, VersionMustMatchTheRecords) {
  const int64_t minor = ARCHIVE_HEADER_POSITION + int64_t(offsetof(ARCHIVE_HEADER, dwVersionMinor));
  {
    const std::string path = Copy("v14.tarn");
    PatchValue(path, minor, uint32_t{4});
    CTarnArchive archive;
    archive.AcceptSolidGroups(true);  // 1.2 and 1.3 are known; 1.4 is not, to any reader
    EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_HEADER_VERSION);
    EXPECT_EQ(archive.IsOpen(), 0);
    EXPECT_NE(archive.GetErrorText().find("1.4 is not supported"), std::string::npos) << archive.GetErrorText();
  }
  {
    // Compact entries in an archive that says 1.0 have no records.
    const std::string path = Copy("v10.tarn");
    // The entries and their catalogue are untouched and only the version differs. Under 1.0 the
    // first slot's type 2 is already not allowed.
    PatchValue(path, minor, ARCHIVE_VERSION_MINOR);
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_DAMAGED_INDEX);
    EXPECT_NE(archive.GetDamage().find("has type 2, which an archive of version 1.0 does not hold"),
              std::string::npos)
        << archive.GetDamage();
  }
  {
    // A 1.0 archive that claims 1.1 has no catalogue.
    const std::string path = PathOf("full.tarn");
    WriteArchive(path, {{Info("x", 5, 1), tarn_test::Pattern(5), false}}, false);
    // The opposite case: under 1.1 the last descriptor has to be the catalogue, but here it is an
    // ordinary file with a full record.
    PatchValue(path, minor, ARCHIVE_VERSION_MINOR_COMPACT);
    CTarnArchive archive;
    EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_ERR_DAMAGED_INDEX);
    EXPECT_NE(archive.GetDamage().find("is not the entry catalogue"), std::string::npos) << archive.GetDamage();
  }
}

// Close writes the catalogue; when any of its writes fails, Close says so and
// what is left does not open as an archive that lost its records.
TEST_F(CompactRecordsTest, FailedCatalogueWriteFailsClose) {
  std::vector<FileSpec> files;
  for (uint32_t i = 0; i < 3; ++i)
    files.push_back({Info("w" + std::to_string(i), 40, i), tarn_test::Pattern(40, i), false});
  // Close's writes beyond those of the same archive with full records are
  // the catalogue's.
  uint32_t closeWrites[2] = {0, 0};
  // Writes the same files once with full and once with compact records and counts the writes made
  // by Close. ClearFaults just before Close sets the counter back, so the writes of the entries do
  // not count.
  for (int compact : {0, 1}) {
    CTarnArchive archive;
    archive.SetCompactRecords(compact != 0);
    CreatePlain(archive, PathOf("probe" + std::to_string(compact) + ".tarn"));
    for (const FileSpec& file : files) WriteFile(archive, file);
    ClearFaults();
    ASSERT_EQ(archive.Close(), TARN_OK);
    closeWrites[compact] = FaultCallCount(FaultOp::Write);
  }
  // Without this the loop below could run zero times and the test would pass without having made a
  // single write fail.
  ASSERT_GT(closeWrites[1], closeWrites[0]);
  // Goes through the catalogue's writes one by one, counted from the first write in Close. This
  // relies on Close writing the catalogue before the writes that an archive with full records
  // makes too.
  for (uint32_t nth = 1; nth <= closeWrites[1] - closeWrites[0]; ++nth) {
    for (FaultKind kind : {FaultKind::Fail, FaultKind::Short}) {
      SCOPED_TRACE(::testing::Message() << "write " << nth << (kind == FaultKind::Fail ? " fails" : " is short"));
      const std::string path = PathOf("fail" + std::to_string(nth) + ".tarn");
      {
        CTarnArchive archive;
        CreateCompact(archive, path);
        for (const FileSpec& file : files) WriteFile(archive, file);
        ClearFaults();
        // Set only after all entries are written and the counter is cleared, so nth counts Close's
        // own writes.
        InjectFault(FaultOp::Write, nth, kind);
        EXPECT_NE(archive.Close(), TARN_OK);
        // Cleared before the checks and the new open, so that the refusal below comes from what is
        // in the file and not from another injected failure.
        ClearFaults();
        // Close has failed, yet the archive is no longer open, and the error text still names the
        // path and the catalogue.
        EXPECT_EQ(archive.IsOpen(), 0);
        EXPECT_EQ(archive.GetErrorText().rfind(path + ": cannot write the entry catalogue", 0), 0u)
            << archive.GetErrorText();
      }
      CTarnArchive archive;
      const int opened = archive.OpenArchiveFile(path.c_str(), 1);
      EXPECT_NE(opened, TARN_OK) << "an archive whose catalogue failed opens with "
                                 << archive.GetCatalogueCount() << " records";
    }
  }
}

}  // namespace
}  // namespace structure_test
