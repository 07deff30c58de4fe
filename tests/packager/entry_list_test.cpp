// An archive's entries listed in one walk: what the stub's licence lookup,
// size total and extraction all read.
#include "packager/entry_list.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "tests/packager/packager_fixture.h"

namespace packager_test {
namespace {

namespace fs = tarn::platform;

class EntryListTest : public PackagerTest {
 protected:
  // More entries than one descriptor block holds (128), entry i of i bytes.
  static constexpr uint32_t kCount = 130;

  static std::string NameOf(uint32_t i) { return "dir\\e" + std::to_string(i) + ".txt"; }

  void SetUp() override {
    PackagerTest::SetUp();
    std::vector<std::pair<std::string, std::string>> files;
    for (uint32_t i = 0; i < kCount; ++i) {
      const std::string source = PathOf("src" + std::to_string(i));
      WriteFile(source, TextBytes(i));
      files.push_back({source, NameOf(i)});
    }
    BuildArchive(path_, files);
    ASSERT_EQ(archive_.OpenArchiveFile(path_.c_str(), 1), TARN_OK);
  }

  std::string path_ = PathOf("listed.tarn");
  CTarnArchive archive_;
};

TEST_F(EntryListTest, ListsEveryEntryInChainOrderAcrossBlocks) {
  EntryList list;
  ASSERT_EQ(list.Collect(archive_), TARN_OK);
  EXPECT_TRUE(list.IsComplete());
  ASSERT_EQ(list.Entries().size(), kCount);
  uint64_t total = 0;
  for (uint32_t i = 0; i < kCount; ++i) {
    const ListedEntry& entry = list.Entries()[i];
    EXPECT_EQ(list.NameOf(entry), NameOf(i));
    EXPECT_EQ(entry.size, i);
    total += i;
  }
  EXPECT_EQ(list.TotalSize(), total);
  // The last entry sits in the second block, and opens where the list says.
  const ListedEntry& last = list.Entries().back();
  EXPECT_EQ(last.id, 1u);
  CLongFileDescriptor entry(&archive_);
  ASSERT_EQ(entry.Open(last.id, last.sub), TARN_OK);
  LONG_FILE_DATA info;
  ASSERT_EQ(entry.GetFileInfo(&info), TARN_OK);
  EXPECT_STREQ(info.szFileName, NameOf(kCount - 1).c_str());
}

// Names are found as the archive's search finds them: whole names, A-Z
// equal to a-z, nothing else folded.
TEST_F(EntryListTest, FindsNamesAsTheSearchDoes) {
  EntryList list;
  ASSERT_EQ(list.Collect(archive_), TARN_OK);
  const struct {
    const char* name;
    int index;  // -1: none
  } cases[] = {
      {"dir\\e7.txt", 7}, {"DIR\\E129.TXT", 129}, {"e7.txt", -1}, {"dir\\e7.tx", -1}, {"dir/e7.txt", -1}, {"", -1},
  };
  for (const auto& c : cases) {
    const ListedEntry* found = list.Find(c.name);
    if (c.index < 0) {
      EXPECT_EQ(found, nullptr) << c.name;
    } else {
      ASSERT_NE(found, nullptr) << c.name;
      EXPECT_EQ(found, &list.Entries()[c.index]) << c.name;
    }
  }
}

// A walk cut short (a read that fails) says so and is not complete; what it
// kept are the entries before the failure, in order, where a search would
// have found them. A walk that needed every read succeeds.
TEST_F(EntryListTest, AFailedReadLeavesTheEntriesBeforeItAndNoCompleteList) {
  for (uint32_t nth = 1;; ++nth) {
    SCOPED_TRACE("read " + std::to_string(nth) + " fails");
    EntryList list;
    fs::InjectFault(fs::FaultOp::Read, nth, fs::FaultKind::Fail);
    const int result = list.Collect(archive_);
    const uint32_t reads = fs::FaultCallCount(fs::FaultOp::Read);
    fs::ClearFaults();
    if (reads < nth) {
      EXPECT_EQ(result, TARN_OK);
      EXPECT_TRUE(list.IsComplete());
      break;
    }
    EXPECT_NE(result, TARN_OK);
    EXPECT_FALSE(list.IsComplete());
    ASSERT_LE(list.Entries().size(), kCount);
    for (uint32_t i = 0; i < list.Entries().size(); ++i) EXPECT_EQ(list.NameOf(list.Entries()[i]), NameOf(i));
    ASSERT_LT(nth, 10000u) << "the walk never ends";
  }
}

TEST_F(EntryListTest, AStopOrAClosedArchiveEndsTheWalkIncomplete) {
  EntryList list;
  ASSERT_EQ(list.Collect(archive_), TARN_OK);
  std::atomic<int> stop{1};
  EXPECT_EQ(list.Collect(archive_, &stop), TARN_ERR_ABORTED);
  EXPECT_FALSE(list.IsComplete());
  archive_.Close();
  EXPECT_EQ(list.Collect(archive_), TARN_ERR_NOT_OPEN);
  EXPECT_FALSE(list.IsComplete());
  EXPECT_TRUE(list.Entries().empty());
}

}  // namespace
}  // namespace packager_test
