// The package container: locating it, creating the payload entry, the
// open-entry table, reads through the cache, growing writes, positioning
// and name patterns.
#include <cerrno>

#include "archive/format/result_codes.h"
#include "archive/media/rda_container.h"
#include "platform/crt_file.h"
#include "tests/media/media_fixture.h"

namespace media_test {
namespace {

using tarn::platform::FaultKind;
using tarn::platform::FaultOp;
using tarn::platform::InjectFault;

// A bare container: header, one block, entries with the given names and
// sizes, their data one after the other (the last entry ends the file).
struct EntrySpec {
  // Copied without a terminator into a zeroed entry. The size field starts 28 bytes into the
  // entry, so a name must stay shorter than that.
  std::string name;
  // Its length becomes the entry's recorded size.
  Bytes data;
};
// Works for at most 32 entries, since just one block is laid out: 20 bytes of header, then 12 + 32
// * 48 = 1548 bytes of directory. The data therefore starts at 1568.
Bytes BareContainer(const std::vector<EntrySpec>& entries) {
  // The zero fill also serves as content: the block's link at offset 24 stays 0, meaning no
  // further block, and unused entries count as free.
  Bytes b(RDA_HEADER_SIZE + RDA_DIRECTORY_BLOCK_SIZE, 0);
  Put32(b, 0, RDA_SIGNATURE);
  Put32(b, 4, RDA_VERSION);
  // Offset 8 holds the position of the first directory block, which follows the header directly.
  Put32(b, 8, RDA_HEADER_SIZE);
  Put32(b, 16, RDA_FORMAT);
  Put32(b, 20, RDA_DIR_SIGNATURE);
  uint32_t data = static_cast<uint32_t>(b.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // Entries start after the 12 bytes that open the block: entry 0 at 32, entry 1 at 80.
    size_t e = 20 + 12 + i * RDA_DIRECTORY_ENTRY_SIZE;
    std::memcpy(&b[e], entries[i].name.data(), entries[i].name.size());
    Put32(b, e + 28, static_cast<uint32_t>(entries[i].data.size()));
    Put16(b, e + 38, RDA_ENTRY_KIND);
    Put32(b, e + 40, data);
    // Offsets run on in the order of the entries, which has to match the order in which the loop
    // below appends the data.
    data += static_cast<uint32_t>(entries[i].data.size());
  }
  for (const EntrySpec& e : entries) b.insert(b.end(), e.data.begin(), e.data.end());
  return b;
}

// dwSize of entry index of the block at blockOffset (offsets from base).
uint32_t StoredSize(const std::string& path, uint32_t base, uint32_t blockOffset, int index) {
  // Reads the file from disk and not the open container, so it shows what was really recorded.
  // Entry 0 behind a base of 395264 has its size at 395264 + 20 + 12 + 28 = 395324.
  return U32(ReadAll(path), base + blockOffset + 12 + index * RDA_DIRECTORY_ENTRY_SIZE + 28);
}

class ContainerTest : public MediaTest {
 protected:
  // The container is detached before the base class removes the folder, because an open file
  // cannot be deleted on Windows. Tests may have detached already; a second call does no harm.
  void TearDown() override {
    RDAdetach(&c_);
    MediaTest::TearDown();
  }
  // Replaces the file and opens it for writing in c_. A test that calls this again detaches first,
  // or the earlier descriptor would be lost.
  int Open(const Bytes& bytes, const char* name = "c.rda") {
    path_ = PathOf(name);
    WriteAll(path_, bytes);
    return RDAopenfile(path_.c_str(), 0, &c_);
  }
  RDA_FILE c_;
  std::string path_;
};

TEST_F(ContainerTest, LocatesBareContainersAndImagesAndRefusesTheRest) {
  Bytes bare = BareContainer({{"TKDATA", Pattern(10)}});
  Bytes image = FakeStub(2048);
  // The locator word counts units of 1024 bytes, so 2 points at 2048, right behind the stub.
  Put16(image, RDA_LOCATOR_OFFSET, 2);
  image.insert(image.end(), bare.begin(), bare.end());
  Bytes noLocator = image;
  Put16(noLocator, RDA_LOCATOR_OFFSET, 0);
  Bytes wrongTarget = image;
  // Leads to offset 1024, where there is pattern data and no container signature.
  Put16(wrongTarget, RDA_LOCATOR_OFFSET, 1);  // points into the stub
  Bytes pastEnd = image;
  Put16(pastEnd, RDA_LOCATOR_OFFSET, 40);     // 40 KiB: beyond the file
  Bytes version2 = bare;
  Put32(version2, 4, 0x00020000);
  Bytes format0 = bare;
  Put32(format0, 16, 0);
  Bytes imageVersion2 = image;
  // The version lies 4 bytes into the container header, here behind a stub of 2048 bytes, so the
  // check must also run on a header found through the locator.
  Put32(imageVersion2, 2048 + 4, 0x00020000);
  struct Case {
    const char* what;
    Bytes bytes;
    int result;
    uint32_t base;
  } cases[] = {
      {"bare container", bare, 0, 0},
      {"image with container", image, 0, 2048},
      {"image whose word is 0", noLocator, -1, 0},
      {"word points at no header", wrongTarget, -1, 0},
      {"word points past the end", pastEnd, -1, 0},
      {"version 2", version2, -1, 0},
      {"format 0", format0, -1, 0},
      {"image, container version 2", imageVersion2, -1, 0},
      {"too short", Bytes{'R', 'D', 'A', 'F'}, -1, 0},
      {"empty file", Bytes{}, -1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(Open(k.bytes), k.result);
    // A refused file must not stay open: the descriptor is valid exactly when the call returned 0.
    EXPECT_EQ(c_.fd >= 0, k.result == 0);
    if (k.result == 0) {
      EXPECT_EQ(c_.dwBase, k.base);
      int h = RDAopen(&c_);
      EXPECT_EQ(h, 0);
      char buf[16];
      // Asks for 16 bytes and gets the 10 that the entry holds, which shows that the offsets are
      // taken from the right base.
      EXPECT_EQ(RDAread(&c_, h, buf, sizeof(buf)), 10);
    }
    RDAdetach(&c_);
  }
}

TEST_F(ContainerTest, OpenFileReportsTheErrorNumberOfAMissingFile) {
  // A file that cannot be opened gives a positive error number, while one that opens but holds no
  // container gives -1.
  EXPECT_EQ(RDAopenfile(PathOf("missing").c_str(), 1, &c_), ENOENT);
  EXPECT_EQ(c_.fd, -1);
}

TEST_F(ContainerTest, StartingAContainerPadsTheImageAndStoresTheLocator) {
  // 395,000 bytes: 264 bytes of padding, word 386, header at 395,264.
  std::string image = PathOf("stub.exe");
  Bytes stub = FakeStub(395000);
  WriteAll(image, stub);
  ASSERT_EQ(RDAstartimage(image.c_str()), TARN_OK);
  Bytes out = ReadAll(image);
  // The file ends right after the 20-byte header. Starting a container writes no directory block;
  // RDAcreat adds it later.
  ASSERT_EQ(out.size(), 395264u + RDA_HEADER_SIZE);
  EXPECT_EQ(U16(out, 0x12), 386);
  // The locator takes the two bytes at 0x12, so the comparison starts at 0x14; from there on the
  // stub must be unchanged.
  EXPECT_TRUE(std::equal(stub.begin() + 0x14, stub.end(), out.begin() + 0x14));
  EXPECT_TRUE(std::all_of(out.begin() + 395000, out.begin() + 395264, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(U32(out, 395264), RDA_SIGNATURE);
  EXPECT_EQ(U32(out, 395264 + 4), RDA_VERSION);
  // A first-block offset of 0 means that there is no directory yet.
  EXPECT_EQ(U32(out, 395264 + 8), 0u);
  EXPECT_EQ(U32(out, 395264 + 16), RDA_FORMAT);

  // The payload entry follows: block at 395,284, data at 396,832.
  ASSERT_EQ(RDAopenfile(image.c_str(), 0, &c_), 0);
  EXPECT_EQ(c_.dwBase, 395264u);
  int h = RDAcreat(&c_);
  ASSERT_EQ(h, 0);
  Bytes payload = Pattern(3000);
  EXPECT_EQ(RDAwrite(&c_, h, payload.data(), 3000), 3000);
  RDAdetach(&c_);
  out = ReadAll(image);
  EXPECT_EQ(U32(out, 395264 + 8), 20u);
  EXPECT_EQ(U32(out, 395284), RDA_DIR_SIGNATURE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[395284 + 12])), "TKDATA");
  // Offsets in the directory count from the base: 1568 is 20 + 1548, and 395264 + 1568 = 396832 is
  // where the payload is found in the file.
  EXPECT_EQ(U32(out, 395284 + 12 + 40), 1568u);
  EXPECT_EQ(StoredSize(image, 395264, 20, 0), 3000u);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), out.begin() + 396832));
}

TEST_F(ContainerTest, StartingAContainerOnAnAlignedImageAddsNoPadding) {
  std::string image = PathOf("stub.exe");
  WriteAll(image, FakeStub(4096));
  ASSERT_EQ(RDAstartimage(image.c_str()), TARN_OK);
  Bytes out = ReadAll(image);
  EXPECT_EQ(out.size(), 4096u + RDA_HEADER_SIZE);
  // 4096 / 1024 = 4 with no remainder, so the header follows the stub directly.
  EXPECT_EQ(U16(out, 0x12), 4);
}

TEST_F(ContainerTest, StartingAContainerReportsItsFailures) {
  EXPECT_EQ(RDAstartimage(PathOf("missing.exe").c_str()), TARN_ERR_SOURCE_OPEN);
  std::string image = PathOf("stub.exe");
  WriteAll(image, FakeStub(1500));
  InjectFault(FaultOp::Seek, 1, FaultKind::Fail);
  EXPECT_EQ(RDAstartimage(image.c_str()), TARN_ERR_SOURCE_OPEN);
  // The stub is written afresh before each attempt, so that a failed start cannot influence the
  // next one.
  WriteAll(image, FakeStub(1500));
  // The count depends on the stub's size: 1500 bytes have to be padded to 2048 first, which an
  // aligned stub would not need.
  InjectFault(FaultOp::Write, 3, FaultKind::Short);  // the RDA_HEADER
  EXPECT_EQ(RDAstartimage(image.c_str()), TARN_ERR_WRITE);
  // The locator ends at offset 0x14, so an image needs at least 20 bytes; this one has 4.
  WriteAll(image, Bytes{'M', 'Z', 0, 0});
  EXPECT_EQ(RDAstartimage(image.c_str()), TARN_ERR_SETUP);  // no room for the locator
}

TEST_F(ContainerTest, CreateAppendsABlockToAContainerWithoutOne) {
  Bytes header(RDA_HEADER_SIZE, 0);
  Put32(header, 0, RDA_SIGNATURE);
  Put32(header, 4, RDA_VERSION);
  Put32(header, 16, RDA_FORMAT);
  ASSERT_EQ(Open(header), 0);
  EXPECT_EQ(RDAopen(&c_), -1);  // no payload yet
  int h = RDAcreat(&c_);
  ASSERT_EQ(h, 0);
  // The name is already in the directory, and a second payload entry would be ambiguous.
  EXPECT_EQ(RDAcreat(&c_), -1);  // exists now
  RDAdetach(&c_);
  Bytes out = ReadAll(path_);
  ASSERT_EQ(out.size(), RDA_HEADER_SIZE + RDA_DIRECTORY_BLOCK_SIZE);
  EXPECT_EQ(U32(out, 8), 20u);
  // The new payload is empty, and its data offset is the end of the file, 1568, so it can grow
  // from there.
  EXPECT_EQ(U32(out, 20 + 12 + 40), 20u + RDA_DIRECTORY_BLOCK_SIZE);
  EXPECT_EQ(U16(out, 20 + 12 + 38), RDA_ENTRY_KIND);
}

TEST_F(ContainerTest, CreateLinksANewBlockWhenEveryEntryIsTaken) {
  std::vector<EntrySpec> entries;
  // 32 entries fill the one block, and none of them is named TKDATA, so creating the payload needs
  // a second block.
  for (int i = 0; i < 32; ++i) entries.push_back({"E" + std::to_string(i), Bytes{uint8_t(i)}});
  ASSERT_EQ(Open(BareContainer(entries)), 0);
  size_t before = ReadAll(path_).size();
  int h = RDAcreat(&c_);
  ASSERT_EQ(h, 0);
  RDAdetach(&c_);
  Bytes out = ReadAll(path_);
  // The 32 data bytes end at 1568 + 32 = 1600, where the new block goes. The link to it is at
  // offset 4 of the first block.
  EXPECT_EQ(U32(out, 20 + 4), before);  // first block links to the new one
  EXPECT_EQ(U32(out, before), RDA_DIR_SIGNATURE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[before + 12])), "TKDATA");
  // The payload data starts behind its own block, at 1600 + 1548 = 3148, and not behind the first
  // one.
  EXPECT_EQ(U32(out, before + 12 + 40), before + RDA_DIRECTORY_BLOCK_SIZE);
}

TEST_F(ContainerTest, FindsThePayloadIgnoringCaseAndSkipsOtherEntries) {
  ASSERT_EQ(Open(BareContainer({{"OTHER", Pattern(5)}, {"tkData", Pattern(7, 3)}})), 0);
  uint32_t block = 0;
  int index = -1;
  RDA_DIRECTORY_BLOCK dir;
  // Reports where the entry is, as block offset and index, and hands back the block itself.
  ASSERT_EQ(RDAfindpayload(&c_, &block, &index, &dir), 0);
  EXPECT_EQ(block, 20u);
  EXPECT_EQ(index, 1);
  int h = RDAopen(&c_);
  char buf[8];
  EXPECT_EQ(RDAread(&c_, h, buf, 8), 7);
  EXPECT_EQ(std::memcmp(buf, Pattern(7, 3).data(), 7), 0);
}

TEST_F(ContainerTest, TheTwentyFirstOpenFails) {
  ASSERT_EQ(Open(BareContainer({{"TKDATA", Pattern(4)}})), 0);
  for (int i = 0; i < RDA_MAX_OPEN; ++i) EXPECT_EQ(RDAopen(&c_), i);
  EXPECT_EQ(RDAopen(&c_), -1);
  EXPECT_EQ(RDAclose(&c_, 7), 0);
  // A closed slot is used again before any other, so a handle value is good only until its
  // RDAclose.
  EXPECT_EQ(RDAopen(&c_), 7);  // the lowest free slot
  // Handles run from 0 to 19; 20 is the first value outside the table.
  EXPECT_EQ(RDAclose(&c_, 20), -1);
  EXPECT_EQ(RDAclose(&c_, -1), -1);
}

TEST_F(ContainerTest, ReadsStopAtTheEndOfTheEntry) {
  // A second entry follows directly, so a read that went past the 4 bytes would pick up its data
  // instead of reaching the end of the file.
  ASSERT_EQ(Open(BareContainer({{"TKDATA", Bytes{1, 2, 3, 4}}, {"X", Pattern(100)}})), 0);
  int h = RDAopen(&c_);
  char buf[10] = {};
  EXPECT_EQ(RDAread(&c_, h, buf, 10), 4);
  EXPECT_EQ(buf[3], 4);
  // At the end of the entry the result is 0, not -1, so a caller can tell the end from a failure.
  EXPECT_EQ(RDAread(&c_, h, buf, 10), 0);
  EXPECT_EQ(RDAread(&c_, 5, buf, 10), -1);  // free slot
}

TEST_F(ContainerTest, SmallAndLargeReadsDeliverTheEntryBytes) {
  Bytes data = Pattern(30000, 9);
  ASSERT_EQ(Open(BareContainer({{"TKDATA", data}})), 0);
  int h = RDAopen(&c_);
  // Pieces of 1000 cross the 8192-byte cache windows; 5000 bypasses the cache.
  Bytes got(data.size());
  size_t at = 0;
  // The first seven pieces add up to 20300 bytes. The last asks for 100000 and gets the remaining
  // 9700, which also keeps it inside the buffer.
  for (uint32_t piece : {1000u, 1000u, 5000u, 999u, 8192u, 13u, 4096u, 100000u}) {
    int n = RDAread(&c_, h, got.data() + at, piece);
    ASSERT_GE(n, 0);
    at += static_cast<size_t>(n);
  }
  EXPECT_EQ(at, data.size());
  EXPECT_EQ(got, data);
  ASSERT_EQ(RDAlseek(&c_, h, 8190), 8190);  // back inside an earlier window
  char four[4];
  EXPECT_EQ(RDAread(&c_, h, four, 4), 4);
  EXPECT_EQ(std::memcmp(four, &data[8190], 4), 0);
}

TEST_F(ContainerTest, OnlyTheLastEntryGrowsAndCloseRecordsItsSize) {
  ASSERT_EQ(Open(BareContainer({{"TKDATA", Pattern(50)}, {"LAST", Pattern(10)}})), 0);
  Bytes before = ReadAll(path_);
  int h = RDAopen(&c_);
  ASSERT_EQ(RDAlseek(&c_, h, 40), 40);
  char data[20] = {};
  // 40 + 20 = 60 exceeds the 50 bytes of the entry, and growing would overwrite LAST behind it.
  // The write is refused as a whole, not cut to 10 bytes.
  EXPECT_EQ(RDAwrite(&c_, h, data, 20), -1);  // would grow; data is not last
  EXPECT_EQ(RDAwrite(&c_, h, data, 10), 10);  // in place is fine
  EXPECT_EQ(RDAwrite(&c_, h, data, 0), 0);    // no shortening either
  RDAdetach(&c_);
  Bytes after = ReadAll(path_);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(StoredSize(path_, 0, 20, 0), 50u);

  ASSERT_EQ(Open(BareContainer({{"OTHER", Pattern(10)}, {"TKDATA", Pattern(50)}})), 0);
  h = RDAopen(&c_);
  // Position 50 is the end of the last entry, so the write appends and the size becomes 50 + 5000
  // = 5050.
  ASSERT_EQ(RDAlseek(&c_, h, 50), 50);
  Bytes more = Pattern(5000, 4);
  EXPECT_EQ(RDAwrite(&c_, h, more.data(), 5000), 5000);
  // Closing the handle is enough to record the size; the container itself stays attached.
  EXPECT_EQ(RDAclose(&c_, h), 0);
  EXPECT_EQ(StoredSize(path_, 0, 20, 1), 5050u);
  h = RDAopen(&c_);
  Bytes back(5050);
  EXPECT_EQ(RDAread(&c_, h, back.data(), 5050), 5050);
  EXPECT_TRUE(std::equal(more.begin(), more.end(), back.begin() + 50));
}

TEST_F(ContainerTest, AZeroLengthWriteShortensTheLastEntry) {
  ASSERT_EQ(Open(BareContainer({{"TKDATA", Pattern(500)}})), 0);
  size_t fileSize = ReadAll(path_).size();
  int h = RDAopen(&c_);
  ASSERT_EQ(RDAlseek(&c_, h, 100), 100);
  // A length of 0 is not a no-op: it sets the size of the last entry to the current position, here
  // 100 of 500.
  EXPECT_EQ(RDAwrite(&c_, h, "", 0), 0);
  EXPECT_EQ(RDAclose(&c_, h), 0);
  EXPECT_EQ(StoredSize(path_, 0, 20, 0), 100u);
  EXPECT_EQ(ReadAll(path_).size(), fileSize);  // the file keeps its length
}

// Through handle 0 the outcome of the same kind of seek changes when handle 1 is opened, so the
// order of the calls in this test matters.
TEST_F(ContainerTest, SeekingBeyondTheSizeDependsOnSlotOne) {
  ASSERT_EQ(Open(BareContainer({{"TKDATA", Pattern(10)}})), 0);
  int h0 = RDAopen(&c_);
  ASSERT_EQ(h0, 0);
  EXPECT_EQ(RDAlseek(&c_, h0, 100), 100);  // slot 1 free: accepted
  int h1 = RDAopen(&c_);
  ASSERT_EQ(h1, 1);
  EXPECT_EQ(RDAlseek(&c_, h0, 200), -1);   // slot 1 in use: refused
  EXPECT_EQ(RDAlseek(&c_, h1, 200), 200);  // k = 1
  EXPECT_EQ(RDAlseek(&c_, h0, 5), 5);      // within the size, always fine
  EXPECT_EQ(RDAlseek(&c_, h1, 0x80000000u), -1);
  char c;
  // Were the position still 200, beyond the 10 bytes, no byte could be read; getting 1 shows that
  // the refused seek reset it.
  EXPECT_EQ(RDAread(&c_, h1, &c, 1), 1);  // the refused position became 0
  // 20 is outside the table and 3 is a slot nobody has opened; both are refused.
  EXPECT_EQ(RDAlseek(&c_, 20, 0), -1);
  EXPECT_EQ(RDAlseek(&c_, 3, 0), -1);
}

TEST_F(ContainerTest, ShortAndFailedTransfersAreFailures) {
  Bytes data = Pattern(10000);
  ASSERT_EQ(Open(BareContainer({{"TKDATA", data}})), 0);
  int h = RDAopen(&c_);
  char buf[6000];
  InjectFault(FaultOp::Read, 1, FaultKind::Short);
  EXPECT_EQ(RDAread(&c_, h, buf, 6000), -1);  // direct read
  // Goes back to a known position, since the failed read should not decide where the next one
  // starts.
  RDAlseek(&c_, h, 0);
  InjectFault(FaultOp::Read, 1, FaultKind::Short);
  EXPECT_EQ(RDAread(&c_, h, buf, 100), -1);   // cache refill
  // The failed refill must leave the cache marked empty. Otherwise this read would be served from
  // a window that was only partly filled.
  EXPECT_EQ(RDAread(&c_, h, buf, 100), 100);  // nothing stale was kept
  EXPECT_EQ(std::memcmp(buf, data.data(), 100), 0);
  InjectFault(FaultOp::Seek, 1, FaultKind::Fail);
  EXPECT_EQ(RDAread(&c_, h, buf, 5000), -1);
  // 10000 is the end of the entry, so both writes below would grow it if they succeeded.
  RDAlseek(&c_, h, 10000);
  InjectFault(FaultOp::Seek, 1, FaultKind::Fail);
  EXPECT_EQ(RDAwrite(&c_, h, buf, 100), -1);
  InjectFault(FaultOp::Write, 1, FaultKind::Short);
  EXPECT_EQ(RDAwrite(&c_, h, buf, 100), -1);
  RDAdetach(&c_);
  EXPECT_EQ(StoredSize(path_, 0, 20, 0), 10000u);  // failed writes did not grow it

  std::string image = PathOf("c.rda");
  InjectFault(FaultOp::Seek, 1, FaultKind::Fail);
  // The file exists and is a good container, yet the failing seek must come back as an error
  // number, with the descriptor closed again.
  EXPECT_EQ(RDAopenfile(image.c_str(), 1, &c_), EIO);
  EXPECT_EQ(c_.fd, -1);
}

TEST_F(ContainerTest, MalformedDirectoriesAreRefusedNotFollowed) {
  Bytes good = BareContainer({{"TKDATA", Pattern(10)}});
  Bytes dataPastEnd = good;
  // 0x10000 is 65536, far beyond this file of 1568 + 10 bytes.
  Put32(dataPastEnd, 20 + 12 + 40, 0x10000);
  Bytes dataHigh = good;
  // With the top bit set the offset would turn negative as a signed 32-bit number and could slip
  // through a check that only compares it with the file size.
  Put32(dataHigh, 20 + 12 + 40, 0x80000010u);
  Bytes blockPastEnd = good;
  Put32(blockPastEnd, 8, 0x7000);
  Bytes blockHigh = good;
  Put32(blockHigh, 8, 0x90000000u);
  std::vector<EntrySpec> full;
  // The block is filled with other names so that the search has to follow the link, which the next
  // lines turn back to the block itself.
  for (int i = 0; i < 32; ++i) full.push_back({"E" + std::to_string(i), Bytes{1}});
  Bytes loop = BareContainer(full);
  Put32(loop, 20 + 4, 20);  // a full block that names itself as next
  Bytes noDir = good;
  Put32(noDir, 20, 0x12345678);
  for (const Bytes* b : {&dataPastEnd, &dataHigh, &blockPastEnd, &blockHigh, &loop, &noDir}) {
    // Opening the file succeeds in each case because only the container header is checked then;
    // the directory is examined when the payload is looked up.
    ASSERT_EQ(Open(*b), 0);
    EXPECT_EQ(RDAopen(&c_), -1);
    RDAdetach(&c_);
  }
  ASSERT_EQ(Open(loop), 0);
  // Looking for a free entry walks the same chain, so it has to end on a loop too instead of
  // running forever.
  EXPECT_EQ(RDAcreat(&c_), -1);
}

TEST_F(ContainerTest, ClosedContainersAndNullArgumentsAreRefused) {
  // A default-constructed RDA_FILE counts as closed, which the fixture relies on when a test never
  // opens c_.
  RDA_FILE closed;
  RDA_FIND f;
  char buf[4];
  EXPECT_EQ(RDAopen(&closed), -1);
  EXPECT_EQ(RDAcreat(&closed), -1);
  EXPECT_EQ(RDAfindfirst(&closed, &f), -1);
  EXPECT_EQ(RDAread(&closed, 0, buf, 4), -1);
  EXPECT_EQ(RDAwrite(&closed, 0, buf, 4), -1);
  EXPECT_EQ(RDAclose(&closed, 0), -1);
  EXPECT_EQ(RDAattach(-1, nullptr), -1);
  ASSERT_EQ(Open(BareContainer({{"TKDATA", Pattern(4)}})), 0);
  EXPECT_EQ(RDAfindfirst(&c_, nullptr), -1);
  int h = RDAopen(&c_);
  EXPECT_EQ(RDAread(&c_, h, nullptr, 4), -1);
  // The length is 4 here; the call with length 0 that shortens an entry is a different case.
  EXPECT_EQ(RDAwrite(&c_, h, nullptr, 4), -1);
}

// A pattern is bad when it ends while something is still due: a character after ! or the
// backquote, or the closing bracket of a set. The checker looks at the pattern alone, without a
// name.
TEST(ContainerPatterns, PatternCheck) {
  struct Case {
    const char* pattern;
    int ok;
  } cases[] = {{"TKDATA", 1}, {"a*b?c", 1}, {"[a-z]x", 1}, {"[!abc]", 1}, {"`*", 1}, {"!x", 1},
               {"abc!", 0},   {"abc`", 0},  {"[abc", 0},   {"x[!", 0},    {"", 1}};
  for (const Case& k : cases) EXPECT_EQ(RDApatternok(k.pattern), k.ok) << k.pattern;
  EXPECT_EQ(RDApatternok(nullptr), 0);
}

TEST(ContainerPatterns, Matching) {
  // As the cases show, this character matches a run up to the first dot: before .me.txt it takes
  // "read", but it cannot take "read.me" before .txt.
  const std::string ctrlZ(1, '\x1A');
  struct Case {
    std::string pattern, name;
    int match;
  } cases[] = {
      {"TKDATA", "tkdata", 1},    {"TKDATA", "TKDATA2", 0}, {"TKDATA", "TKDAT", 0},
      {"T?DATA", "TKDATA", 1},    {"?", "", 0},             {"*", "", 1},
      {"*.rtf", "eula.RTF", 1},   {"a*b", "axxbxb", 1},     {"a*b", "axxbc", 0},
      {ctrlZ + ".txt", "read.me.txt", 0}, {ctrlZ + ".me.txt", "read.me.txt", 1},
      {ctrlZ, "name", 1},         {ctrlZ + "x", "a.x", 0},
      {"[a-c]1", "B1", 1},        {"[a-c]1", "d1", 0},      {"[!a-c]1", "d1", 1},
      {"[xyz]", "Y", 1},          {"`*a", "*a", 1},         {"`*a", "xa", 0},
      {"!abc", "abc", 0},         {"!abc", "abd", 1},       {"ab!c", "abd", 1},
      {"ab!c", "abc", 0},         {"ab!c", "xbd", 0},
  };
  // The rows with ! show that it inverts the result of the rest of the pattern. !abc accepts abd
  // because abc does not match it, while ab!c still needs the leading ab and so refuses xbd.
  for (const Case& k : cases) EXPECT_EQ(RDAmatch(k.pattern.c_str(), k.name.c_str()), k.match) << k.pattern << " / " << k.name;
  EXPECT_EQ(RDAmatch(nullptr, "x"), 0);
}

}  // namespace
}  // namespace media_test
