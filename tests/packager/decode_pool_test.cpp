// Extraction with a decode pool: a large entry's blocks decoded on other
// threads come out as the extracting thread alone writes them, and every
// fault ends as it does without the pool, leaving no file behind.
#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "packager/block_decode_pool.h"
#include "packager_fixture.h"

namespace packager_test {
namespace {

// Text blocks (coded) and random ones (stored) in turn, and a short last
// block: many batches of both kinds of frame.
std::vector<uint8_t> MixedBytes() {
  std::vector<uint8_t> data;
  for (uint32_t i = 0; i < 24; ++i) {
    const auto part = i % 2 ? tarn_test::RandomBytes(65536, i) : tarn_test::TextBytes(65536);
    data.insert(data.end(), part.begin(), part.end());
  }
  data.resize(data.size() + 1000, 'x');
  return data;
}

class DecodePoolTest : public PackagerTest {
 protected:
  // Extracts "big.bin" into out, with the pool or without; the result.
  int Extract(const std::string& archivePath, CBlockDecodePool* pool, const std::string& out) {
    CTarnArchive archive;
    EXPECT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
    CFilePackager packager(&archive);
    packager.SetDecodePool(pool);
    const int result = packager.ExtractFileFromArchive("big.bin", out.c_str());
    // A failure of the entry's data names the entry as a fact.
    if (result != TARN_OK) {
      EXPECT_EQ(packager.LastStatus().Code(), result);
      EXPECT_EQ(packager.LastStatus().Entry(), "big.bin");
    }
    return result;
  }
};

TEST_F(DecodePoolTest, FaultsEndAsWithoutThePoolAndLeaveNoFile) {
  const auto data = MixedBytes();
  // A stored (random) block near the end, found by its bytes in the archive.
  const size_t damagedAt = 21 * 65536 + 5000;
  struct Case {
    const char* name;
    int64_t recordedSize;
    bool damage;
    int expected;
  };
  const Case kCases[] = {
      {"intact", -1, false, TARN_OK},
      {"a damaged block", -1, true, TARN_ERR_BAD_BLOCK},
      {"blocks end before the record's size", static_cast<int64_t>(data.size()) + 70000, false, TARN_ERR_BAD_BLOCK},
      {"blocks hold more than the record's size", static_cast<int64_t>(data.size()) - 70000, false, TARN_ERR_TOO_LONG},
      {"whole blocks go on after the record's size", static_cast<int64_t>(data.size()) - 1000, false, TARN_ERR_TOO_LONG},
  };
  CBlockDecodePool pool(4);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string archivePath = PathOf("a.tarn");
    BuildRawEntry(archivePath, "big.bin", data, c.recordedSize);
    if (c.damage) {
      auto bytes = ReadFile(archivePath);
      const auto at = std::search(bytes.begin(), bytes.end(), data.begin() + damagedAt, data.begin() + damagedAt + 64);
      ASSERT_NE(at, bytes.end());
      at[10] ^= 0x40;
      WriteFile(archivePath, bytes);
    }
    std::filesystem::remove_all(PathOf("one"));
    std::filesystem::remove_all(PathOf("pool"));
    std::filesystem::create_directories(PathOf("one"));
    std::filesystem::create_directories(PathOf("pool"));
    EXPECT_EQ(Extract(archivePath, nullptr, PathOf("one")), c.expected);
    EXPECT_EQ(Extract(archivePath, &pool, PathOf("pool")), c.expected);
    if (c.expected == TARN_OK) {
      EXPECT_EQ(ReadFile(PathOf("pool/big.bin")), data);
    } else {
      EXPECT_TRUE(std::filesystem::is_empty(PathOf("pool")));  // no temporary file either
    }
  }
}

TEST_F(DecodePoolTest, ThreadsSharingOnePoolEachGetTheirOwnFile) {
  const auto data = MixedBytes();
  const std::string archivePath = PathOf("a.tarn");
  BuildRawEntry(archivePath, "big.bin", data);
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    CBlockDecodePool pool(threads);
    std::vector<int> results(4, -1);
    std::vector<std::thread> extractors;
    for (size_t i = 0; i < results.size(); ++i)
      extractors.emplace_back([&, i] { results[i] = Extract(archivePath, &pool, PathOf("out" + std::to_string(i))); });
    for (std::thread& t : extractors) t.join();
    for (size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i], TARN_OK);
      EXPECT_EQ(ReadFile(PathOf("out" + std::to_string(i) + "/big.bin")), data);
    }
  }
}

TEST_F(DecodePoolTest, AbortStopsThePoolsExtractionAndTheNextOneRuns) {
  const std::string archivePath = PathOf("a.tarn");
  BuildRawEntry(archivePath, "big.bin", MixedBytes());
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
  CBlockDecodePool pool(4);
  CFilePackager packager(&archive);
  packager.SetDecodePool(&pool);
  NotifyCounter counter;
  counter.actAt = 20;
  counter.action = [&] { packager.AbortOperation(); };
  packager.SetNotifyCallback(&NotifyCounter::Step, &counter, 1);
  EXPECT_EQ(packager.ExtractFileFromArchive("big.bin", PathOf("out").c_str()), TARN_ERR_ABORTED);
  EXPECT_TRUE(std::filesystem::is_empty(PathOf("out")));
  counter.action = nullptr;
  EXPECT_EQ(packager.ExtractFileFromArchive("big.bin", PathOf("out").c_str()), TARN_OK);
  EXPECT_EQ(ReadFile(PathOf("out/big.bin")), MixedBytes());
}

}  // namespace
}  // namespace packager_test
