// Block checksums: the CRC-32C itself (both ways of computing it), frames
// that readers of the original layout take unchanged, archives of that
// layout read as before, and damaged blocks refused.
#include "tests/structure/structure_fixture.h"

#include "archive/compression/compressor.h"
#include "archive/structure/block_checksum.h"

namespace structure_test {
namespace {

using tarn::checksum::Crc32cByInstruction;
using tarn::checksum::Crc32cByTable;
using tarn::checksum::HasCrc32cInstruction;

TEST(BlockChecksum, KnownValuesAndBothWaysAgree) {
  struct Case {
    std::string bytes;
    uint32_t crc;
  };
  const Case cases[] = {
      {"", 0u},
      {"123456789", 0xE3069283u},
      {std::string(32, '\0'), 0x8A9136AAu},
      {std::string(32, '\xFF'), 0x62A8AB43u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlockChecksum(c.bytes.data(), c.bytes.size()), c.crc) << c.bytes.size();
    EXPECT_EQ(Crc32cByTable(0, c.bytes.data(), c.bytes.size()), c.crc);
  }
  if (!HasCrc32cInstruction()) GTEST_SKIP() << "no CRC-32C instruction on this host";
  // Lengths and alignments around the word steps and the three-run joins
  // (3 x 256 and 3 x 4096 bytes).
  std::vector<uint8_t> data = RandomBytes(40000, 3);
  for (size_t offset = 0; offset < 9; ++offset)
    for (size_t length : {0, 1, 3, 7, 8, 9, 100, 767, 768, 769, 1600, 12287, 12288, 12289, 16384, 39000})
      ASSERT_EQ(Crc32cByInstruction(0, data.data() + offset, length),
                Crc32cByTable(0, data.data() + offset, length))
          << offset << "+" << length;
}

// One frame of an entry as raw bytes.
struct Frame {
  int64_t position;  // of the DATA_BLOCK_HEADER
  DATA_BLOCK_HEADER header;
  std::vector<uint8_t> stored;
};

class ChecksumFrameTest : public TempArchiveTest {
 protected:
  // A compressible block, a random (stored) block and a short tail.
  void SetUp() override {
    TempArchiveTest::SetUp();
    data_ = TextBytes(16384);
    std::vector<uint8_t> random = RandomBytes(16384, 9);
    data_.insert(data_.end(), random.begin(), random.end());
    data_.resize(data_.size() + 100, 'x');
    path_ = PathOf("sums.tarn");
    CTarnArchive archive;
    CreatePlain(archive, path_);
    AddEntry(archive, "sums.bin", data_);
    ASSERT_EQ(archive.Close(), TARN_OK);
  }

  // The frames of entry (0, 0), read as raw bytes.
  std::vector<Frame> Frames() {
    CTarnArchive archive;
    EXPECT_EQ(archive.OpenArchiveFile(path_.c_str(), 1), TARN_OK);
    CLongFileDescriptor entry(&archive);
    EXPECT_EQ(entry.Open(0, 0), TARN_OK);
    uint32_t size = 0;
    entry.GetFileDataSize(size);
    std::vector<Frame> frames;
    for (uint32_t pointer = 0; pointer < size;) {
      Frame f;
      f.position = entry.GetDataPosition() + LONG_FILE_DATA_SIZE + pointer;
      EXPECT_EQ(archive.RawRead(f.position, reinterpret_cast<char*>(&f.header), sizeof(f.header)), TARN_OK);
      f.stored.resize(f.header.dwStoredSize);
      EXPECT_EQ(archive.RawRead(f.position + 16, reinterpret_cast<char*>(f.stored.data()),
                                static_cast<uint32_t>(f.stored.size())),
                TARN_OK);
      pointer += 16 + f.header.dwStoredSize;
      frames.push_back(f);
    }
    return frames;
  }
  int ReadBack(std::vector<uint8_t>& out) {
    CTarnArchive archive;
    EXPECT_EQ(archive.OpenArchiveFile(path_.c_str(), 1), TARN_OK);
    CLongFileDescriptor entry(&archive);
    EXPECT_EQ(entry.Open(0, 0), TARN_OK);
    return ReadAll(entry, out);
  }

  std::vector<uint8_t> data_;
  std::string path_;
};

// A reader of the original layout: magic and dwReserved unread, 1 means
// compressed, anything else stored.
std::vector<uint8_t> DecodeAsTheOriginalLayout(const std::vector<Frame>& frames) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> block(65536);
  for (const auto& f : frames) {
    if (f.header.dwCompressed == 1) {
      uint32_t length = static_cast<uint32_t>(block.size());
      EXPECT_EQ(CCompressor::DecompressBlock(f.stored.data(), static_cast<uint32_t>(f.stored.size()),
                                             block.data(), length),
                TARN_OK);
      out.insert(out.end(), block.begin(), block.begin() + length);
    } else {
      out.insert(out.end(), f.stored.begin(), f.stored.end());
    }
  }
  return out;
}

TEST_F(ChecksumFrameTest, EveryFrameCarriesTheChecksumOfItsFileBytesAndOldReadersTakeIt) {
  std::vector<Frame> frames = Frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(+frames[0].header.dwCompressed, 1u);
  EXPECT_EQ(+frames[1].header.dwCompressed, 0u);
  size_t done = 0;
  for (const Frame& f : frames) {
    EXPECT_EQ(+f.header.dwMagic, DATA_BLOCK_MAGIC_CHECKSUM);
    size_t length = std::min<size_t>(16384, data_.size() - done);
    EXPECT_EQ(+f.header.dwReserved, BlockChecksum(data_.data() + done, length));
    done += length;
  }
  EXPECT_TRUE(DecodeAsTheOriginalLayout(frames) == data_);
}

TEST_F(ChecksumFrameTest, FramesOfTheOriginalLayoutReadAsBeforeEvenWhenWrong) {
  // The same archive as an older writer leaves it: old magic, dwReserved 0.
  std::vector<Frame> frames = Frames();
  for (const Frame& f : frames) {
    PatchValue<uint32_t>(path_, f.position, DATA_BLOCK_MAGIC);
    PatchValue<uint32_t>(path_, f.position + 12, 0);
  }
  std::vector<uint8_t> back;
  ASSERT_EQ(ReadBack(back), TARN_OK);
  EXPECT_TRUE(back == data_);
  // Without a checksum a changed stored byte cannot be seen, as before.
  PatchValue<uint8_t>(path_, frames[1].position + 16 + 500, static_cast<uint8_t>(data_[16384 + 500] ^ 1));
  ASSERT_EQ(ReadBack(back), TARN_OK);
  EXPECT_FALSE(back == data_);
}

TEST_F(ChecksumFrameTest, DamagedBlocksAreRefusedAsBadBlocks) {
  struct Case {
    const char* name;
    int frame;
    int64_t offset;  // from the frame's header
  };
  const Case cases[] = {
      {"stored byte", 1, 16 + 500},
      {"last byte of a stored block", 1, 16 + 16383},
      {"compressed stream byte", 0, 16 + 40},
      {"checksum field", 0, 12},
  };
  const std::vector<Frame> frames = Frames();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t at = frames[c.frame].position + c.offset;
    uint8_t original = 0;
    {
      std::ifstream in(path_, std::ios::binary);
      in.seekg(kVolumeHeader + at);
      in.read(reinterpret_cast<char*>(&original), 1);
    }
    PatchValue<uint8_t>(path_, at, static_cast<uint8_t>(original ^ 0x10));
    std::vector<uint8_t> back;
    EXPECT_EQ(ReadBack(back), TARN_ERR_BAD_BLOCK);
    PatchValue<uint8_t>(path_, at, original);
  }
  std::vector<uint8_t> back;
  ASSERT_EQ(ReadBack(back), TARN_OK);
  EXPECT_TRUE(back == data_);
}

}  // namespace
}  // namespace structure_test
