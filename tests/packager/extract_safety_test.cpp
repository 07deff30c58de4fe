// Extraction never writes outside its folder through what already stands in
// it: links and files in an entry's path, links at the target, and names
// that Windows turns into devices or streams.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "packager_fixture.h"
#include "platform/fs.h"

namespace packager_test {
namespace {

namespace stdfs = std::filesystem;

// Each test builds a small archive, extracts from it through CFilePackager and then checks both
// the result code and what stands on disk, since a code alone would not show a stray write. A
// refused entry gives TARN_ERR_OUTPUT_CREATE and a refusal reason, while a later success on the
// same packager clears the reason. The archive must be open before entries are taken from it.
// Contents tell who wrote a file: entries made by BuildNames hold "new", while files placed
// beforehand hold "old", "outside" or "user's". Where the host cannot make the links a case needs,
// that case is skipped, not failed.
class ExtractSafetyTest : public PackagerTest {
 protected:
  // One archive holding each name with the same small contents.
  void BuildNames(const std::string& archivePath, const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> files;
    WriteFile(PathOf("src/payload"), {'n', 'e', 'w'});
    // One source file serves every name, as the entries differ only in the name they are stored
    // under.
    for (const std::string& name : names) files.push_back({PathOf("src/payload"), name});
    BuildArchive(archivePath, files);
  }
 public:
  // The length comes from strlen, so the terminator stays out of the vector and the result
  // compares equal to the plain bytes of a file.
  static std::vector<uint8_t> Bytes(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }
};

TEST_F(ExtractSafetyTest, LinksAndFilesInThePathRefuseTheEntry) {
  const std::string outside = PathOf("outside");
  stdfs::create_directories(outside);
  const std::string out = PathOf("out");
  stdfs::create_directories(out);
  std::error_code linkError;
  // The error_code overload keeps a host without links, or without the right to make them, from
  // throwing, so the test can be skipped.
  stdfs::create_directory_symlink(outside, PathOf("out/link"), linkError);
  if (linkError) GTEST_SKIP() << "this host makes no folder links: " << linkError.message();
  WriteFile(PathOf("out/file"), Bytes("user's"));
  stdfs::create_directories(PathOf("out/real"));
  // This link lies below a real folder, so a check of only the first part of the path would miss
  // it.
  stdfs::create_directory_symlink(outside, PathOf("out/real/inner"), linkError);

  // A link as the direct parent, a link with a further folder to create behind it, a link below a
  // real folder, and a plain file where a folder is needed.
  const char* const kNames[] = {"link\\victim.txt", "link\\deeper\\v.txt", "real\\inner\\v.txt", "file\\x.txt"};
  const std::string archivePath = PathOf("a.tarn");
  BuildNames(archivePath, {kNames[0], kNames[1], kNames[2], kNames[3], "real\\fine.txt"});
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
  CFilePackager packager(&archive);
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(packager.ExtractFileFromArchive(name, out.c_str()), TARN_ERR_OUTPUT_CREATE);
    EXPECT_NE(packager.GetRefusalReason(), nullptr);
  }
  // Being empty also shows that "deeper" was not created behind the link before the refusal.
  EXPECT_TRUE(stdfs::is_empty(outside));
  EXPECT_EQ(ReadFile(PathOf("out/file")), Bytes("user's"));
  // The real folder next to them is used as usual.
  EXPECT_EQ(packager.ExtractFileFromArchive("real\\fine.txt", out.c_str()), TARN_OK);
  // The refusals above used the same packager, so a null here means the successful call reset the
  // reason.
  EXPECT_EQ(packager.GetRefusalReason(), nullptr);
  EXPECT_EQ(ReadFile(PathOf("out/real/fine.txt")), Bytes("new"));
}

// The name in the output folder must end up as a file of its own with the entry's contents, while
// the file it was linked to keeps its old ones.
TEST_F(ExtractSafetyTest, LinksAtTheTargetAreReplacedNotWrittenThrough) {
  struct Case {
    const char* what;
    bool hard;
  };
  const Case kCases[] = {{"hard link", true}, {"symbolic link", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each kind of link gets its own outside file and output folder, so the second turn cannot see
    // what the first one left.
    const std::string outside = PathOf(std::string("outside-") + (c.hard ? "h" : "s") + ".txt");
    WriteFile(outside, Bytes("outside"));
    const std::string out = PathOf(c.hard ? "out-h" : "out-s");
    stdfs::create_directories(out);
    const std::string target = out + "/shared.txt";
    std::error_code linkError;
    if (c.hard) stdfs::create_hard_link(outside, target, linkError);
    else stdfs::create_symlink(outside, target, linkError);
    // Moves on to the next kind instead of using GTEST_SKIP, which would leave the whole test and
    // hide the other case.
    if (linkError) {
      std::printf("skipped, this host makes no %s: %s\n", c.what, linkError.message().c_str());
      continue;
    }
    const std::string archivePath = PathOf("a.tarn");
    BuildNames(archivePath, {"shared.txt"});
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
    CFilePackager packager(&archive);
    EXPECT_EQ(packager.ExtractFileFromArchive("shared.txt", out.c_str()), TARN_OK);
    // Reading the target alone proves nothing: had the packager written through the link, the
    // target would read "new" as well, but so would this file.
    EXPECT_EQ(ReadFile(outside), Bytes("outside"));
    EXPECT_EQ(ReadFile(target), Bytes("new"));
    EXPECT_FALSE(stdfs::is_symlink(target));
  }
}

// The packager keeps the folder of the last file open for the next: a
// folder swapped for a link in between must not take the next file.
TEST_F(ExtractSafetyTest, AFolderSwappedForALinkBetweenTwoFilesRefusesTheSecond) {
  const std::string outside = PathOf("outside");
  stdfs::create_directories(outside);
  const std::string out = PathOf("out");
  const std::string archivePath = PathOf("a.tarn");
  BuildNames(archivePath, {"sub\\first.txt", "sub\\second.txt"});
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
  CFilePackager packager(&archive);
  // Creates out/sub and leaves it as the folder last used. The second extraction must go through
  // this same packager, as a new one would have no earlier folder to rely on.
  ASSERT_EQ(packager.ExtractFileFromArchive("sub\\first.txt", out.c_str()), TARN_OK);
  std::error_code error;
  stdfs::remove_all(PathOf("out/sub"), error);
  // Runs only if the removal worked; the one error variable then covers both steps, and a host
  // that refuses either is skipped below.
  if (!error) stdfs::create_directory_symlink(outside, PathOf("out/sub"), error);
  if (error) GTEST_SKIP() << "this host cannot swap a folder in use for a link: " << error.message();
  EXPECT_EQ(packager.ExtractFileFromArchive("sub\\second.txt", out.c_str()), TARN_ERR_OUTPUT_CREATE);
  EXPECT_NE(packager.GetRefusalReason(), nullptr);
  EXPECT_TRUE(stdfs::is_empty(outside));
}

// A folder of the destination renamed away and replaced by a link mid-run,
// between two files or while one is written: neither a later file nor a new
// subfolder of it is made through the link. (Where the system refuses to
// rename a folder the run holds, the swap itself fails; that is the same
// guarantee.)
namespace {
struct Swap {
  std::string folder, away, link;
  bool done = false;
  bool refused = false;
  void Now() {
    if (done || refused) return;
    std::error_code error;
    stdfs::rename(folder, away, error);
    if (error) {
      refused = true;
      return;
    }
    stdfs::create_directory_symlink(link, folder, error);
    done = !error;
  }
  static void OnBlock(void* self) { static_cast<Swap*>(self)->Now(); }
};
}  // namespace

TEST_F(ExtractSafetyTest, AFolderSwappedMidRunNeverLeadsOutside) {
  const std::string archivePath = PathOf("a.tarn");
  WriteFile(PathOf("src/small"), Bytes("new"));
  WriteFile(PathOf("src/big"), RandomBytes(5 * 65536, 7));
  BuildArchive(archivePath, {{PathOf("src/small"), "d\\a.txt"},
                             {PathOf("src/big"), "d\\e\\big.bin"},
                             {PathOf("src/small"), "d\\g\\x.txt"},
                             {PathOf("src/small"), "d\\b.txt"}});
  struct Case {
    const char* what;
    bool duringBigFile;
  };
  for (const Case c : {Case{"between two files", false}, Case{"while a file is written", true}}) {
    SCOPED_TRACE(c.what);
    const std::string tag = c.duringBigFile ? "w" : "b";
    const std::string out = PathOf("out-" + tag), outside = PathOf("outside-" + tag);
    stdfs::create_directories(outside);
    Swap swap{out + "/d", out + "/d.away", outside};
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
    CFilePackager packager(&archive);
    ASSERT_EQ(packager.ExtractFileFromArchive("d\\a.txt", out.c_str()), TARN_OK);
    if (c.duringBigFile) packager.SetNotifyCallback(&Swap::OnBlock, &swap, 1);
    else swap.Now();
    int results[3];
    int i = 0;
    for (const char* name : {"d\\e\\big.bin", "d\\g\\x.txt", "d\\b.txt"})
      results[i++] = packager.ExtractFileFromArchive(name, out.c_str());
    packager.StopNotification();
    ASSERT_TRUE(swap.done || swap.refused);
    EXPECT_TRUE(stdfs::is_empty(outside)) << "written through the link";
    if (swap.refused) {
      // The held folder stayed in place: the run went on as usual.
      for (const int r : results) EXPECT_EQ(r, TARN_OK);
      continue;
    }
    for (const int r : results) EXPECT_EQ(r, TARN_ERR_OUTPUT_CREATE);
    EXPECT_NE(packager.GetRefusalReason(), nullptr);
    // Nothing half-made is left in the folder that was moved away either.
    for (const auto& e : stdfs::recursive_directory_iterator(swap.away))
      EXPECT_EQ(e.path().filename().string().rfind("~tk", 0), std::string::npos) << e.path();
  }
}

// Files of folders taken in turns land in their own folders, and a
// read-only file in the way is replaced (the rename by name refuses it;
// the move by path takes over).
TEST_F(ExtractSafetyTest, FilesOfAlternatingFoldersAndReadOnlyTargetsLandInPlace) {
  const std::string out = PathOf("out");
  WriteFile(PathOf("out/a/x.txt"), Bytes("old"));
  // Without the write permission, x.txt is the obstacle that the first extraction has to get past.
  stdfs::permissions(PathOf("out/a/x.txt"), stdfs::perms::owner_write, stdfs::perm_options::remove);
  // No two neighbours share a folder: a, b, a, the output folder itself, b. Every step therefore
  // has to leave the folder of the file before it, and a and b are each returned to.
  const char* const kNames[] = {"a\\x.txt", "b\\y.txt", "a\\z.txt", "top.txt", "b\\w.txt"};
  const std::string archivePath = PathOf("a.tarn");
  BuildNames(archivePath, {kNames[0], kNames[1], kNames[2], kNames[3], kNames[4]});
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
  CFilePackager packager(&archive);
  const std::string staging = PathOf("stage");
  stdfs::create_directories(staging);
  packager.SetStagingFolder(staging.c_str());
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(packager.ExtractFileFromArchive(name, out.c_str()), TARN_OK);
  }
  for (const char* file : {"out/a/x.txt", "out/b/y.txt", "out/a/z.txt", "out/top.txt", "out/b/w.txt"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(ReadFile(PathOf(file)), Bytes("new"));
  }
  // Only x.txt and z.txt belong in a; a third item would be a temporary file left over or a file
  // of another folder.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(PathOf("out/a")), {}), 2);
  EXPECT_TRUE(stdfs::is_empty(staging));
  // Detaches the folder while its string still lives: staging was declared after packager and is
  // destroyed before it.
  packager.SetStagingFolder(nullptr);
  stdfs::permissions(PathOf("out/a/x.txt"), stdfs::perms::owner_write, stdfs::perm_options::add);
}

TEST_F(ExtractSafetyTest, DeviceAndStreamNamesAreRefusedWithTheirReason) {
  // Device names with and without an extension, in either case and below a folder, then a colon
  // that would open a stream, and a control character. The hex escape ends at the dot, which is no
  // hex digit.
  const char* const kNames[] = {"nul.txt", "aux", "CON", "sub\\com1.log", "a.txt:stream", "ctl\x01.txt"};
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    const std::string archivePath = PathOf("a.tarn");
    BuildRawEntry(archivePath, name, TextBytes(64));
    CTarnArchive archive;
    ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
    CFilePackager packager(&archive);
    const std::string out = PathOf("out");
    stdfs::create_directories(out);
    EXPECT_EQ(packager.ExtractFileFromArchive(name, out.c_str()), TARN_ERR_OUTPUT_CREATE);
    ASSERT_NE(packager.GetRefusalReason(), nullptr);
    // For "sub\com1.log" this also means the refusal came before the folder sub was made.
    EXPECT_TRUE(stdfs::is_empty(out));
  }
}

}  // namespace
}  // namespace packager_test

namespace packager_test {
namespace {

TEST_F(ExtractSafetyTest, StagedFilesMoveToTheirTargetsAndFailuresLeaveNothing) {
  const std::string archivePath = PathOf("a.tarn");
  // 5 * 16384 is 81,920 bytes, enough for the abort to arrive while the file is still being
  // written.
  BuildRawEntry(archivePath, "f.bin", RandomBytes(5 * 16384, 9));
  const std::string staging = PathOf("stage");
  stdfs::create_directories(staging);
  WriteFile(PathOf("out/f.bin"), Bytes("old"));
  CTarnArchive archive;
  ASSERT_EQ(archive.OpenArchiveFile(archivePath.c_str(), 1), TARN_OK);
  CFilePackager packager(&archive);
  packager.SetStagingFolder(staging.c_str());
  NotifyCounter counter;
  counter.actAt = 2;
  // The request is made from the notify callback, so while ExtractFileFromArchive is still
  // running.
  counter.action = [&] { packager.AbortOperation(); };
  packager.SetNotifyCallback(&NotifyCounter::Step, &counter, 1);
  EXPECT_EQ(packager.ExtractFileFromArchive("f.bin", PathOf("out").c_str()), TARN_ERR_ABORTED);
  // The target is touched only once the staged file is whole, so an abort leaves the old contents.
  EXPECT_EQ(ReadFile(PathOf("out/f.bin")), Bytes("old"));
  EXPECT_TRUE(stdfs::is_empty(staging));
  // The counter stays registered for the second run; without this it could abort again.
  counter.action = nullptr;
  EXPECT_EQ(packager.ExtractFileFromArchive("f.bin", PathOf("out").c_str()), TARN_OK);
  // The same size and second argument give the same bytes again, so no copy of the source is kept.
  EXPECT_EQ(ReadFile(PathOf("out/f.bin")), RandomBytes(5 * 16384, 9));
  EXPECT_TRUE(stdfs::is_empty(staging));
  EXPECT_EQ(std::distance(stdfs::directory_iterator(PathOf("out")), {}), 1);
}

}  // namespace
}  // namespace packager_test
