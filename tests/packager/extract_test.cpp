// Extraction: round trips with times and attributes, the failure results,
// abort, and names that must never leave their destination folder.
#include <string>
#include <vector>

#include "packager_fixture.h"
#include "platform/file_handle.h"
#include "platform/fs.h"
#include "support/fs_helpers.h"

namespace packager_test {
namespace {

namespace fs = tarn::platform;

// Read the way extraction writes: the C++ streams stop at MAX_PATH on Windows.
std::vector<uint8_t> ReadThroughPlatform(const std::string& path) {
  std::vector<uint8_t> bytes;
  const fs::FileHandle file =
      fs::OpenFileHandle(path.c_str(), fs::FILE_ACCESS_READ, fs::FileCreation::OpenExisting, fs::FILE_SHARE_READ_ACCESS);
  if (file == fs::kInvalidFile) return bytes;
  uint8_t chunk[4096];
  uint32_t done = 0;
  while (fs::ReadFileHandle(file, chunk, sizeof(chunk), &done) || done > 0) {
    bytes.insert(bytes.end(), chunk, chunk + done);
    if (done < sizeof(chunk)) break;
  }
  fs::CloseFileHandle(file);
  return bytes;
}

// These tests build an archive from source files or from raw bytes with a chosen name, extract
// from it and compare result codes, contents and leftovers. An entry is reached in three ways: by
// name, by a pair of identifiers, or through an open CLongFileDescriptor; the first two take a
// destination folder, the last the full path of the target. Aborts and faults are triggered from
// the notify callback, so they strike in the middle of an extraction. After a failure the tests
// look for part files and for harm to a file already there, and several then extract again to show
// that the packager recovered.
class ExtractTest : public PackagerTest {};

TEST_F(ExtractTest, RoundTripKeepsContentsTimesAndAttributes) {
  const auto text = TextBytes(40000);
  const auto noise = RandomBytes(70000, 7);
  // An entry with no data at all must still produce a file.
  WriteFile(PathOf("src/empty.dat"), {});
  WriteFile(PathOf("src/text.txt"), text);
  WriteFile(PathOf("src/noise.bin"), noise);
  const std::string archivePath = PathOf("a.tarn");
  BuildArchive(archivePath, {{PathOf("src/empty.dat"), "empty.dat"},
                             {PathOf("src/text.txt"), "sub\\text.txt"},
                             {PathOf("src/noise.bin"), "sub\\deeper\\noise.bin"}});

  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
  CFilePackager packager(&archive);
  // With and without a trailing separator the same path results.
  const std::string out = PathOf("out");
  // Asked for in capitals although stored as "empty.dat": the lookup ignores case, and the file is
  // expected under the stored spelling.
  ASSERT_EQ(packager.ExtractFileFromArchive("EMPTY.DAT", out.c_str()), TARN_OK);
  ASSERT_EQ(packager.ExtractFileFromArchive("sub\\text.txt", (out + fs::PathSeparator()).c_str()), TARN_OK);
  ASSERT_EQ(packager.ExtractFileFromArchive("sub\\deeper\\noise.bin", out.c_str()), TARN_OK);

  EXPECT_TRUE(ReadFile(PathOf("out/empty.dat")).empty());
  // An empty read might also come from a missing file, so existence is checked separately.
  EXPECT_TRUE(Exists(PathOf("out/empty.dat")));
  EXPECT_EQ(ReadFile(PathOf("out/sub/text.txt")), text);
  EXPECT_EQ(ReadFile(PathOf("out/sub/deeper/noise.bin")), noise);

  // The extracted file carries the source's last write time.
  auto times = [](const std::string& path) {
    fs::FileTimes t;
    fs::FileHandle h = fs::OpenFileHandle(path.c_str(), fs::FILE_ACCESS_READ, fs::FileCreation::OpenExisting,
                                          fs::FILE_SHARE_READ_ACCESS);
    EXPECT_NE(h, fs::kInvalidFile) << path;
    fs::GetHandleTimes(h, t);
    fs::CloseFileHandle(h);
    return t;
  };
  // Only the last write time is compared, as merely reading a file may move its access time.
  EXPECT_EQ(times(PathOf("out/sub/text.txt")).lastWrite, times(PathOf("src/text.txt")).lastWrite);
}

TEST_F(ExtractTest, EntryFormWritesTimesAndReadOnlyAttribute) {
  const std::string archivePath = PathOf("a.tarn");
  BuildRawEntry(archivePath, "ro.txt", TextBytes(100), -1, fs::FS_ATTRIBUTE_READONLY);
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
  CFilePackager packager(&archive);
  CLongFileDescriptor entry(&archive);
  ASSERT_EQ(entry.Open("ro.txt"), TARN_OK);
  const std::string target = PathOf("ro.txt");
  // This form takes the complete path of the file to write; no entry name is appended to it.
  ASSERT_EQ(packager.ExtractFileFromArchive(&entry, target.c_str()), TARN_OK);
  EXPECT_TRUE(entry.IsOpen());  // the caller's entry stays open
  EXPECT_EQ(ReadFile(target), TextBytes(100));
  EXPECT_NE(fs::GetPathAttributes(target.c_str()) & fs::FS_ATTRIBUTE_READONLY, 0u);

  fs::FileHandle h = fs::OpenFileHandle(target.c_str(), fs::FILE_ACCESS_READ, fs::FileCreation::OpenExisting,
                                        fs::FILE_SHARE_READ_ACCESS);
  fs::FileTimes t;
  ASSERT_TRUE(fs::GetHandleTimes(h, t));
  fs::CloseFileHandle(h);
  // 100-ns units survive where the host keeps them; allow for hosts that
  // keep coarser times.
  const uint64_t expected = (uint64_t{0x01D9A000u} << 32) | 0x2A3B4C50u;
  // 20,000,000 units of 100 ns are two seconds. The values are unsigned, so the smaller is taken
  // from the larger; the other way round the difference would wrap to a huge number.
  EXPECT_LT(expected > t.lastWrite ? expected - t.lastWrite : t.lastWrite - expected, 20000000u);
}

TEST_F(ExtractTest, PathsPastMaxPathAreExtractedAndRemoved) {
  const std::string archivePath = PathOf("a.tarn");
  BuildRawEntry(archivePath, "dir\\file.txt", TextBytes(1000));
  // Past MAX_PATH and past the 255 characters the status shows.
  std::string deep = PathOf("deep");
  while (deep.size() < 300) deep += fs::PathSeparator() + std::string(60, 'd');
  {
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
    CFilePackager packager(&archive);
    EXPECT_EQ(packager.ExtractFileFromArchive("dir\\file.txt", deep.c_str()), TARN_OK);
  }
  EXPECT_EQ(ReadThroughPlatform(JoinEntryPath(deep.c_str(), "dir\\file.txt")), TextBytes(1000));
  // Removed the way clean-up removes (the C++ library's tree walk stops at MAX_PATH).
  EXPECT_TRUE(DeleteTree((PathOf("deep") + fs::PathSeparator() + "*.*").c_str()));
  EXPECT_TRUE(fs::RemoveFolder(PathOf("deep").c_str()));
}

TEST_F(ExtractTest, FailureResults) {
  const std::string archivePath = PathOf("a.tarn");
  BuildRawEntry(archivePath, "dir\\file.txt", TextBytes(1000));
  CTarnArchive archive;
  CFilePackager none;
  EXPECT_EQ(none.ExtractFileFromArchive("dir\\file.txt", PathOf("x").c_str()), TARN_ERR_OPEN);
  EXPECT_EQ(none.SetArchive(nullptr), TARN_ERR_OPEN);
  EXPECT_EQ(none.SetArchive(&archive), TARN_ERR_NOT_OPEN);
  ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
  CFilePackager packager(&archive);

  EXPECT_EQ(packager.ExtractFileFromArchive("dir\\file.txt", nullptr), TARN_ERR_NULL_POINTER);
  // No such name: 21 and nothing created.
  const std::string out = PathOf("out");
  EXPECT_EQ(packager.ExtractFileFromArchive("missing.txt", out.c_str()), TARN_ERR_NO_MORE_ENTRIES);
  EXPECT_FALSE(Exists(out));
  EXPECT_EQ(packager.ExtractFileFromArchive(9, 0, out.c_str()), TARN_ERR_NO_DESCRIPTOR);

  // A folder that cannot be created (a file stands in its way): 24.
  WriteFile(PathOf("blocker"), {1});
  EXPECT_EQ(packager.ExtractFileFromArchive("dir\\file.txt", PathOf("blocker").c_str()), TARN_ERR_OUTPUT_CREATE);

  // A path past the system's long form is refused, not cut.
  const std::string tooDeep = PathOf(std::string(PACKAGER_LONG_PATH_MAX, 'd'));
  EXPECT_EQ(packager.ExtractFileFromArchive("dir\\file.txt", tooDeep.c_str()), TARN_ERR_PATH_TOO_LONG);
  EXPECT_FALSE(Exists(tooDeep));

  // By identifier, the same entry, then the archive stays usable.
  EXPECT_EQ(packager.ExtractFileFromArchive(0, 0, out.c_str()), TARN_OK);
  EXPECT_EQ(ReadFile(PathOf("out/dir/file.txt")), TextBytes(1000));
}

TEST_F(ExtractTest, EntryDecodingPastItsLengthIsRefusedAsTooLongAndLeavesNoFile) {
  const std::string archivePath = PathOf("a.tarn");
  // The entry declares 100 bytes while its blocks decode to 20,000.
  BuildRawEntry(archivePath, "long.txt", TextBytes(20000), 100);
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
  CFilePackager packager(&archive);
  EXPECT_EQ(packager.ExtractFileFromArchive("long.txt", PathOf("out").c_str()), TARN_ERR_TOO_LONG);
  EXPECT_FALSE(Exists(PathOf("out/long.txt")));
  EXPECT_TRUE(std::filesystem::is_empty(PathOf("out")));  // no temporary file either
  // Both start at 1, a value neither should end with, so the numbers checked below must come from
  // the call.
  unsigned long total = 1, remaining = 1;
  packager.GetCurrentFileStatus(total, remaining, nullptr);
  // The total is the declared length, not the decoded one, and the remainder stands at 0 instead
  // of wrapping below it.
  EXPECT_EQ(total, 100u);
  EXPECT_EQ(remaining, 0u);
}

// A recorded size that ends at a block's edge, or at 0, leaves whole blocks
// after it: the size was damaged, and no short file comes out as success.
TEST_F(ExtractTest, BlocksAfterTheRecordedSizeAreRefusedAndLeaveNoFile) {
  const struct Case {
    const char* what;
    int64_t recorded;
  } cases[] = {{"size 0 over two blocks", 0}, {"size cut at the first block's end", 16384}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archivePath = PathOf("cut" + std::to_string(n) + ".tarn");
    const std::string out = PathOf("out" + std::to_string(n++));
    BuildRawEntry(archivePath, "cut.txt", TextBytes(20000), c.recorded);
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
    CFilePackager packager(&archive);
    EXPECT_EQ(packager.ExtractFileFromArchive("cut.txt", out.c_str()), TARN_ERR_TOO_LONG);
    EXPECT_NE(packager.GetErrorText().find("goes on after its recorded size"), std::string::npos)
        << packager.GetErrorText();
    EXPECT_TRUE(std::filesystem::is_empty(out));
  }
}

// When the finished file cannot take its target's place, the retry reads
// the entry again from its first block and the failure says what failed.
TEST_F(ExtractTest, AFailedCommitIsRetriedFromTheEntrysStartAndReportedAsSuch) {
  const std::string archivePath = PathOf("a.tarn");
  WriteFile(PathOf("one.txt"), TextBytes(30000));
  WriteFile(PathOf("two.txt"), TextBytes(30000));
  BuildArchive(archivePath, {{PathOf("one.txt"), "one.txt"}, {PathOf("two.txt"), "two.txt"}});
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
  CFilePackager packager(&archive);
  const std::string out = PathOf("out");
  ASSERT_EQ(packager.ExtractFileFromArchive("one.txt", out.c_str()), TARN_OK);
  // A folder that holds a file cannot be renamed over.
  std::filesystem::create_directories(PathOf("out/two.txt/inside"));
  EXPECT_EQ(packager.ExtractFileFromArchive("two.txt", out.c_str()), TARN_ERR_OUTPUT_CREATE);
  EXPECT_NE(packager.GetErrorText().find("cannot put the finished file in place"), std::string::npos)
      << packager.GetErrorText();
  // Nothing but the folder and the first file are left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 2);
}

TEST_F(ExtractTest, NamesLeavingTheDestinationAreRefusedAndNothingIsWritten) {
  // Climbing with either separator, climbing back out through a folder, rooted paths, a drive with
  // and without a root, a server share, and parts of dots and spaces, which Windows may trim into
  // something else. The last name climbs no further than the destination itself but is refused as
  // well.
  const char* const kNames[] = {
      "..\\evil.txt", "../evil.txt",  "a\\..\\..\\evil.txt", "a/../../evil.txt", "\\evil.txt",
      "/evil.txt",    "C:\\evil.txt", "c:evil.txt",          "\\\\server\\share\\evil.txt",
      "...\\evil.txt", ".. \\evil.txt", "a\\..",
  };
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    const std::string archivePath = PathOf("hostile.tarn");
    BuildRawEntry(archivePath, name, TextBytes(64));
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
    CFilePackager packager(&archive);
    // The destination lies two levels down, so an escape would still land where the test can see
    // it: "..\evil.txt" would become deep/evil.txt, and one more step up evil.txt.
    const std::string out = PathOf("deep/out");
    std::filesystem::create_directories(out);
    EXPECT_EQ(packager.ExtractFileFromArchive(name, out.c_str()), TARN_ERR_OUTPUT_CREATE);
    // Here the name comes only from the archive, not from the caller, and must be checked just the
    // same.
    EXPECT_EQ(packager.ExtractFileFromArchive(0, 0, out.c_str()), TARN_ERR_OUTPUT_CREATE);
    // The entry form checks the entry's own name too.
    CLongFileDescriptor entry(&archive);
    ASSERT_EQ(entry.Open(0, 0), TARN_OK);
    EXPECT_EQ(packager.ExtractFileFromArchive(&entry, (out + "/plain.txt").c_str()), TARN_ERR_OUTPUT_CREATE);
    entry.Close();
    // The next turn builds its archive under the same path, so this one is closed first.
    archive.Close();
    EXPECT_TRUE(std::filesystem::is_empty(out));
    EXPECT_FALSE(Exists(PathOf("deep/evil.txt")));
    EXPECT_FALSE(Exists(PathOf("evil.txt")));
    // "a\..\..\evil.txt" must be refused as a whole, before its harmless first part is created as
    // a folder.
    EXPECT_FALSE(Exists(PathOf("deep/out/a")));
  }
}

TEST_F(ExtractTest, AbortDuringExtractionDeletesThePartFileAndClearsTheFlag) {
  const std::string archivePath = PathOf("a.tarn");
  // 20 * 16384 is 327,680 bytes, so plenty of the file is still to come when the callback asks for
  // the abort.
  BuildRawEntry(archivePath, "big.bin", RandomBytes(20 * 16384, 3));
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
  CFilePackager packager(&archive);
  NotifyCounter counter;
  counter.actAt = 3;  // start, then a few blocks in
  counter.action = [&] { packager.AbortOperation(); };
  packager.SetNotifyCallback(&NotifyCounter::Step, &counter, 1);
  const std::string out = PathOf("out");
  EXPECT_EQ(packager.ExtractFileFromArchive("big.bin", out.c_str()), TARN_ERR_ABORTED);
  EXPECT_FALSE(Exists(PathOf("out/big.bin")));
  // The next extraction runs normally.
  counter.action = nullptr;
  // The callback is still registered but no longer acts. Success shows that the aborted run used
  // up the request.
  EXPECT_EQ(packager.ExtractFileFromArchive("big.bin", out.c_str()), TARN_OK);
  EXPECT_EQ(ReadFile(PathOf("out/big.bin")).size(), 20u * 16384);
}

// A request made between extractions is kept, not dropped: it stops exactly one call, and the call
// after that succeeds.
TEST_F(ExtractTest, AbortWhileIdleStopsTheNextExtractionAtItsFirstTest) {
  const std::string archivePath = PathOf("a.tarn");
  BuildRawEntry(archivePath, "f.txt", TextBytes(10));
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
  CFilePackager packager(&archive);
  packager.AbortOperation();
  EXPECT_EQ(packager.ExtractFileFromArchive("f.txt", PathOf("out").c_str()), TARN_ERR_ABORTED);
  EXPECT_FALSE(Exists(PathOf("out/f.txt")));
  EXPECT_EQ(packager.ExtractFileFromArchive("f.txt", PathOf("out").c_str()), TARN_OK);
}

TEST_F(ExtractTest, FaultsDuringExtractionKeepTheirCodes) {
  const std::string archivePath = PathOf("a.tarn");
  // 3 * 16384 bytes, so the output takes more than the one write that is made to fail.
  BuildRawEntry(archivePath, "f.bin", RandomBytes(3 * 16384, 5));
  struct Case {
    fs::FaultOp op;
    fs::FaultKind kind;
    int expected;
  };
  // After the file's start, the next write is the output's first block and
  // the next read the archive's first block frame.
  const Case kCases[] = {
      {fs::FaultOp::Write, fs::FaultKind::Short, TARN_ERR_WRITE},
      {fs::FaultOp::Write, fs::FaultKind::Fail, TARN_ERR_WRITE},
      {fs::FaultOp::Read, fs::FaultKind::Fail, TARN_ERR_READ},
  };
  for (const Case& c : kCases) {
    // Packs both enum values into one number, which names the failing case in the test output.
    SCOPED_TRACE(static_cast<int>(c.op) * 10 + static_cast<int>(c.kind));
    // A file of the user's stands at the target: a failed replacement must
    // leave it as it was, with no temporary file beside it.
    WriteFile(PathOf("out/f.bin"), {'o', 'l', 'd'});
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
    CFilePackager packager(&archive);
    NotifyCounter counter;
    counter.actAt = 1;
    // Arming the fault inside the first notification, not before the call, keeps the reads that
    // open the archive and find the entry from using it up.
    counter.action = [&] { fs::InjectFault(c.op, 1, c.kind); };
    packager.SetNotifyCallback(&NotifyCounter::Step, &counter, 1);
    EXPECT_EQ(packager.ExtractFileFromArchive("f.bin", PathOf("out").c_str()), c.expected);
    // Injected faults belong to the platform layer, not to the packager. One that had not fired
    // yet could otherwise hit the checks below or the next case.
    fs::ClearFaults();
    EXPECT_EQ(ReadFile(PathOf("out/f.bin")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // The old f.bin must be the only item left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(PathOf("out")), {}), 1);
  }
}

}  // namespace
}  // namespace packager_test
