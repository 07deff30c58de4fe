// Archives whose chain of descriptor blocks is packed into one record at
// their end (version 1.3): round trips of the shapes the corpus has, in one
// file and in volumes whose boundary the record crosses or lies beyond; every
// damage to the record refused at open with nothing listed; an unfinished
// archive claiming nothing; a 1.3 archive opened for changes refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "archive/compression/write/lzma_encoder.h"
#include "archive/format/catalogue_records.h"
#include "archive/format/packed_index_records.h"
#include "archive/format/solid_group_records.h"
#include "archive/structure/packed_index.h"
#include "archive/structure/tarn_find_file.h"
#include "packager/solid_reader.h"
#include "packager/write/solid_writer.h"
#include "solid_fixture.h"
#include "tests/common/archive_patch.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace packager_test {
namespace {

using tarn::structure::PackIndex;

using tarn_test::kVolumeHeader;
using tarn_test::Patch;
using tarn_test::PatchValue;

class PackedIndexTest : public SolidSourceTest {
 protected:
  void SetUp() override {
    SolidSourceTest::SetUp();
    if (!tarn_codec::LzmaEncoderAvailable()) GTEST_SKIP() << "no LZMA encoder in this build";
  }

  // Packs files into a plain archive (volumeSize 0: one volume); packed
  // false writes version 1.2. Leaves the archive open when keepOpen.
  static int Pack(CTarnArchive& archive, const std::string& path, const std::vector<SolidFile>& files, bool packed,
                  uint64_t groupSize = 1 << 20, uint32_t volumeSize = 0, bool keepOpen = false) {
    archive.SetCompactRecords(true);
    archive.SetSolidGroups(true);
    archive.SetPackedIndex(packed);
    ARCHIVE_HEADER header = PlainHeader();
    header.dwVolumeSize = volumeSize;
    int result = archive.CreateArchive(path.c_str(), &header);
    if (result != TARN_OK) return result;
    SolidWriteSettings settings;
    settings.groupSize = groupSize;
    settings.encoding.lzma.preset = 1;
    settings.encoding.lzma.extreme = false;
    SolidWriter writer(archive, settings);
    result = writer.Write(files, nullptr);
    if (keepOpen || result != TARN_OK) return result;
    return archive.Close();
  }
  static int Pack(const std::string& path, const std::vector<SolidFile>& files, bool packed,
                  uint64_t groupSize = 1 << 20, uint32_t volumeSize = 0) {
    CTarnArchive archive;
    return Pack(archive, path, files, packed, groupSize, volumeSize);
  }

  // Every entry extracted into folder: names in archive order, each result TARN_OK.
  static std::vector<std::string> ExtractAll(const std::string& path, const std::string& folder) {
    std::vector<std::string> names;
    CTarnArchive archive;
    archive.AcceptSolidGroups(true);
    EXPECT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK) << archive.GetErrorText();
    if (!archive.IsOpen()) return names;
    SolidReader reader(archive, SolidGroupsOf(archive));
    CFilePackager packager(&archive);
    packager.SetSolidReader(&reader);
    std::vector<std::pair<uint32_t, unsigned char>> ids;
    CTarnFindFile find(&archive);
    for (int r = find.FindFirstFileA(nullptr); r == TARN_OK; r = find.FindNextFileA()) {
      ids.emplace_back(find.m_dwFoundId, find.m_bFoundSub);
      names.push_back(find.m_szFoundName);
    }
    for (size_t i = 0; i < ids.size(); ++i)
      EXPECT_EQ(packager.ExtractFileFromArchive(ids[i].first, ids[i].second, folder.c_str()), TARN_OK)
          << names[i] << ": " << packager.GetErrorText();
    archive.Close();
    return names;
  }

  static SUB_HEADER SubHeaderOf(const std::string& path) {
    SUB_HEADER sub;
    std::memset(&sub, 0, sizeof(sub));
    std::ifstream file(path, std::ios::binary);
    file.seekg(kVolumeHeader + SUB_HEADER_POSITION);
    file.read(reinterpret_cast<char*>(&sub), sizeof(sub));
    return sub;
  }

  static PACKED_INDEX_HEADER RecordHeaderOf(const std::string& path) {
    PACKED_INDEX_HEADER header;
    std::memset(&header, 0, sizeof(header));
    std::ifstream file(path, std::ios::binary);
    file.seekg(kVolumeHeader + SubHeaderOf(path).llLastBlockPosition);
    file.read(reinterpret_cast<char*>(&header), sizeof(header));
    return header;
  }

  // The open archive's result, its damage text, and whether a search found
  // anything afterwards.
  struct Opened {
    int result;
    std::string damage;
    bool open;
  };
  static Opened Open(const std::string& path, int readOnly = 1) {
    CTarnArchive archive;
    archive.AcceptSolidGroups(true);
    const int result = archive.OpenArchiveFile(path.c_str(), readOnly);
    return {result, result == TARN_ERR_DAMAGED_INDEX ? archive.GetDamage() : archive.GetErrorText(),
            archive.IsOpen() != 0};
  }

  // The shapes of the benchmark corpus: many tiny files over several
  // blocks, empty files among them, one larger file, a group per file.
  std::vector<Source> CorpusLike() {
    std::vector<Source> sources;
    for (int i = 0; i < 300; ++i) {
      std::vector<uint8_t> data = i % 7 == 0 ? std::vector<uint8_t>{} : TextBytes(static_cast<size_t>(i * 3 + 1));
      sources.push_back({"tiny\\t" + std::to_string(i) + ".txt", data});
    }
    sources.push_back({"large.bin", RandomBytes(90000, 5)});
    sources.push_back({"empty", {}});
    return sources;
  }
};

TEST_F(PackedIndexTest, CorpusShapesRoundTripWithTheChainPackedAtTheEnd) {
  const std::vector<Source> sources = CorpusLike();
  const std::vector<SolidFile> files = Files(sources);
  struct Case {
    const char* what;
    uint64_t groupSize;
  };
  for (const Case& c : {Case{"one group", 1 << 20}, Case{"a group per file", 0}, Case{"small groups", 600}}) {
    SCOPED_TRACE(c.what);
    const std::string packed = PathOf(std::string(c.what) + ".tarn");
    const std::string chained = PathOf(std::string(c.what) + "-1.2.tarn");
    ASSERT_EQ(Pack(packed, files, true, c.groupSize), TARN_OK);
    ASSERT_EQ(Pack(chained, files, false, c.groupSize), TARN_OK);

    const std::string out = PathOf(std::string(c.what) + "-out");
    const std::vector<std::string> names = ExtractAll(packed, out);
    ASSERT_EQ(names.size(), sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
      EXPECT_EQ(names[i], sources[i].name);
      std::string onDisk = sources[i].name;
      for (char& ch : onDisk)
        if (ch == '\\') ch = '/';
      EXPECT_EQ(ReadFile(out + "/" + onDisk), sources[i].data) << sources[i].name;
    }
    EXPECT_EQ(ExtractAll(chained, PathOf(std::string(c.what) + "-out-1.2")), names);

    // The record is the archive's last bytes; no block lies in its body.
    CTarnArchive archive;
    archive.AcceptSolidGroups(true);
    ASSERT_EQ(archive.OpenArchiveFile(packed.c_str(), 1), TARN_OK);
    const SUB_HEADER sub = SubHeaderOf(packed);
    const PACKED_INDEX_HEADER record = RecordHeaderOf(packed);
    const int64_t length = static_cast<int64_t>(std::filesystem::file_size(packed)) - kVolumeHeader;
    EXPECT_EQ(archive.HasPackedIndex(), 1);
    EXPECT_EQ(sub.dwBlockCount, 0u);
    EXPECT_EQ(sub.llLastBlockPosition + archive.GetPackedIndexSize(), length);
    EXPECT_EQ(record.dwBlockCount, archive.GetBlockCount());
    EXPECT_GE(archive.GetBlockCount(), 3u);  // 300 entries and the groups
    for (uint32_t b = 0; b < archive.GetBlockCount(); ++b)
      EXPECT_EQ(archive.GetBlock(b).GetPosition(), int64_t{b} * DESCRIPTOR_BLOCK_SIZE);
    // The chain packs to a small part of what its blocks took.
    const int64_t chainedLength = static_cast<int64_t>(std::filesystem::file_size(chained)) - kVolumeHeader;
    EXPECT_LT(length + int64_t{archive.GetBlockCount()} * DESCRIPTOR_BLOCK_SIZE * 9 / 10, chainedLength);
  }
}

// A record that crosses from one volume into the next, or lies wholly in
// the last one, reads like any other bytes of the set.
TEST_F(PackedIndexTest, TheRecordReadsAcrossAndBeyondAVolumeBoundary) {
  const std::vector<Source> sources = CorpusLike();
  const std::vector<SolidFile> files = Files(sources);
  const std::string probe = PathOf("probe.tarn");
  ASSERT_EQ(Pack(probe, files, true), TARN_OK);
  const int64_t at = SubHeaderOf(probe).llLastBlockPosition;
  const uint32_t size = PACKED_INDEX_HEADER_SIZE + RecordHeaderOf(probe).dwPackedSize;
  struct Case {
    const char* what;
    uint32_t volumeSize;
  };
  const Case cases[] = {
      {"crossing", static_cast<uint32_t>(at + size / 2)},
      {"header in one volume, stream in the next", static_cast<uint32_t>(at + 10)},
      {"in the last volume", static_cast<uint32_t>(at - 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = PathOf(std::string("set-") + std::to_string(c.volumeSize));
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/set.dat";
    ASSERT_EQ(Pack(path, files, true, 1 << 20, c.volumeSize), TARN_OK);
    ASSERT_TRUE(Exists(folder + "/set.1"));
    EXPECT_FALSE(Exists(folder + "/set.2"));
    EXPECT_EQ(ExtractAll(path, folder + "/out").size(), sources.size());
  }
}

// Every damage to the record or to the chain it holds keeps the archive
// from opening, with what was found; nothing is listed.
TEST_F(PackedIndexTest, ADamagedPackedIndexIsRefusedAtOpen) {
  const std::vector<SolidFile> files = Files(CorpusLike());
  const std::string good = PathOf("good.tarn");
  ASSERT_EQ(Pack(good, files, true), TARN_OK);
  const int64_t at = SubHeaderOf(good).llLastBlockPosition;
  const PACKED_INDEX_HEADER header = RecordHeaderOf(good);
  const int64_t field = at;  // offsets below are within the record
  const auto headerField = [&](size_t offset) { return field + static_cast<int64_t>(offset); };
  const int64_t lastBlockPosition =
      SUB_HEADER_POSITION + static_cast<int64_t>(offsetof(SUB_HEADER, llLastBlockPosition));

  struct Case {
    const char* what;
    std::function<void(const std::string&)> damage;
    const char* found;
  };
  const Case cases[] = {
      {"a flipped byte in the stream",
       [&](const std::string& p) { PatchValue(p, at + PACKED_INDEX_HEADER_SIZE + 7, uint8_t{0x5A}); },
       "checksum does not match"},
      {"a flipped checksum",
       [&](const std::string& p) {
         PatchValue(p, headerField(offsetof(PACKED_INDEX_HEADER, dwChecksum)), header.dwChecksum ^ 1u);
       },
       "checksum does not match"},
      {"truncated",
       [&](const std::string& p) {
         std::filesystem::resize_file(p, static_cast<uintmax_t>(kVolumeHeader + at + PACKED_INDEX_HEADER_SIZE + 3));
       },
       "run past the archive's end"},
      {"truncated within its header",
       [&](const std::string& p) { std::filesystem::resize_file(p, static_cast<uintmax_t>(kVolumeHeader + at + 9)); },
       "outside the archive's body"},
      {"a block count too large",
       [&](const std::string& p) {
         PatchValue(p, headerField(offsetof(PACKED_INDEX_HEADER, dwBlockCount)), uint32_t{0x7FFFFFFF});
       },
       "counts 2147483647 descriptor blocks"},
      {"no blocks",
       [&](const std::string& p) {
         PatchValue(p, headerField(offsetof(PACKED_INDEX_HEADER, dwBlockCount)), uint32_t{0});
       },
       "counts 0 descriptor blocks"},
      {"an unpacked size that lies",
       [&](const std::string& p) {
         PatchValue(p, headerField(offsetof(PACKED_INDEX_HEADER, dwUnpackedSize)), header.dwUnpackedSize + 1);
       },
       "says it unpacks to"},
      {"one block more, the unpacked size to match",
       [&](const std::string& p) {
         PatchValue(p, headerField(offsetof(PACKED_INDEX_HEADER, dwBlockCount)), header.dwBlockCount + 1);
         PatchValue(p, headerField(offsetof(PACKED_INDEX_HEADER, dwUnpackedSize)),
                    header.dwUnpackedSize + DESCRIPTOR_BLOCK_SIZE);
       },
       "checksum does not match"},
      {"a packed size past the end",
       [&](const std::string& p) {
         PatchValue(p, headerField(offsetof(PACKED_INDEX_HEADER, dwPackedSize)), header.dwPackedSize + 1);
       },
       "run past the archive's end"},
      {"another signature",
       [&](const std::string& p) { PatchValue(p, headerField(offsetof(PACKED_INDEX_HEADER, dwMagic)), uint32_t{0}); },
       "no index signature"},
      {"an unknown coding",
       [&](const std::string& p) { PatchValue(p, headerField(offsetof(PACKED_INDEX_HEADER, dwCoding)), uint32_t{2}); },
       "names coding 2"},
      {"the sub-header names no record",
       [&](const std::string& p) { PatchValue(p, lastBlockPosition, int64_t{0}); }, "was never finished"},
      {"the sub-header names the headers",
       [&](const std::string& p) { PatchValue(p, lastBlockPosition, int64_t{100}); }, "outside the archive's body"},
      {"the sub-header names an entry's data",
       [&](const std::string& p) { PatchValue(p, lastBlockPosition, int64_t{FIRST_BLOCK_POSITION}); },
       "no index signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf(std::string("damaged-") + c.what + ".tarn");
    std::filesystem::copy_file(good, path, std::filesystem::copy_options::overwrite_existing);
    c.damage(path);
    const Opened opened = Open(path);
    EXPECT_EQ(opened.result, TARN_ERR_DAMAGED_INDEX) << opened.damage;
    EXPECT_NE(opened.damage.find(c.found), std::string::npos) << opened.damage;
    EXPECT_FALSE(opened.open);
  }
#ifdef TARN_TEST_TARNPACK
  // tarnpack lists nothing of it and says what was found.
  const std::string path = PathOf("listed.tarn");
  std::filesystem::copy_file(good, path, std::filesystem::copy_options::overwrite_existing);
  PatchValue(path, at + PACKED_INDEX_HEADER_SIZE + 7, uint8_t{0x5A});
  const std::string command = std::string(TARN_TEST_TARNPACK) + " list '" + path + "' > '" + path + ".out' 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  const std::vector<uint8_t> said = ReadFile(path + ".out");
  const std::string text(said.begin(), said.end());
  EXPECT_NE(text.find("checksum does not match"), std::string::npos) << text;
  EXPECT_EQ(text.find("tiny"), std::string::npos) << text;
#endif
}

// A record whose stream and checksum are sound but whose chain or catalogue
// breaks a rule of the index: their own checks still hold, at open.
TEST_F(PackedIndexTest, ASoundRecordOfABrokenChainIsRefusedAtOpen) {
  const std::vector<SolidFile> files = Files(CorpusLike());
  const std::string good = PathOf("good.tarn");
  ASSERT_EQ(Pack(good, files, true), TARN_OK);
  const int64_t at = SubHeaderOf(good).llLastBlockPosition;
  std::vector<uint8_t> chain, catalogue;
  {
    const std::vector<uint8_t> bytes = ReadFile(good);
    PACKED_INDEX_HEADER header;
    std::memcpy(&header, bytes.data() + kVolumeHeader + at, sizeof(header));
    ASSERT_TRUE(tarn::structure::UnpackIndex(header, bytes.data() + kVolumeHeader + at + sizeof(header), chain,
                                             catalogue)
                    .IsOk());
  }
  const auto slotAt = [](uint32_t block, uint32_t sub) {
    return size_t{block} * DESCRIPTOR_BLOCK_SIZE + DESCRIPTOR_BLOCK_HEADER_SIZE + size_t{sub} * DESCRIPTOR_SIZE;
  };
  // The first group's slot, and the catalogue's: the chain's last.
  uint32_t groupSub = 0;
  for (uint32_t s = 0; s < DESCRIPTORS_PER_BLOCK; ++s) {
    uint32_t type = 0;
    std::memcpy(&type, chain.data() + slotAt(0, s) + offsetof(DESCRIPTOR, dwType), sizeof(type));
    if (type == DESCRIPTOR_TYPE_SOLID_GROUP) {
      groupSub = s;
      break;
    }
  }
  const uint32_t lastBlock = static_cast<uint32_t>(chain.size() / DESCRIPTOR_BLOCK_SIZE - 1);
  const uint32_t lastSub =
      chain[size_t{lastBlock} * DESCRIPTOR_BLOCK_SIZE + offsetof(DESCRIPTOR_BLOCK_HEADER, bUsed)] - 1u;
  const uint32_t memberSub = groupSub + 2;
  const std::string overGroup = "overlaps descriptor 0." + std::to_string(groupSub) + "'s data";
  const auto setType = [&](std::vector<uint8_t>& c, uint32_t block, uint32_t sub, uint32_t type) {
    std::memcpy(c.data() + slotAt(block, sub) + offsetof(DESCRIPTOR, dwType), &type, sizeof(type));
  };
  const size_t nextOfBlock0 = offsetof(DESCRIPTOR_BLOCK_HEADER, llNextBlock);
  const size_t usedOfBlock0 = offsetof(DESCRIPTOR_BLOCK_HEADER, bUsed);
  using Bytes = std::vector<uint8_t>;
  struct Case {
    const char* what;
    std::function<void(Bytes& chain, Bytes& catalogue)> change;
    const char* found;
  };
  const Case cases[] = {
      {"a next block that is not the following one",
       [&](Bytes& c, Bytes&) {
         const int64_t next = 3 * DESCRIPTOR_BLOCK_SIZE;
         std::memcpy(c.data() + nextOfBlock0, &next, sizeof(next));
       },
       "names its next block at 12435, not at 4145"},
      {"a chain that ends early",
       [&](Bytes& c, Bytes&) {
         const int64_t next = 0;
         std::memcpy(c.data() + nextOfBlock0, &next, sizeof(next));
       },
       "ends after 1 of the"},
      {"a chain that goes on after its last block",
       [&](Bytes& c, Bytes&) {
         const int64_t next = DESCRIPTOR_BLOCK_SIZE;
         std::memcpy(c.data() + c.size() - DESCRIPTOR_BLOCK_SIZE + nextOfBlock0, &next, sizeof(next));
       },
       "goes on at 4145 after the"},
      {"more descriptors than a block holds", [&](Bytes& c, Bytes&) { c[usedOfBlock0] = 129; },
       "counts 129 descriptors"},
      {"the catalogue's slot turned into a file",
       [&](Bytes& c, Bytes&) { setType(c, lastBlock, lastSub, DESCRIPTOR_TYPE_COMPACT_FILE); },
       "is not the entry catalogue"},
      {"a group's member deleted", [&](Bytes& c, Bytes&) { setType(c, 0, memberSub, DESCRIPTOR_TYPE_DELETED); },
       "entries of"},
      // The first file is empty: in no group, so only its type is wrong.
      {"a slot of an unknown type", [&](Bytes& c, Bytes&) { setType(c, 0, groupSub + 1, 9); }, "has type 9"},
      {"a group's data over the record",
       [&](Bytes& c, Bytes&) {
         int64_t position = 0;
         std::memcpy(&position, c.data() + slotAt(0, groupSub) + offsetof(DESCRIPTOR, llDataPosition),
                     sizeof(position));
         const uint32_t size = static_cast<uint32_t>(at - position + 4);
         std::memcpy(c.data() + slotAt(0, groupSub) + offsetof(DESCRIPTOR, dwDataSize), &size, sizeof(size));
       },
       overGroup.c_str()},
      {"the catalogue's slot given data of its own",
       [&](Bytes& c, Bytes&) {
         const uint32_t size = 16;
         std::memcpy(c.data() + slotAt(lastBlock, lastSub) + offsetof(DESCRIPTOR, dwDataSize), &size, sizeof(size));
       },
       "holds 16 bytes, but its table is in the packed index"},
      {"a catalogue without its signature", [&](Bytes&, Bytes& t) { t[0] ^= 0xFF; }, "no catalogue signature"},
      {"a catalogue's table shorter than it declares", [&](Bytes&, Bytes& t) { t.pop_back(); },
       "bytes of a table it declares as"},
      {"a catalogue of more entries than descriptors",
       [&](Bytes&, Bytes& t) {
         const uint32_t entries = 100000;
         std::memcpy(t.data() + offsetof(CATALOGUE_HEADER, dwEntryCount), &entries, sizeof(entries));
       },
       "descriptors cannot hold"},
      {"a catalogue's table with bytes over",
       [&](Bytes&, Bytes& t) {
         t.push_back(0);
         const uint32_t size = static_cast<uint32_t>(t.size() - CATALOGUE_HEADER_SIZE);
         std::memcpy(t.data() + offsetof(CATALOGUE_HEADER, dwTableSize), &size, sizeof(size));
       },
       "1 bytes follow the last of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes changed = chain, table = catalogue;
    c.change(changed, table);
    Bytes record;
    ASSERT_TRUE(PackIndex(changed, table, record).IsOk());
    const std::string path = PathOf(std::string("chain-") + c.what + ".tarn");
    std::filesystem::copy_file(good, path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(path, static_cast<uintmax_t>(kVolumeHeader + at));
    Patch(path, at, record.data(), record.size());
    const Opened opened = Open(path);
    EXPECT_EQ(opened.result, TARN_ERR_DAMAGED_INDEX) << opened.damage;
    EXPECT_NE(opened.damage.find(c.found), std::string::npos) << opened.damage;
    EXPECT_FALSE(opened.open);
  }
}

// Until Close writes the record the archive names none, and no reader
// takes what a writer that stopped early left.
TEST_F(PackedIndexTest, AnArchiveIsClaimedOnlyOnceItsRecordIsWritten) {
  const std::vector<SolidFile> files = Files(CorpusLike());
  const std::string path = PathOf("unfinished.tarn");
  const std::string copy = PathOf("unfinished-copy.tarn");
  CTarnArchive archive;
  ASSERT_EQ(Pack(archive, path, files, true, 1 << 20, 0, true), TARN_OK);
  std::filesystem::copy_file(path, copy);
  ASSERT_EQ(archive.Close(), TARN_OK) << archive.GetErrorText();
  const Opened unfinished = Open(copy);
  EXPECT_EQ(unfinished.result, TARN_ERR_DAMAGED_INDEX);
  EXPECT_NE(unfinished.damage.find("names no packed index: the archive was never finished"), std::string::npos)
      << unfinished.damage;
  EXPECT_EQ(Open(path).result, TARN_OK);
}

// A Close whose write of the record or the sub-header fails
// says so, and leaves nothing that opens.
TEST_F(PackedIndexTest, AFailedWriteAtCloseLeavesNoArchiveThatOpens) {
  using tarn::platform::ClearFaults;
  using tarn::platform::FaultCallCount;
  using tarn::platform::FaultKind;
  using tarn::platform::FaultOp;
  using tarn::platform::InjectFault;
  const std::vector<SolidFile> files = Files(CorpusLike());
  uint32_t closeWrites = 0;
  {
    CTarnArchive archive;
    ASSERT_EQ(Pack(archive, PathOf("probe.tarn"), files, true, 1 << 20, 0, true), TARN_OK);
    ClearFaults();
    ASSERT_EQ(archive.Close(), TARN_OK);
    closeWrites = FaultCallCount(FaultOp::Write);
  }
  // The last write is the media's own: the volume's header with the set's
  // id (its failure is the media's to report). Those before it are the
  // archive's: the record (the catalogue with it) and the sub-header.
  ASSERT_GE(closeWrites, 3u);
  for (uint32_t nth = 1; nth < closeWrites; ++nth) {
    SCOPED_TRACE(::testing::Message() << "write " << nth << " of " << closeWrites << " fails");
    const std::string path = PathOf("fail" + std::to_string(nth) + ".tarn");
    {
      CTarnArchive archive;
      ASSERT_EQ(Pack(archive, path, files, true, 1 << 20, 0, true), TARN_OK);
      ClearFaults();
      InjectFault(FaultOp::Write, nth, FaultKind::Fail);
      EXPECT_NE(archive.Close(), TARN_OK);
      ClearFaults();
      EXPECT_EQ(archive.IsOpen(), 0);
    }
    EXPECT_NE(Open(path).result, TARN_OK);
  }
}

// The version says how the chain is kept, and a reader that takes one for
// the other refuses the archive instead of listing a part of it.
TEST_F(PackedIndexTest, ReadersRefuseWhatTheirVersionDoesNotHold) {
  const std::vector<SolidFile> files = Files(CorpusLike());
  const std::string packed = PathOf("packed.tarn");
  const std::string chained = PathOf("chained.tarn");
  ASSERT_EQ(Pack(packed, files, true), TARN_OK);
  ASSERT_EQ(Pack(chained, files, false), TARN_OK);
  const int64_t minor = ARCHIVE_HEADER_POSITION + static_cast<int64_t>(offsetof(ARCHIVE_HEADER, dwVersionMinor));
  {
    // A reader that does not decode solid groups.
    CTarnArchive archive;
    EXPECT_EQ(archive.OpenArchiveFile(packed.c_str(), 1), TARN_ERR_HEADER_VERSION);
    EXPECT_NE(archive.GetErrorText().find("version 1.3"), std::string::npos) << archive.GetErrorText();
  }
  {
    // A packed archive read as 1.2: its sub-header counts no block, which
    // with whatever lies at the first block's place is damage either way
    // (a block there that holds something, or no catalogue).
    const std::string path = PathOf("packed-as-1.2.tarn");
    std::filesystem::copy_file(packed, path);
    PatchValue(path, minor, ARCHIVE_VERSION_MINOR_SOLID);
    const Opened opened = Open(path);
    EXPECT_EQ(opened.result, TARN_ERR_DAMAGED_INDEX);
    EXPECT_NE(opened.damage.find("descriptor"), std::string::npos) << opened.damage;
  }
  {
    // A 1.2 archive read as 1.3 has no record where its sub-header points.
    const std::string path = PathOf("chained-as-1.3.tarn");
    std::filesystem::copy_file(chained, path);
    PatchValue(path, minor, ARCHIVE_VERSION_MINOR_PACKED_INDEX);
    const Opened opened = Open(path);
    EXPECT_EQ(opened.result, TARN_ERR_DAMAGED_INDEX);
    EXPECT_NE(opened.damage.find("no index signature"), std::string::npos) << opened.damage;
  }
  {
    // Written whole once, the chain cannot be changed: opening for changes is refused.
    const Opened opened = Open(packed, 0);
    EXPECT_EQ(opened.result, TARN_ERR_READ_ONLY);
    EXPECT_NE(opened.damage.find("opens only for reading"), std::string::npos) << opened.damage;
    EXPECT_FALSE(opened.open);
  }
}

}  // namespace
}  // namespace packager_test

namespace packager_test {
namespace {

// An archive of version 1.3 written when the format was introduced (the
// files of solid-1.2.tarn, --solid-size 0): later readers must still read it,
// and do so without an encoder.
TEST(PackedIndexFixture, TheFirstArchiveOfTheVersionStillReads) {
  const std::string fixture = std::string(TARN_TEST_DATA_DIR) + "/solid/solid-1.3.tarn";
  tarn_test::TempFolder folder("packed-fixture");
  const std::string out = folder.PathOf("out");
  CTarnArchive archive;
  archive.AcceptSolidGroups(true);
  ASSERT_EQ(archive.OpenArchiveFile(fixture.c_str(), 1), TARN_OK) << archive.GetErrorText();
  EXPECT_EQ(archive.HasPackedIndex(), 1);
  SolidReader reader(archive, SolidGroupsOf(archive));
  CFilePackager packager(&archive);
  packager.SetSolidReader(&reader);
  CTarnFindFile find(&archive);
  std::vector<std::string> names;
  for (int r = find.FindFirstFileA(nullptr); r == TARN_OK; r = find.FindNextFileA()) {
    names.push_back(find.m_szFoundName);
    EXPECT_EQ(packager.ExtractFileFromArchive(find.m_dwFoundId, find.m_bFoundSub, out.c_str()), TARN_OK)
        << find.m_szFoundName << ": " << packager.GetErrorText();
  }
  archive.Close();
  EXPECT_EQ(names, (std::vector<std::string>{"src\\a.txt", "src\\empty", "src\\sub\\b.txt"}));
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "line " + std::to_string(i) + " of the fixture\n";
  const std::string first = "first file\n";
  EXPECT_EQ(tarn_test::ReadFileBytes(out + "/src/a.txt"), std::vector<uint8_t>(first.begin(), first.end()));
  EXPECT_EQ(tarn_test::ReadFileBytes(out + "/src/sub/b.txt"), std::vector<uint8_t>(lines.begin(), lines.end()));
  EXPECT_TRUE(std::filesystem::exists(out + "/src/empty"));
}

}  // namespace
}  // namespace packager_test
