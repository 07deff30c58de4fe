// The search over entries: order, names, deleted entries, exhaustion and
// chains that changed under it.
#include "tests/structure/structure_fixture.h"

#include "archive/structure/tarn_find_file.h"

namespace structure_test {
namespace {

// Builds small archives in a temporary folder and checks what CTarnFindFile reports about them. A
// search starts with FindFirstFileA and goes on with FindNextFileA until something other than
// TARN_OK comes back; after each hit the m_ fields describe the entry found. Entry i sits in block
// i / 128 at slot i % 128, so the 130 entries used in several tests fill one block and put two in
// the next. Tests of a finished archive close the writer and reopen the file, while the last two
// search the archive they have just written to.
std::string EntryName(int i) { return "dir\\file" + std::to_string(i) + ".txt"; }

class FindFileTest : public TempArchiveTest {
 protected:
  // n small entries named EntryName(i); the ones in deleted are deleted.
  void MakeArchive(const std::string& path, int n, const std::vector<int>& deleted = {}) {
    // An ASSERT that fails in here leaves only this helper; the calling test goes on.
    CTarnArchive archive;
    CreatePlain(archive, path);
    // Entry i holds i bytes, so the size found later identifies the entry as well as its name
    // does.
    for (int i = 0; i < n; ++i) AddEntry(archive, EntryName(i), TextBytes(static_cast<size_t>(i)));
    for (int i : deleted) {
      // Entries are opened by block and slot: index 128 is block 1, slot 0. Deleting starts after
      // the last add, so no new entry can follow a deletion.
      CLongFileDescriptor entry(&archive);
      ASSERT_EQ(entry.Open(static_cast<uint32_t>(i / 128), static_cast<unsigned char>(i % 128)), TARN_OK);
      ASSERT_EQ(entry.Delete(), TARN_OK);
    }
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
};

TEST_F(FindFileTest, MatchAllFindsEveryEntryOfSeveralBlocksInChainOrder) {
  const std::string path = PathOf("130.tarn");
  MakeArchive(path, 130);
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  // Null, the empty string and "*.*" must all select everything. The cast gives the list one
  // element type; a bare nullptr beside string literals would not compile.
  for (const char* all : {static_cast<const char*>(nullptr), "", "*.*"}) {
    CTarnFindFile find(&archive);
    int i = 0;
    // i counts the hits and is also the index expected next, so a skipped, repeated or misplaced
    // entry fails at once.
    for (int result = find.FindFirstFileA(all); result == TARN_OK; result = find.FindNextFileA(), ++i) {
      ASSERT_EQ(std::string(find.m_szFoundName), EntryName(i));
      ASSERT_EQ(find.m_dwFoundId, static_cast<uint32_t>(i / 128));
      ASSERT_EQ(find.m_bFoundSub, i % 128);
      ASSERT_EQ(find.m_dwFoundSize, static_cast<uint32_t>(i));
    }
    EXPECT_EQ(i, 130);
    // The end is asked for twice because an exhausted search must stay exhausted and not start
    // over.
    EXPECT_EQ(find.FindNextFileA(), TARN_ERR_NO_MORE_ENTRIES);
    EXPECT_EQ(find.FindNextFileA(), TARN_ERR_NO_MORE_ENTRIES);
    // Running out leaves the fields of the last hit in place.
    EXPECT_EQ(std::string(find.m_szFoundName), EntryName(129));
  }
}

TEST_F(FindFileTest, NamesMatchWholeAndIgnoreOnlyAsciiCase) {
  const std::string path = PathOf("names.tarn");
  MakeArchive(path, 130);
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  CTarnFindFile find(&archive);
  // Index 129 is 1 * 128 + 1, hence block 1, slot 1. The name reported is the stored spelling, not
  // that of the pattern.
  ASSERT_EQ(find.FindFirstFileA("DIR\\FILE129.TXT"), TARN_OK);
  EXPECT_EQ(find.m_dwFoundId, 1u);
  EXPECT_EQ(find.m_bFoundSub, 1);
  EXPECT_EQ(std::string(find.m_szFoundName), "dir\\file129.txt");
  EXPECT_EQ(find.FindNextFileA(), TARN_ERR_NO_MORE_ENTRIES);

  struct Miss { const char* pattern; };
  // Near misses: the folder left out, a folder too many, one character short, a trailing space,
  // wildcards other than the whole "*.*", and the other separator. The one find object is reused,
  // so each first call must start a new search.
  for (const char* pattern : {"file1.txt", "x\\dir\\file1.txt", "dir\\file1.tx", "dir\\file1.txt ", "*.txt",
                              "dir\\*.*", "dir/file1.txt"}) {
    EXPECT_EQ(find.FindFirstFileA(pattern), TARN_ERR_NO_MORE_ENTRIES) << pattern;
  }
  // An overlong pattern is an ordinary miss, not an error of its own.
  EXPECT_EQ(find.FindFirstFileA(std::string(300, 'a').c_str()), TARN_ERR_NO_MORE_ENTRIES);
  EXPECT_EQ(find.FindNextFileA(), TARN_ERR_NO_MORE_ENTRIES);
}

TEST_F(FindFileTest, CaseFoldingStopsAtAscii) {
  const std::string path = PathOf("latin.tarn");
  {
    CTarnArchive archive;
    CreatePlain(archive, path);
    // The byte 0xE9 is a small e with acute in Latin-1. The escape ends at the dot, which is no
    // hex digit.
    AddEntry(archive, "caf\xe9.txt", TextBytes(3));
    ASSERT_EQ(archive.Close(), TARN_OK);
  }
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  CTarnFindFile find(&archive);
  EXPECT_EQ(find.FindFirstFileA("CAF\xe9.TXT"), TARN_OK);
  // 0xC9 is the capital of 0xE9 and differs from it by 0x20, just as ASCII capitals do, so folding
  // by that bit alone would wrongly match here.
  EXPECT_EQ(find.FindFirstFileA("CAF\xc9.TXT"), TARN_ERR_NO_MORE_ENTRIES);
}

TEST_F(FindFileTest, DeletedEntriesAreSkipped) {
  const std::string path = PathOf("del.tarn");
  // The deleted ones are the very first entry, one in mid-block, the last slot of block 0 and the
  // first slot of block 1, so skipping also has to carry over the block boundary.
  MakeArchive(path, 130, {0, 5, 127, 128});
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  CTarnFindFile find(&archive);
  std::vector<int> seen;
  for (int result = find.FindFirstFileA(nullptr); result == TARN_OK; result = find.FindNextFileA())
    seen.push_back(find.m_dwFoundId * 128 + find.m_bFoundSub);
  ASSERT_EQ(seen.size(), 126u);
  EXPECT_EQ(seen.front(), 1);
  // The list begins 1, 2, 3, 4, 6, which puts 6 at index 4.
  EXPECT_EQ(seen[4], 6);
  EXPECT_EQ(seen.back(), 129);
  // A deleted entry is not found by its exact name either.
  EXPECT_EQ(find.FindFirstFileA(EntryName(5).c_str()), TARN_ERR_NO_MORE_ENTRIES);
}

TEST_F(FindFileTest, AllDeletedGivesNoEntries) {
  const std::string path = PathOf("none.tarn");
  MakeArchive(path, 3, {0, 1, 2});
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  CTarnFindFile find(&archive);
  EXPECT_EQ(find.FindFirstFileA(nullptr), TARN_ERR_NO_MORE_ENTRIES);
}

TEST_F(FindFileTest, NeedsAnOpenArchive) {
  CTarnFindFile loose;
  // With no archive attached the code is TARN_ERR_OPEN; with one attached that is not open it is
  // TARN_ERR_NOT_OPEN.
  EXPECT_EQ(loose.FindFirstFileA(nullptr), TARN_ERR_OPEN);
  EXPECT_EQ(loose.FindNextFileA(), TARN_ERR_OPEN);
  EXPECT_EQ(loose.SetArchive(nullptr), TARN_ERR_OPEN);
  CTarnArchive archive;
  // Attaching accepts an archive that is not open yet; the searches below are what report it.
  EXPECT_EQ(loose.SetArchive(&archive), TARN_OK);
  EXPECT_EQ(loose.FindFirstFileA(nullptr), TARN_ERR_NOT_OPEN);
  EXPECT_EQ(loose.FindNextFileA(), TARN_ERR_NOT_OPEN);
}

TEST_F(FindFileTest, SeesEntriesWrittenBetweenCalls) {
  CTarnArchive archive;
  CreatePlain(archive, PathOf("live.tarn"));
  AddEntry(archive, "a", TextBytes(1));
  CTarnFindFile find(&archive);
  ASSERT_EQ(find.FindFirstFileA(nullptr), TARN_OK);
  // The search stands on the last entry when "b" is added, so the next step must look at the
  // archive as it is now, not at an end fixed by the first call.
  AddEntry(archive, "b", TextBytes(1));
  ASSERT_EQ(find.FindNextFileA(), TARN_OK);
  EXPECT_STREQ(find.m_szFoundName, "b");
  EXPECT_EQ(find.FindNextFileA(), TARN_ERR_NO_MORE_ENTRIES);
}

// A chain made circular after the archive was opened must not trap the
// search: it never walks further than the blocks the archive knows.
TEST_F(FindFileTest, ChainTurnedIntoCycleStillEnds) {
  CTarnArchive archive;
  CreatePlain(archive, PathOf("cycle.tarn"));
  for (int i = 0; i < 130; ++i) AddEntry(archive, EntryName(i), {});
  const int64_t block1 = archive.GetBlock(1).GetPosition();
  const int64_t first = FIRST_BLOCK_POSITION;
  // Block 1 now links back to block 0. The write goes through the open archive, so its blocks were
  // already known before the link changed.
  ASSERT_EQ(archive.RawWrite(block1 + 40, reinterpret_cast<const char*>(&first), sizeof(first)), TARN_OK);
  CTarnFindFile find(&archive);
  int found = 0;
  // The cap of 1000 lets the test fail with a count instead of hanging if the walk never ends.
  for (int result = find.FindFirstFileA(nullptr); result == TARN_OK && found < 1000; result = find.FindNextFileA())
    ++found;
  EXPECT_EQ(found, 130);
}

}  // namespace
}  // namespace structure_test
