// Volume sets: position routing across volume files, volume headers, names,
// and the prompts for missing or wrong volumes.
#include "archive/media/spanned_media.h"
#include "platform/file_handle.h"
#include "tests/media/media_fixture.h"

namespace media_test {
namespace {

using tarn::platform::FaultKind;
using tarn::platform::FaultOp;
using tarn::platform::InjectFault;

// Exercises CSpannedMedia on real files in a per-test folder, where a set of volume files acts as
// one run of bytes. Position p lies in volume p / size at data offset p % size; the size counts
// data only, so each file is 12 header bytes longer than what it holds. Tests build a set with
// WriteSet, then damage, move or reopen its files and check the bytes, the returned Status and the
// calls a ScriptedPrompt recorded. SetBasePath must come before Open, and Open before Seek, Read
// or Write.
class VolumeSetTest : public MediaTest {
 protected:
  // Writes data from position 0 to a new set at base with the volume size.
  void WriteSet(const std::string& base, uint32_t size, const Bytes& data) {
    CSpannedMedia set;
    ASSERT_TRUE(set.SetBasePath(base.c_str(), size).IsOk());
    // The first flag creates the set, the second limits it to reading: (true, false) starts a new
    // set, (false, true) reads an existing one and (false, false) changes one in place.
    ASSERT_TRUE(set.Open(true, false).IsOk());
    ASSERT_TRUE(set.Seek(0).IsOk());
    // The set object ends with this helper, so the tests look at finished files whose headers
    // already carry the final set id.
    ASSERT_TRUE(set.Write(data.data(), static_cast<uint32_t>(data.size())).IsOk());
  }
  std::string Volume(const std::string& base, uint16_t n) { return CSpannedMedia::VolumePath(base, n); }
};

// Size 0 means no limit, not an empty volume: all 5000 bytes follow a single 12-byte header, and
// that header records the 0.
TEST_F(VolumeSetTest, SizeZeroKeepsEverythingInVolumeZero) {
  std::string base = PathOf("one.arc");
  Bytes data = Pattern(5000);
  WriteSet(base, 0, data);
  Bytes file = ReadAll(base);
  ASSERT_EQ(file.size(), 12u + 5000u);
  EXPECT_EQ(U16(file, 0), VOLUME_SIGNATURE);
  EXPECT_EQ(U16(file, 6), 0);
  EXPECT_EQ(U32(file, 8), 0u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 12));
  EXPECT_FALSE(std::filesystem::exists(Volume(base, 1)));
}

TEST_F(VolumeSetTest, WritesSpreadOverVolumesOfTheGivenSize) {
  std::string base = PathOf("pack.dat");
  Bytes data = Pattern(2500);
  WriteSet(base, 1000, data);
  uint32_t setId = U32(ReadAll(base), 2);
  for (uint16_t v = 0; v < 3; ++v) {
    SCOPED_TRACE(v);
    Bytes file = ReadAll(Volume(base, v));
    // 2500 bytes at 1000 a volume split into 1000, 1000 and 500. The last file ends with its data
    // and is not padded to the volume size.
    size_t held = v < 2 ? 1000 : 500;
    ASSERT_EQ(file.size(), 12 + held);
    EXPECT_EQ(U16(file, 0), VOLUME_SIGNATURE);
    EXPECT_EQ(U32(file, 2), setId);
    EXPECT_EQ(U16(file, 6), v);
    EXPECT_EQ(U32(file, 8), 1000u);
    EXPECT_TRUE(std::equal(file.begin() + 12, file.end(), data.begin() + v * 1000));
  }
  EXPECT_FALSE(std::filesystem::exists(Volume(base, 3)));
}

// After 1000 bytes the position is 1000, which already belongs to volume 1 at offset 0. The switch
// happens within the write that fills volume 0, not at the next one, so a volume 1 with a header
// and no data is left behind.
TEST_F(VolumeSetTest, EndingExactlyAtAVolumeEndCreatesTheNextVolume) {
  std::string base = PathOf("pack.dat");
  WriteSet(base, 1000, Pattern(1000));
  EXPECT_EQ(ReadAll(base).size(), 1012u);
  Bytes next = ReadAll(Volume(base, 1));
  ASSERT_EQ(next.size(), 12u);
  EXPECT_EQ(U16(next, 6), 1);
}

TEST_F(VolumeSetTest, ReadingFindsTheRightVolumeAndOffset) {
  std::string base = PathOf("pack.dat");
  Bytes data = Pattern(2500, 5);
  WriteSet(base, 1000, data);
  ScriptedPrompt prompt;
  CSpannedMedia set;
  set.SetPrompt(&prompt);
  ASSERT_TRUE(set.SetBasePath(base.c_str(), 0).IsOk());  // the size comes from volume 0
  ASSERT_TRUE(set.Open(false, true).IsOk());
  EXPECT_EQ(set.GetVolumeSize(), 1000u);
  // 1500 / 1000 selects volume 1, and the remainder 500 is the offset in its data. The seek itself
  // switches volumes, before any read.
  ASSERT_TRUE(set.Seek(1500).IsOk());
  EXPECT_EQ(set.GetCurrentVolume(), 1);
  char buf[700];
  // The read is served in two parts: 500 bytes up to the end of volume 1, then 200 from the start
  // of volume 2.
  ASSERT_TRUE(set.Read(buf, 700).IsOk());  // 1500..2199 crosses into volume 2
  EXPECT_EQ(std::memcmp(buf, &data[1500], 700), 0);
  EXPECT_EQ(set.GetCurrentVolume(), 2);
  EXPECT_EQ(set.GetVolumeCount(), 3);
  // The position is now 2200 of 2500. A request that runs past the end fails as a whole instead of
  // reporting a shorter count.
  EXPECT_FALSE(set.Read(buf, 400).IsOk());  // only 300 bytes are left
  EXPECT_TRUE(prompt.calls.empty());  // a whole set asks nothing
}

// Volume 0 keeps the base path as it is; a later volume replaces the extension with its number, or
// gains one if there is none. On Windows a separator is added after a directory part that still
// has its own, hence the doubled backslash.
TEST_F(VolumeSetTest, VolumeNamesFollowTheBasePath) {
  struct Case {
    std::string base;
    uint16_t volume;
    std::string name;
  } cases[] = {
      {"pack.dat", 2, "pack.2"},
      {"pack", 1, "pack.1"},
      {"pack.dat", 0, "pack.dat"},
#if defined(_WIN32)
      {"C:\\out\\pack.dat", 2, "C:\\out\\\\pack.2"},
      {"D:\\pkg\\setup.0", 1, "D:\\pkg\\\\setup.1"},
#else
      {"/out/pack.dat", 2, "/out/pack.2"},
      {"/pkg/setup.0", 1, "/pkg/setup.1"},
      {"dir.x/pack", 3, "dir.x/pack.3"},
#endif
  };
  for (const Case& k : cases) EXPECT_EQ(CSpannedMedia::VolumePath(k.base, k.volume), k.name) << k.base;
  std::string dir, name, ext;
  // Only the last dot starts the extension, and the dot stays with it, so joining the three parts
  // gives the path back.
  CSpannedMedia::SplitVolumePath("a.b.c", dir, name, ext);
  EXPECT_EQ(dir, "");
  EXPECT_EQ(name, "a.b");
  EXPECT_EQ(ext, ".c");
}

TEST_F(VolumeSetTest, AMissingVolumeIsAskedForAndTheAnswerRemembered) {
  std::string base = PathOf("pack.dat");
  Bytes data = Pattern(2500, 6);
  WriteSet(base, 1000, data);
  std::string moved = PathOf("elsewhere.bin");
  // Renaming leaves the header intact, so the file still passes as volume 1 of this set under a
  // name that has nothing to do with the base path.
  std::filesystem::rename(Volume(base, 1), moved);

  ScriptedPrompt prompt;
  prompt.files = {moved};
  CSpannedMedia set;
  set.SetPrompt(&prompt);
  ASSERT_TRUE(set.SetBasePath(base.c_str(), 0).IsOk());
  ASSERT_TRUE(set.Open(false, true).IsOk());
  ASSERT_TRUE(set.Seek(1500).IsOk());
  char buf[100];
  ASSERT_TRUE(set.Read(buf, 100).IsOk());
  EXPECT_EQ(std::memcmp(buf, &data[1500], 100), 0);
  // The library says which volume it needs; the words are the caller's.
  ASSERT_EQ(prompt.calls.size(), 1u);
  EXPECT_EQ(prompt.calls[0].kind, "locate");
  EXPECT_EQ(prompt.calls[0].path, Volume(base, 1));

  // Back to volume 0 and again to 1: the chosen file is used without asking.
  ASSERT_TRUE(set.Seek(10).IsOk());
  ASSERT_TRUE(set.Seek(1200).IsOk());
  ASSERT_TRUE(set.Read(buf, 100).IsOk());
  EXPECT_EQ(std::memcmp(buf, &data[1200], 100), 0);
  // Seeking to 10 left volume 1, so position 1200 had to open it anew. The count staying at 1
  // shows that the set kept the chosen path.
  EXPECT_EQ(prompt.calls.size(), 1u);
}

TEST_F(VolumeSetTest, DecliningTheQuestionFailsTheRead) {
  std::string base = PathOf("pack.dat");
  WriteSet(base, 1000, Pattern(2500));
  std::filesystem::remove(Volume(base, 1));
  ScriptedPrompt prompt;  // declines
  CSpannedMedia set;
  set.SetPrompt(&prompt);
  ASSERT_TRUE(set.SetBasePath(base.c_str(), 0).IsOk());
  ASSERT_TRUE(set.Open(false, true).IsOk());
  EXPECT_FALSE(set.Seek(1500).IsOk());
  char c;
  EXPECT_FALSE(set.Read(&c, 1).IsOk());  // the set stays unusable
  // The failed seek asked once; the read after it fails without putting the question again.
  EXPECT_EQ(prompt.Count("locate"), 1u);
}

// A caller acts on the facts, not the words: a volume that cannot be had
// names its number and file, and only a missing one a system error; a
// failed transfer inside a volume names no file.
TEST_F(VolumeSetTest, AFailureCarriesTheVolumeItsFileAndTheSystemError) {
  struct Case {
    const char* name;
    void (*spoil)(const std::string& volume1);
    bool namesFile;
    bool systemError;
  } cases[] = {
      {"missing", [](const std::string& v) { std::filesystem::remove(v); }, true, true},
      {"another volume's header",
       [](const std::string& v) {
         Bytes b = ReadAll(v);
         Put16(b, 6, 2);
         WriteAll(v, b);
       },
       true, false},
      {"cut short inside its data",
       [](const std::string& v) { std::filesystem::resize_file(v, VOLUME_HEADER_SIZE + 10); }, false, false},
  };
  // Each round calls WriteSet on the same base, which recreates all three volumes, so damage from
  // one case does not reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string base = PathOf("pack.dat");
    WriteSet(base, 1000, Pattern(2500));
    c.spoil(Volume(base, 1));
    ScriptedPrompt prompt;  // declines
    CSpannedMedia set;
    set.SetPrompt(&prompt);
    ASSERT_TRUE(set.SetBasePath(base.c_str(), 0).IsOk());
    ASSERT_TRUE(set.Open(false, true).IsOk());
    // Position 990 is still in volume 0, so the seek succeeds and the fault shows up in the read:
    // 10 bytes come from volume 0, and the other 90 need volume 1. The shortened file has a valid
    // header but only 10 data bytes, so it opens and then fails in the transfer.
    ASSERT_TRUE(set.Seek(990).IsOk());
    char buf[100];
    const tarn::Status failure = set.Read(buf, sizeof(buf));
    ASSERT_FALSE(failure.IsOk());
    // The number is that of the volume that failed, not of volume 0 where the read began.
    EXPECT_EQ(failure.Volume(), 1);
    EXPECT_EQ(failure.Path(), c.namesFile ? Volume(base, 1) : std::string());
    EXPECT_EQ(failure.SystemError() != 0, c.systemError) << failure.SystemError() << " " << failure.Message();
    // rfind with start 0 can match only at the beginning, so this checks that the message starts
    // with the volume's path, even where Path() is empty.
    EXPECT_EQ(failure.Message().rfind(Volume(base, 1) + ": ", 0), 0u) << failure.Message();
  }
}

TEST_F(VolumeSetTest, WrongVolumesInReadWriteUseFailWithoutAsking) {
  std::string base = PathOf("pack.dat");
  WriteSet(base, 1000, Pattern(2500));
  Bytes one = ReadAll(Volume(base, 1));
  struct Case {
    const char* what;
    size_t at;
    int width;
    uint32_t value;
    const char* why;
  } cases[] = {
      {"volume number 2", 6, 2, 2, "not-the-volume"},
      {"bad signature", 0, 2, 0x00F2, "not-the-volume"},
      {"another set", 2, 4, 12345, "other-set"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes wrong = one;
    // Signature and volume number are 2-byte fields, the set id a 4-byte one. Should the real id
    // happen to be 12345, 12346 is written instead, so the case always has a foreign id.
    if (k.width == 2) Put16(wrong, k.at, static_cast<uint16_t>(k.value));
    else Put32(wrong, k.at, k.value == U32(one, 2) ? k.value + 1 : k.value);
    WriteAll(Volume(base, 1), wrong);
    ScriptedPrompt prompt;
    CSpannedMedia set;
    set.SetPrompt(&prompt);
    ASSERT_TRUE(set.SetBasePath(base.c_str(), 0).IsOk());
    ASSERT_TRUE(set.Open(false, false).IsOk());
    EXPECT_FALSE(set.Seek(1500).IsOk());
    // One call in total: the refusal is reported, but no locate follows as it would in read-only
    // use.
    ASSERT_EQ(prompt.calls.size(), 1u);
    EXPECT_EQ(prompt.calls[0].kind, "refuse");
    EXPECT_EQ(prompt.calls[0].why, k.why);
    EXPECT_EQ(prompt.calls[0].path, Volume(base, 1));
  }
}

TEST_F(VolumeSetTest, AWrongVolumeWhileReadingLeadsToTheFileDialog) {
  std::string base = PathOf("pack.dat");
  Bytes data = Pattern(2500, 8);
  WriteSet(base, 1000, data);
  std::string right = PathOf("right.1");
  // The good copy has to be taken before volume 1 is overwritten below; it is the second answer in
  // the script.
  std::filesystem::copy_file(Volume(base, 1), right);
  Bytes wrong = ReadAll(Volume(base, 1));
  Put16(wrong, 6, 2);
  WriteAll(Volume(base, 1), wrong);

  ScriptedPrompt prompt;
  prompt.files = {PathOf("pack.dat"), right};  // first pick is volume 0: wrong again
  CSpannedMedia set;
  set.SetPrompt(&prompt);
  ASSERT_TRUE(set.SetBasePath(base.c_str(), 0).IsOk());
  ASSERT_TRUE(set.Open(false, true).IsOk());
  ASSERT_TRUE(set.Seek(1000).IsOk());
  char buf[50];
  ASSERT_TRUE(set.Read(buf, 50).IsOk());
  EXPECT_EQ(std::memcmp(buf, &data[1000], 50), 0);
  std::vector<std::string> kinds;
  for (const auto& c : prompt.calls) kinds.push_back(c.kind);
  // The file in place is refused for its number 2, the first pick for its number 0, and the second
  // pick is accepted. A refused pick leads to another question, not to a failure.
  EXPECT_EQ(kinds, (std::vector<std::string>{"refuse", "locate", "refuse", "locate"}));
  // The second refusal names the file the user picked.
  EXPECT_EQ(prompt.calls[2].path, PathOf("pack.dat"));
}

TEST_F(VolumeSetTest, ATruncatedVolumeHeaderIsAWrongVolume) {
  std::string base = PathOf("pack.dat");
  WriteSet(base, 1000, Pattern(2500));
  // The first two bytes are a correct signature in little-endian order, so it is the length, 5
  // bytes instead of 12, that gets the file refused.
  WriteAll(Volume(base, 1), Bytes{0xF1, 0x00, 1, 2, 3});
  ScriptedPrompt prompt;
  CSpannedMedia set;
  set.SetPrompt(&prompt);
  ASSERT_TRUE(set.SetBasePath(base.c_str(), 0).IsOk());
  ASSERT_TRUE(set.Open(false, true).IsOk());
  EXPECT_FALSE(set.Seek(1500).IsOk());
  ASSERT_GE(prompt.calls.size(), 1u);
  EXPECT_EQ(prompt.calls[0].why, "not-the-volume");
}

TEST_F(VolumeSetTest, StateRules) {
  CSpannedMedia set;
  char c = 0;
  EXPECT_FALSE(set.Seek(0).IsOk());
  EXPECT_FALSE(set.Read(&c, 1).IsOk());
  EXPECT_FALSE(set.Write(&c, 1).IsOk());
  std::string base = PathOf("s.arc");
  ASSERT_TRUE(set.SetBasePath(base.c_str(), 0).IsOk());
  ASSERT_TRUE(set.Open(true, false).IsOk());
  EXPECT_FALSE(set.Open(true, false).IsOk());
  // While the set is open, neither a second Open nor a new base path is accepted. Closing lifts
  // the first rule and keeps the path, as the reopen below shows.
  EXPECT_FALSE(set.SetBasePath("other", 0).IsOk());
  EXPECT_NE(set.GetSetId(), VOLUME_SET_ID_UNSET);
  set.CloseVolumeFile();
  EXPECT_FALSE(set.IsOpen());
  // Read-write open of an existing volume 0 keeps its identity.
  uint32_t id = U32(ReadAll(base), 2);
  ASSERT_TRUE(set.Open(false, false).IsOk());
  EXPECT_EQ(set.GetSetId(), id);
}

TEST_F(VolumeSetTest, ANewSetsIdFollowsItsContent) {
  const Bytes data = Pattern(2500, 3);
  Bytes changed = data;
  // The changed byte is the last one, held in volume 2, yet volume 0's id must differ too. The id
  // can therefore be settled only after all data is written.
  changed.back() ^= 1;
  WriteSet(PathOf("a.dat"), 1000, data);
  WriteSet(PathOf("b.dat"), 1000, data);  // another build of the same content
  WriteSet(PathOf("c.dat"), 1000, changed);
  WriteSet(PathOf("d.dat"), 0, data);     // the same bytes in one volume
  const uint32_t id = U32(ReadAll(PathOf("a.dat")), 2);
  for (uint16_t v = 0; v < 3; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(U32(ReadAll(Volume(PathOf("a.dat"), v)), 2), id);
    EXPECT_EQ(U32(ReadAll(Volume(PathOf("b.dat"), v)), 2), id);
  }
  bool ok = false;
  // Recomputing from the three finished files gives the stored id, so the id already stamped in
  // the headers does not affect the result.
  EXPECT_EQ(CSpannedMedia::ContentSetId(PathOf("a.dat"), 3, 1000, &ok), id);
  EXPECT_TRUE(ok);
  EXPECT_NE(U32(ReadAll(PathOf("c.dat")), 2), id);
  // The way the data is divided counts as well: the same 2500 bytes in a single volume get another
  // id.
  EXPECT_NE(U32(ReadAll(PathOf("d.dat")), 2), id);
  EXPECT_NE(id, VOLUME_SET_ID_UNSET);
}

TEST_F(VolumeSetTest, WritingIntoAnExistingSetKeepsItsIdAndItsVolumesTogether) {
  const std::string base = PathOf("pack.dat");
  WriteSet(base, 1000, Pattern(2500));
  const uint32_t id = U32(ReadAll(base), 2);
  {
    CSpannedMedia set;
    ASSERT_TRUE(set.SetBasePath(base.c_str(), 1000).IsOk());
    ASSERT_TRUE(set.Open(false, false).IsOk());
    ASSERT_TRUE(set.Seek(10).IsOk());
    ASSERT_TRUE(set.Write("xy", 2).IsOk());
    EXPECT_TRUE(set.CloseVolumeFile().IsOk());
  }
  // The content changed, but a new id in volume 0 alone would make volumes 1 and 2 look like
  // another set. The read at 2400 below confirms that volume 2 is still accepted.
  for (uint16_t v = 0; v < 3; ++v) EXPECT_EQ(U32(ReadAll(Volume(base, v)), 2), id) << v;
  ScriptedPrompt prompt;
  CSpannedMedia set;
  set.SetPrompt(&prompt);
  ASSERT_TRUE(set.SetBasePath(base.c_str(), 0).IsOk());
  ASSERT_TRUE(set.Open(false, true).IsOk());
  char buf[2];
  EXPECT_TRUE(set.Seek(2400).IsOk() && set.Read(buf, 2).IsOk());
  EXPECT_TRUE(prompt.calls.empty());
}

TEST_F(VolumeSetTest, FailedTransfersFailTheWholeOperation) {
  // A failed volume switch leaves the set unusable, so each case reopens it.
  std::string base = PathOf("pack.dat");
  CSpannedMedia set;
  ASSERT_TRUE(set.SetBasePath(base.c_str(), 1000).IsOk());
  ASSERT_TRUE(set.Open(true, false).IsOk());
  Bytes data = Pattern(2500);
  // The count starts at the injection: volume 0's header was written by Open, so write 1 is the
  // 1000 data bytes of volume 0.
  InjectFault(FaultOp::Write, 2, FaultKind::Short);  // volume 1's header
  EXPECT_FALSE(set.Write(data.data(), 2500).IsOk());
  char c = 0;
  EXPECT_FALSE(set.Write(&c, 1).IsOk());

  set.CloseVolumeFile();
  ASSERT_TRUE(set.Open(true, false).IsOk());
  InjectFault(FaultOp::Write, 1, FaultKind::Short);  // the first data chunk
  EXPECT_FALSE(set.Write(data.data(), 2500).IsOk());
  // Unlike a failed switch, a failed data transfer leaves the current volume open, so seeking back
  // and writing again works without a reopen.
  ASSERT_TRUE(set.Seek(0).IsOk());
  ASSERT_TRUE(set.Write(data.data(), 2500).IsOk());
  // The write ended in volume 2, so going to 1500 means a volume switch as well as a file seek.
  InjectFault(FaultOp::Seek, 1, FaultKind::Fail);
  EXPECT_FALSE(set.Seek(1500).IsOk());

  set.CloseVolumeFile();
  ASSERT_TRUE(set.Open(false, true).IsOk());
  ASSERT_TRUE(set.Seek(0).IsOk());
  InjectFault(FaultOp::Read, 2, FaultKind::Short);  // in volume 1
  Bytes back(2500);
  EXPECT_FALSE(set.Read(back.data(), 2500).IsOk());
  set.CloseVolumeFile();
  // The short read spoiled only that set object's state; a fresh open gets all 2500 bytes from the
  // same files.
  ASSERT_TRUE(set.Open(false, true).IsOk());
  ASSERT_TRUE(set.Seek(0).IsOk());
  ASSERT_TRUE(set.Read(back.data(), 2500).IsOk());
  EXPECT_EQ(back, data);
}

}  // namespace
}  // namespace media_test
