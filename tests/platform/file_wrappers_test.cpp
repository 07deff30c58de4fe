// The platform file wrappers (descriptors and handles), the fault hook that
// tests rely on, and the host prompt's headless behaviour.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/crt_file.h"
#include "platform/file_handle.h"
#include "platform/file_time.h"
#include "platform/fs.h"
#include "platform/prompt.h"
#include "tests/common/fault_injection.h"
#include "tests/common/test_files.h"

namespace tp = tarn::platform;

namespace {

// Checks the descriptor and handle calls against real files in a temporary folder, then time
// conversion, path text and the declining prompt. gtest builds a new fixture for each TEST_F, but
// armed faults live outside the object, so they are cleared on both sides of a test; otherwise a
// fault left armed by an early ASSERT exit could strike the next one. Tests that need no files use
// plain TEST. ASSERT guards the handles and descriptors that later steps depend on, while EXPECT
// lets the remaining checks run.
class FileWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override { tp::ClearFaults(); }
  void TearDown() override { tp::ClearFaults(); }
  std::string PathOf(const char* name) const { return folder_.PathOf(name); }
  tarn_test::TempFolder folder_{"platform"};
  // Initialised from folder_, so it must stay declared after it: members are constructed in
  // declaration order.
  const std::filesystem::path& dir_ = folder_.Path();
};

TEST_F(FileWrapperTest, DescriptorsMoveBytesInBinaryMode) {
  std::string path = PathOf("d.bin");
  int error = 0;
  int fd = tp::CrtOpen(path.c_str(), tp::CrtMode::CreateReadWrite, &error);
  ASSERT_GE(fd, 0);
  // The literal is split because "\x1Ac" would read as one hex escape. sizeof counts the closing
  // NUL, so 8 bytes are written.
  const char data[] = "a\r\nb\n\x1A" "c";  // no text-mode translation
  ASSERT_EQ(tp::CrtWrite(fd, data, sizeof(data)), static_cast<int32_t>(sizeof(data)));
  EXPECT_EQ(tp::CrtLength(fd), static_cast<int64_t>(sizeof(data)));
  ASSERT_EQ(tp::CrtSeek(fd, 1), 0);
  char back[sizeof(data)] = {};
  // From offset 1 only 7 of the 8 requested bytes remain: a read that meets the end returns the
  // count it got, not an error.
  EXPECT_EQ(tp::CrtRead(fd, back, sizeof(data)), static_cast<int32_t>(sizeof(data) - 1));
  // Lengths are passed explicitly because the compared bytes include the final NUL.
  EXPECT_EQ(std::string(back, sizeof(data) - 1), std::string(data + 1, sizeof(data) - 1));
  EXPECT_EQ(tp::CrtClose(fd), 0);
  EXPECT_EQ(tp::CrtClose(-1), -1);
  EXPECT_LT(tp::CrtOpen(PathOf("none").c_str(), tp::CrtMode::ReadOnly, &error), 0);
  EXPECT_GT(error, 0);
}

TEST_F(FileWrapperTest, FaultsHitTheNthCallOfTheirKind) {
  std::string path = PathOf("f.bin");
  int error = 0;
  int fd = tp::CrtOpen(path.c_str(), tp::CrtMode::CreateReadWrite, &error);
  ASSERT_GE(fd, 0);
  char data[100] = {};
  // The number counts calls from here on: the first write passes whole and the second is cut.
  tp::InjectFault(tp::FaultOp::Write, 2, tp::FaultKind::Short);
  EXPECT_EQ(tp::CrtWrite(fd, data, 100), 100);
  EXPECT_EQ(tp::CrtWrite(fd, data, 100), 50);   // shortened to half
  EXPECT_EQ(tp::CrtWrite(fd, data, 100), 100);  // one-shot
  // Counting goes on after the fault has fired, so the third, untouched write is included.
  EXPECT_EQ(tp::FaultCallCount(tp::FaultOp::Write), 3u);
  tp::InjectFault(tp::FaultOp::Seek, 1, tp::FaultKind::Short);  // seeks can only fail
  EXPECT_NE(tp::CrtSeek(fd, 0), 0);
  tp::InjectFault(tp::FaultOp::Read, 1, tp::FaultKind::Fail);
  EXPECT_EQ(tp::CrtRead(fd, data, 10), -1);
  tp::CrtClose(fd);

  tp::FileHandle h = tp::OpenFileHandle(path.c_str(), tp::FILE_ACCESS_READ, tp::FileCreation::OpenExisting,
                                        tp::FILE_SHARE_READ_ACCESS);
  ASSERT_NE(h, tp::kInvalidFile);
  uint32_t done = 0;
  // Both wrapper families share the Read and Seek counters' kinds. A descriptor read has already
  // happened in this test, yet 1 still means the next read.
  tp::InjectFault(tp::FaultOp::Read, 1, tp::FaultKind::Short);
  // The file holds 100 + 50 + 100 = 250 bytes, so the 50 comes from the fault, not from the end of
  // the file. A short handle read reports false and still sets the count, whereas the descriptor
  // call shows it only in its return value.
  EXPECT_FALSE(tp::ReadFileHandle(h, data, 100, &done));
  EXPECT_EQ(done, 50u);
  tp::InjectFault(tp::FaultOp::Seek, 1, tp::FaultKind::Fail);
  EXPECT_FALSE(tp::SeekFileHandle(h, 0));
  // The failed seek used up the fault; this one succeeds and rewinds, so the full 100 bytes can be
  // read next.
  EXPECT_TRUE(tp::SeekFileHandle(h, 0));
  EXPECT_TRUE(tp::ReadFileHandle(h, data, 100, &done));
  tp::CloseFileHandle(h);
}

TEST_F(FileWrapperTest, HandlesFollowTheirCreationRules) {
  std::string path = PathOf("h.bin");
  auto open = [&](tp::FileCreation creation) {
    return tp::OpenFileHandle(path.c_str(), tp::FILE_ACCESS_READ | tp::FILE_ACCESS_WRITE, creation,
                              tp::FILE_SHARE_READ_ACCESS);
  };
  // Must run before the OpenAlways call, while the path still names nothing.
  EXPECT_EQ(open(tp::FileCreation::OpenExisting), tp::kInvalidFile);
  tp::FileHandle h = open(tp::FileCreation::OpenAlways);
  ASSERT_NE(h, tp::kInvalidFile);
  uint32_t done = 0;
  EXPECT_TRUE(tp::WriteFileHandle(h, "12345", 5, &done));
  tp::CloseFileHandle(h);
  EXPECT_TRUE(tp::IsExistingFile(path.c_str()));
  // The five bytes also give the truncation check below something to lose.
  EXPECT_EQ(std::filesystem::file_size(path), 5u);
  h = open(tp::FileCreation::CreateAlways);
  tp::CloseFileHandle(h);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);  // truncated
  EXPECT_FALSE(tp::IsExistingFile(dir_.string().c_str()));  // a folder is not a file
  char c;
  EXPECT_FALSE(tp::ReadFileHandle(tp::kInvalidFile, &c, 1, &done));
}

// The one query an added file costs gives what the separate ones give; and
// opening what is no plain file fails at once (a FIFO without a writer
// would otherwise hold the open for ever).
TEST_F(FileWrapperTest, HandleFactsMatchTheSeparateQueriesAndOnlyPlainFilesOpen) {
  const std::string path = PathOf("facts.bin");
  ASSERT_TRUE(tarn_test::WriteFileBytes(path, tarn_test::Bytes(1234, 7)));
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    ASSERT_TRUE(tp::SetPathAttributes(path.c_str(), readOnly ? tp::FS_ATTRIBUTE_READONLY : tp::FS_ATTRIBUTE_NORMAL));
    // One set is filled by the open itself, the other by a query on the open handle; both must
    // agree with the single-value calls.
    tp::HandleFacts facts, again;
    tp::FileHandle h = tp::OpenFileForReading(path.c_str(), facts);
    ASSERT_NE(h, tp::kInvalidFile);
    tp::FileTimes times;
    uint64_t size = 0;
    EXPECT_TRUE(tp::GetHandleFacts(h, again));
    EXPECT_TRUE(tp::GetHandleTimes(h, times));
    EXPECT_TRUE(tp::GetHandleSize(h, size));
    tp::CloseFileHandle(h);
    EXPECT_EQ(facts.attributes, tp::GetPathAttributes(path.c_str()));
    EXPECT_EQ(again.attributes, facts.attributes);
    EXPECT_EQ(again.size, facts.size);
    EXPECT_EQ(facts.size, 1234u);
    EXPECT_EQ(facts.size, size);
    EXPECT_EQ(facts.times.lastWrite, times.lastWrite);
    EXPECT_EQ(facts.times.creation, times.creation);
  }
  // The loop ends with the file read-only, and Windows refuses to delete a file in that state.
  tp::SetPathAttributes(path.c_str(), tp::FS_ATTRIBUTE_NORMAL);
  tp::HandleFacts none;
  EXPECT_FALSE(tp::GetHandleFacts(tp::kInvalidFile, none));
  std::vector<std::string> notFiles = {dir_.string()};
#ifndef _WIN32
  const std::string fifo = PathOf("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  notFiles.push_back(fifo);
#endif
  for (const std::string& p : notFiles) {
    SCOPED_TRACE(p);
    EXPECT_EQ(tp::OpenFileHandle(p.c_str(), tp::FILE_ACCESS_READ, tp::FileCreation::OpenExisting,
                                 tp::FILE_SHARE_READ_ACCESS),
              tp::kInvalidFile);
    tp::HandleFacts facts;
    EXPECT_EQ(tp::OpenFileForReading(p.c_str(), facts), tp::kInvalidFile);
  }
}

// Times before 1970 are times like any other: both counts convert both ways
// over the whole range, and a file keeps such a time.
TEST(FileTimes, ConvertBothWaysOverTheWholeRange) {
  // Ticks are 100 ns units counted from 1601. Nanoseconds stay non-negative even when seconds are
  // negative, so half a second before 1970 is -1 s plus 500000000 ns.
  struct Case {
    const char* name;
    int64_t seconds;
    int32_t nanoseconds;
    uint64_t ticks;
  };
  // Worked row: 1900 is 11644473600 - 2208988800 = 9435484800 s after 1601, times 10000000 gives
  // 94354848000000000 ticks. The 2038 row lies one second past what a signed 32-bit count holds.
  const Case cases[] = {
      {"first tick after 1601", -11644473600, 100, 1},
      {"1900-01-01", -2208988800, 0, 94354848000000000ull},
      {"half a second before 1970", -1, 500000000, 116444735995000000ull},
      {"1970-01-01", 0, 0, 116444736000000000ull},
      {"2038-01-19 03:14:08", 2147483648, 0, 137919572480000000ull},
      {"last tick", 1833029933770, 955161500, UINT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tp::UnixTimeToFileTime(tp::UnixTime{c.seconds, c.nanoseconds}), c.ticks);
    tp::UnixTime back = tp::FileTimeToUnixTime(c.ticks);
    EXPECT_EQ(back.seconds, c.seconds);
    EXPECT_EQ(back.nanoseconds, c.nanoseconds);
  }
  // Before 1601 there is no tick count; beyond its end the count saturates.
  EXPECT_EQ(tp::UnixTimeToFileTime(tp::UnixTime{-11644473601, 0}), 0u);
  // Adding the 1601 offset still fits in 64 bits here, but multiplying by 10000000 does not; the
  // result must be the maximum, not a wrapped value.
  EXPECT_EQ(tp::UnixTimeToFileTime(tp::UnixTime{INT64_MAX / 2, 0}), UINT64_MAX);
}

TEST_F(FileWrapperTest, AFileKeepsATimeBefore1970) {
  std::string path = PathOf("old.txt");
  tp::FileHandle h = tp::OpenFileHandle(path.c_str(), tp::FILE_ACCESS_READ | tp::FILE_ACCESS_WRITE,
                                        tp::FileCreation::CreateAlways, tp::FILE_SHARE_READ_ACCESS);
  ASSERT_NE(h, tp::kInvalidFile);
  tp::FileTimes set;
  // Both times are multiples of 10 ticks, that is whole microseconds, so storage with microsecond
  // resolution returns them exactly.
  set.lastWrite = 110133216000000000ull + 123456780;  // 1950-01-01 00:00:12.345678
  set.lastAccess = 116444735995000000ull;            // 1969-12-31 23:59:59.5
  set.creation = set.lastWrite;
  EXPECT_TRUE(tp::SetHandleTimes(h, set));
  tp::FileTimes got;
  EXPECT_TRUE(tp::GetHandleTimes(h, got));
  tp::CloseFileHandle(h);
  // Creation is set but not compared, as Linux has no call that sets a file's birth time.
  EXPECT_EQ(got.lastWrite, set.lastWrite);
  EXPECT_EQ(got.lastAccess, set.lastAccess);
}

TEST(PlatformText, PathsCompareWithoutCase) {
  // Expected on every platform, including those whose file systems distinguish case.
  EXPECT_TRUE(tp::SamePathText("Pack.1", "pack.1"));
  EXPECT_FALSE(tp::SamePathText("pack.1", "pack.2"));
  std::string joined = tp::JoinDirectoryAndName(std::string("dir") + tp::PathSeparator(), "x");
#if defined(_WIN32)
  EXPECT_EQ(joined, "dir\\\\x");
#else
  EXPECT_EQ(joined, "dir/x");
#endif
}

TEST(PlatformPrompt, TheDecliningPromptChoosesNothing) {
  // Starts non-empty so that clearing the path would show up as well as replacing it.
  std::string path = "unchanged";
  EXPECT_FALSE(tp::DecliningPrompt().LocateVolume("pack.1", path));
  EXPECT_EQ(path, "unchanged");
}

}  // namespace
