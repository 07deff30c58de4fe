// CArchiveMedia: opening packages, bare containers, plain archives and
// volume sets; header checks; position routing; the end position; plain
// CreateBasic; failures from the file layer.
#include <atomic>
#include <ostream>
#include <thread>

#include "archive/format/result_codes.h"
#include "archive/media/archive_media.h"
#include "tests/media/media_fixture.h"

namespace media_test {
namespace {

using tarn::platform::FaultKind;
using tarn::platform::FaultOp;
using tarn::platform::InjectFault;

// Builds the files the tests open. MakePackage goes through the container functions and MakePlain
// through PlainArchive, so the media under test is not what produced its own input. Archive
// positions count from the payload's start in both, whatever lies before it in the file. The
// helpers use EXPECT because they return a value, so a failed step is reported but the path is
// still returned.
class ArchiveMediaTest : public MediaTest {
 protected:
  // A package: an MZ stub, a container started at its end, and the payload.
  std::string MakePackage(const std::string& name, size_t stubSize, const Bytes& payload) {
    std::string path = PathOf(name);
    WriteAll(path, FakeStub(stubSize));
    EXPECT_EQ(RDAstartimage(path.c_str()), TARN_OK);
    RDA_FILE c;
    EXPECT_EQ(RDAopenfile(path.c_str(), 0, &c), 0);
    // The payload must be the container's first entry, hence the check that its handle is 0.
    int h = RDAcreat(&c);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(RDAwrite(&c, h, payload.data(), static_cast<uint32_t>(payload.size())),
              static_cast<int>(payload.size()));
    // The container is let go before the path is returned, so the test's media does not share the
    // file with this helper.
    RDAdetach(&c);
    return path;
  }
  std::string MakePlain(const std::string& name, const Bytes& archive) {
    std::string path = PathOf(name);
    WriteAll(path, PlainArchive(archive));
    return path;
  }

 public:
  // Header followed by body bytes.
  static Bytes Archive(const ARCHIVE_HEADER& h, const Bytes& body) {
    // The header takes 2080 bytes, so body byte n lies at archive position 2080 + n. Public and
    // static because the parameter list further down calls it outside any test.
    Bytes b = HeaderBytes(h);
    b.insert(b.end(), body.begin(), body.end());
    return b;
  }
};

TEST_F(ArchiveMediaTest, ANewMediaIsClosedAndReadOnly) {
  CArchiveMedia media;
  char buf[4];
  ARCHIVE_HEADER h;
  EXPECT_TRUE(media.IsReadOnly());
  EXPECT_FALSE(media.IsOpen());
  EXPECT_EQ(media.Close(), TARN_ERR_NOT_OPEN);
  EXPECT_EQ(media.RawRead(0, buf, 4), TARN_ERR_NOT_OPEN);
  EXPECT_EQ(media.RawWrite(0, buf, 4), TARN_ERR_NOT_OPEN);
  // A null pointer on a closed media reports the closed state. Once the media is open, the same
  // call gives TARN_ERR_NULL_POINTER, as the next test shows.
  EXPECT_EQ(media.ReadArchiveHeader(nullptr), TARN_ERR_NOT_OPEN);  // the open check comes first
  EXPECT_EQ(media.WriteArchiveHeader(&h), TARN_ERR_NOT_OPEN);
  EXPECT_EQ(media.GetEndPosition(), 0);
}

TEST_F(ArchiveMediaTest, OpensEveryKindOfStorage) {
  ARCHIVE_HEADER h = ValidHeader(AHF_RUN_APPLICATION | AHF_CLEAN_UP);
  Bytes archive = Archive(h, Pattern(3000));
  std::string package = MakePackage("setup.exe", 395000, archive);
  std::string plain = MakePlain("data.arc", archive);
  std::string bare = PathOf("bare.rda");
  {
    // A bare container: the package without its stub.
    Bytes all = ReadAll(package);
    // The container starts at 395264, not at 395000 where the stub's own bytes end. Cutting the
    // file there leaves a container whose base is 0, which the third case expects.
    WriteAll(bare, Bytes(all.begin() + 395264, all.end()));
  }
  struct Case {
    std::string path;
    bool inContainer;
    uint32_t base;
  } cases[] = {{package, true, 395264}, {plain, false, 0}, {bare, true, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    CArchiveMedia media;
    ASSERT_EQ(media.OpenArchiveFile(k.path.c_str(), 1), TARN_OK);
    EXPECT_TRUE(media.IsOpen());
    EXPECT_EQ(media.IsInContainer() != 0, k.inContainer);
    // Base 0 alone does not tell a plain archive from a bare container, so IsInContainer is
    // checked beside it.
    EXPECT_EQ(media.GetContainerBase(), k.base);
    ARCHIVE_HEADER got;
    ASSERT_EQ(media.ReadArchiveHeader(&got), TARN_OK);
    EXPECT_EQ(HeaderBytes(got), HeaderBytes(h));
    Bytes body(3000);
    ASSERT_EQ(media.RawRead(ARCHIVE_HEADER_SIZE, reinterpret_cast<char*>(body.data()), 3000), TARN_OK);
    EXPECT_EQ(body, Pattern(3000));
    // An open media refuses a second open, even of the same file, and keeps the first one usable.
    EXPECT_EQ(media.OpenArchiveFile(k.path.c_str(), 1), TARN_ERR_MEDIA_OPEN);
    EXPECT_TRUE(media.IsOpen());
    EXPECT_EQ(media.ReadArchiveHeader(nullptr), TARN_ERR_NULL_POINTER);
    EXPECT_EQ(media.Close(), TARN_OK);
    EXPECT_EQ(media.Close(), TARN_ERR_NOT_OPEN);
  }
}

TEST_F(ArchiveMediaTest, HeaderChecksGiveTheirCodesAndCloseTheMedia) {
  // Takes a valid header and applies one change, so every case differs from a sound archive in the
  // named field alone. The parameter is auto because each lambda passed in has a type of its own.
  auto with = [](auto change) {
    ARCHIVE_HEADER h = ValidHeader();
    change(h);
    return h;
  };
  struct Case {
    const char* what;
    ARCHIVE_HEADER header;
    int result;
  } cases[] = {
      {"valid", ValidHeader(), TARN_OK},
      {"unknown flag bits only", with([](ARCHIVE_HEADER& h) { h.dwFlags = 0x2020; }), TARN_OK},
      {"wrong signature", with([](ARCHIVE_HEADER& h) { h.dwSignature = 0x1A2B3C4E; }), TARN_ERR_OPEN},
      // 1.1 is the version of compact records; its catalogue is the archive's to check.
      {"version 1.1", with([](ARCHIVE_HEADER& h) { h.dwVersionMinor = 1; }), TARN_OK},
      // 1.2, solid groups: the archive decides whether its reader takes them.
      {"version 1.2", with([](ARCHIVE_HEADER& h) { h.dwVersionMinor = 2; }), TARN_OK},
      // 1.3, the same with a packed chain, which the archive reads.
      {"version 1.3", with([](ARCHIVE_HEADER& h) { h.dwVersionMinor = 3; }), TARN_OK},
      {"version 1.4", with([](ARCHIVE_HEADER& h) { h.dwVersionMinor = 4; }), TARN_ERR_HEADER_VERSION},
      {"version 2.0", with([](ARCHIVE_HEADER& h) { h.dwVersionMajor = 2; }), TARN_ERR_HEADER_VERSION},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The header checks must give the same code whether the archive stands alone or inside a
    // container.
    for (bool package : {false, true}) {
      // 540 zero bytes after the header match the empty sub-header that CreateBasic writes, which
      // makes an archive of 2620 bytes.
      Bytes archive = Archive(k.header, Bytes(540));
      std::string path = package ? MakePackage("p.exe", 3000, archive) : MakePlain("p.arc", archive);
      CArchiveMedia media;
      EXPECT_EQ(media.OpenArchiveFile(path.c_str(), 1), k.result);
      // A refused header must leave the media closed, so that the caller need not close it after a
      // failed open.
      EXPECT_EQ(media.IsOpen() != 0, k.result == TARN_OK);
    }
  }
}

// Plain archives whose header cannot be taken as it stands.
struct UnreadableHeaderCase {
  // Doubles as the test's name through the generator given to the instantiation, so it may hold
  // only characters that GoogleTest allows in names: no spaces or dots.
  const char* what;
  const char* file;
  Bytes archive;
};
// GoogleTest finds this by argument-dependent lookup and prints the case by its name instead of
// dumping the bytes of the structure.
void PrintTo(const UnreadableHeaderCase& c, std::ostream* os) { *os << c.what; }

class UnreadablePlainHeaderTest : public ArchiveMediaTest,
                                  public ::testing::WithParamInterface<UnreadableHeaderCase> {};

TEST_P(UnreadablePlainHeaderTest, IsAReadFailure) {
  std::string path = MakePlain(GetParam().file, GetParam().archive);
  CArchiveMedia media;
  EXPECT_EQ(media.OpenArchiveFile(path.c_str(), 1), TARN_ERR_READ);
  EXPECT_FALSE(media.IsOpen());
}

// 1000 of the header's 2080 bytes, so the file ends in the middle of it. In a container the same
// cut is no failure, as APayloadShorterThanTheHeaderReadsWithoutFailing shows.
Bytes ShortHeader() {
  Bytes partial = HeaderBytes(ValidHeader());
  partial.resize(1000);
  return partial;
}

INSTANTIATE_TEST_SUITE_P(
    Plain, UnreadablePlainHeaderTest,
    ::testing::Values(
        // A plain archive has no volume set.
        UnreadableHeaderCase{"APlainArchiveWithTheSpannedBitIsRefused", "p.arc",
                             ArchiveMediaTest::Archive(ValidHeader(AHF_SPANNED), Bytes(540))},
        UnreadableHeaderCase{"AShortHeaderIsAReadFailure", "short.arc", ShortHeader()}),
    [](const ::testing::TestParamInfo<UnreadableHeaderCase>& info) { return std::string(info.param.what); });

TEST_F(ArchiveMediaTest, StorageThatIsNoArchiveDoesNotOpen) {
  std::string junk = PathOf("junk.bin");
  WriteAll(junk, Pattern(5000));
  std::string noPayload = PathOf("nopayload.exe");
  WriteAll(noPayload, FakeStub(2000));
  // Here the container is started but gets no payload entry, so the stub is recognised and there
  // is still nothing to open.
  ASSERT_EQ(RDAstartimage(noPayload.c_str()), TARN_OK);
  for (const std::string& path : {junk, noPayload, PathOf("missing.arc")}) {
    SCOPED_TRACE(path);
    // Both modes are tried because opening for writing must neither create a missing file nor
    // change one that is no archive; the checks after the loop look at exactly that.
    for (int readOnly : {1, 0}) {
      CArchiveMedia media;
      EXPECT_EQ(media.OpenArchiveFile(path.c_str(), readOnly), TARN_ERR_OPEN);
      EXPECT_FALSE(media.IsOpen());
    }
  }
  // Opening for writing did not create the missing file.
  EXPECT_FALSE(std::filesystem::exists(PathOf("missing.arc")));
  EXPECT_EQ(ReadAll(junk), Pattern(5000));
}

TEST_F(ArchiveMediaTest, APayloadShorterThanTheHeaderReadsWithoutFailing) {
  // Reads past the end of a payload entry succeed and leave the rest alone.
  Bytes hundred = HeaderBytes(ValidHeader());
  hundred.resize(100);
  std::string path = MakePackage("p.exe", 2000, hundred);
  CArchiveMedia media;
  ASSERT_EQ(media.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  // The fill value makes untouched bytes visible: the first 100 must come from the payload and
  // byte 100 must still be 0xAA. The read reports success, so a caller cannot learn from the
  // result that the data was short.
  Bytes buf(ARCHIVE_HEADER_SIZE, 0xAA);
  EXPECT_EQ(media.RawRead(0, reinterpret_cast<char*>(buf.data()), ARCHIVE_HEADER_SIZE), TARN_OK);
  EXPECT_TRUE(std::equal(hundred.begin(), hundred.end(), buf.begin()));
  EXPECT_EQ(buf[100], 0xAA);
}

TEST_F(ArchiveMediaTest, APackagePayloadWithAWrongSignatureDoesNotOpen) {
  ARCHIVE_HEADER h = ValidHeader();
  h.dwSignature = 0;
  std::string path = MakePackage("p.exe", 2000, Archive(h, Bytes(10)));
  CArchiveMedia media;
  EXPECT_EQ(media.OpenArchiveFile(path.c_str(), 0), TARN_ERR_OPEN);
  EXPECT_FALSE(media.IsOpen());
  // The container was released: a second media can open the file.
  CArchiveMedia other;
  EXPECT_EQ(other.OpenArchiveFile(path.c_str(), 0), TARN_ERR_OPEN);
}

TEST_F(ArchiveMediaTest, ASpannedPackageRoutesTheBodyToItsVolumes) {
  ARCHIVE_HEADER h = ValidHeader(AHF_SPANNED | AHF_SELF_EXTRACTOR);
  // The package holds just the header. Positions 0 to 2079 are read from it, and position 2080 is
  // byte 0 of the volume set named here, which lies beside the package.
  std::strcpy(h.szVolumeSetName, "setup.0");
  h.dwVolumeSize = 1000;
  Bytes header = HeaderBytes(h);
  header[2079] = 0x5C;  // last byte of the message field, to see where 2079 comes from
  std::string path = MakePackage("setup.exe", 3000, header);
  // With 1000 data bytes per volume, the body fills volume 0 and puts its last 500 bytes in volume
  // 1.
  Bytes body = Pattern(1500, 11);
  {
    // The set lives in its own block so that it is destroyed, and its files released, before the
    // media opens them.
    CSpannedMedia set;
    ASSERT_TRUE(set.SetBasePath(PathOf("setup.0").c_str(), 1000).IsOk());
    ASSERT_TRUE(set.Open(true, false).IsOk());
    ASSERT_TRUE(set.Seek(0).IsOk());
    ASSERT_TRUE(set.Write(body.data(), 1500).IsOk());
  }
  CArchiveMedia media;
  ASSERT_EQ(media.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  EXPECT_TRUE(media.IsSpanned());
  char c = 0;
  ASSERT_EQ(media.RawRead(2079, &c, 1), TARN_OK);
  EXPECT_EQ(static_cast<uint8_t>(c), 0x5C);
  ASSERT_EQ(media.RawRead(2080, &c, 1), TARN_OK);
  EXPECT_EQ(static_cast<uint8_t>(c), body[0]);
  char two[2];
  ASSERT_EQ(media.RawRead(2079, two, 2), TARN_OK);  // split across both files
  EXPECT_EQ(static_cast<uint8_t>(two[0]), 0x5C);
  EXPECT_EQ(static_cast<uint8_t>(two[1]), body[0]);
  Bytes back(1500);
  // Crosses from volume 0 to volume 1 after 1000 bytes, so one read has to be split between two
  // volumes.
  ASSERT_EQ(media.RawRead(2080, reinterpret_cast<char*>(back.data()), 1500), TARN_OK);
  EXPECT_EQ(back, body);
  // Bytes 1400 to 1599 are asked of a body of 1500. Volumes report the missing end as a read
  // failure, unlike a payload entry in a container.
  EXPECT_EQ(media.RawRead(2080 + 1400, reinterpret_cast<char*>(back.data()), 200), TARN_ERR_READ);
}

// No process-wide prompt: only the media that was given one asks it, and a
// media given none declines.
TEST_F(ArchiveMediaTest, VolumeQuestionsGoToThePromptTheCallerPassed) {
  ARCHIVE_HEADER h = ValidHeader(AHF_SPANNED | AHF_SELF_EXTRACTOR);
  std::strcpy(h.szVolumeSetName, "setup.0");
  h.dwVolumeSize = 1000;
  std::string path = MakePackage("setup.exe", 3000, HeaderBytes(h));
  Bytes body = Pattern(1500, 5);
  {
    CSpannedMedia set;
    ASSERT_TRUE(set.SetBasePath(PathOf("setup.0").c_str(), 1000).IsOk());
    ASSERT_TRUE(set.Open(true, false).IsOk());
    ASSERT_TRUE(set.Seek(0).IsOk());
    ASSERT_TRUE(set.Write(body.data(), 1500).IsOk());
  }
  const std::string moved = PathOf("moved.bin");
  // Volume 1 is renamed while volume 0 stays. Both media can therefore still open the package, and
  // the question arises only when a read reaches volume 1.
  std::filesystem::rename(PathOf("setup.1"), moved);

  ScriptedPrompt asked;
  // The scripted answer: when asked for a volume, the prompt gives the renamed file.
  asked.files = {moved};
  CArchiveMedia withPrompt, without;
  withPrompt.SetPrompt(&asked);
  ASSERT_EQ(withPrompt.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  ASSERT_EQ(without.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  char c = 0;
  // Body position 1200 lies in volume 1, which holds 1000 to 1499. This media was given no prompt,
  // so the missing volume is a plain read failure.
  EXPECT_EQ(without.RawRead(2080 + 1200, &c, 1), TARN_ERR_READ);  // declined
  ASSERT_EQ(withPrompt.RawRead(2080 + 1200, &c, 1), TARN_OK);
  EXPECT_EQ(static_cast<uint8_t>(c), body[1200]);
  // Exactly one call: the read of the media without a prompt, which came first, did not reach this
  // one. The question names the volume under its expected name, not the renamed file.
  ASSERT_EQ(asked.calls.size(), 1u);
  EXPECT_EQ(asked.calls[0].kind, "locate");
  EXPECT_EQ(std::filesystem::path(asked.calls[0].path).filename(), "setup.1") << asked.calls[0].path;
}

TEST_F(ArchiveMediaTest, ASpannedPackageWhoseVolumesAreMissingOrMisnamedIsAReadFailure) {
  // The first name is well formed but its file is missing. The next two point outside the
  // package's own folder and the last is empty; these are refused before any file is looked for.
  for (const char* name : {"gone.0", "../setup.0", "sub/setup.0", ""}) {
    SCOPED_TRACE(name);
    ARCHIVE_HEADER h = ValidHeader(AHF_SPANNED);
    std::strcpy(h.szVolumeSetName, name);
    std::string path = MakePackage("setup.exe", 3000, HeaderBytes(h));
    CArchiveMedia media;
    EXPECT_EQ(media.OpenArchiveFile(path.c_str(), 1), TARN_ERR_READ);
    EXPECT_FALSE(media.IsOpen());
    // The words name the package; the facts, the volume looked for (a name
    // that leads elsewhere is not looked for at all).
    const tarn::Status& failure = media.LastStatus();
    EXPECT_EQ(failure.Code(), TARN_ERR_READ);
    EXPECT_EQ(media.GetErrorText(), path + ": cannot open its volume set " + name);
    // The volume number, the path and the system error are filled in when a file was really tried.
    // For the refused names the volume is -1, the path empty and the system error 0.
    const bool lookedFor = std::string(name) == "gone.0";
    EXPECT_EQ(failure.Volume(), lookedFor ? 0 : -1);
    EXPECT_EQ(failure.Path(), lookedFor ? "gone.0" : "");
    EXPECT_EQ(failure.SystemError() != 0, lookedFor);
  }
}

// The set reads with the size volume 0 records; a record its length
// contradicts would shift every later position, so it is damage with what
// was found. A header-only difference reads as the format's readers read it.
TEST_F(ArchiveMediaTest, AVolumeZeroWhoseLengthContradictsItsRecordedSizeIsDamage) {
  struct Case {
    // headerSize goes into the package's archive header, volumeRecord into volume 0's own header.
    // Volume 0 always holds 1000 data bytes, so the last three cases contradict its length, while
    // the second differs in the archive header alone and opens.
    uint32_t headerSize, volumeRecord;
    int result;
    const char* found;
  } cases[] = {
      {1000, 1000, TARN_OK, ""},
      {800, 1000, TARN_OK, ""},
      {1000, 800, TARN_ERR_DAMAGED_INDEX, "holds more than the 800 data bytes its volume header records"},
      {1000, 1200, TARN_ERR_DAMAGED_INDEX, "records 1200 data bytes per volume but holds 1000"},
      {1000, 0, TARN_ERR_DAMAGED_INDEX, "records 0 data bytes per volume but holds 1000"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.volumeRecord);
    ARCHIVE_HEADER h = ValidHeader(AHF_SPANNED | AHF_SELF_EXTRACTOR);
    std::strcpy(h.szVolumeSetName, "setup.0");
    h.dwVolumeSize = k.headerSize;
    std::string path = MakePackage("setup.exe", 3000, HeaderBytes(h));
    {
      CSpannedMedia set;
      ASSERT_TRUE(set.SetBasePath(PathOf("setup.0").c_str(), 1000).IsOk());
      ASSERT_TRUE(set.Open(true, false).IsOk());
      Bytes body = Pattern(1500, 3);
      ASSERT_TRUE(set.Seek(0).IsOk());
      ASSERT_TRUE(set.Write(body.data(), 1500).IsOk());
    }
    Bytes volume0 = ReadAll(PathOf("setup.0"));
    // The volume header's size field is the 4 bytes at offset 8, the last of its 12 bytes; the
    // data follows it. Patching the file afterwards changes the record but not the length.
    std::memcpy(&volume0[8], &k.volumeRecord, 4);
    WriteAll(PathOf("setup.0"), volume0);
    CArchiveMedia media;
    EXPECT_EQ(media.OpenArchiveFile(path.c_str(), 1), k.result);
    EXPECT_EQ(media.IsOpen(), k.result == TARN_OK);
    // For the cases that open, the expected text is empty and find returns 0, so the check passes
    // there without saying anything about the damage text.
    EXPECT_NE(media.GetDamage().find(k.found), std::string::npos) << media.GetDamage();
    if (k.result == TARN_OK) {
      char c = 0;
      // With 1000 bytes per volume this is byte 499 of volume 1. Had the 800 of the second case's
      // archive header been used, the position would have been worked out as another byte.
      ASSERT_EQ(media.RawRead(2080 + 1499, &c, 1), TARN_OK);  // in volume 1
      EXPECT_EQ(static_cast<uint8_t>(c), Pattern(1500, 3)[1499]);
    }
  }
}

TEST_F(ArchiveMediaTest, CreateBasicWritesAPlainArchive) {
  std::string path = PathOf("data.arc");
  ARCHIVE_HEADER h = ValidHeader(AHF_RUN_APPLICATION);
  // The signature, version and set name are given wrong values on purpose. CreateBasic must
  // replace them, both in the file and in the caller's structure.
  h.dwSignature = 0;
  h.dwVersionMajor = 7;
  std::strcpy(h.szVolumeSetName, "stale");
  CArchiveMedia media;
  ASSERT_EQ(media.CreateBasic(path.c_str(), &h), TARN_OK);
  EXPECT_TRUE(media.IsOpen());
  EXPECT_FALSE(media.IsReadOnly());
  // 2080 bytes of header and the 540-byte sub-header. The volume header is not counted, since
  // positions are those of the archive.
  EXPECT_EQ(media.GetEndPosition(), 2620);
  EXPECT_EQ(h.dwSignature, ARCHIVE_SIGNATURE);
  EXPECT_EQ(h.dwVersionMajor, 1u);
  // The set name is the file's name without folder and extension.
  EXPECT_STREQ(h.szVolumeSetName, "data");
  EXPECT_EQ(media.CreateBasic(path.c_str(), &h), TARN_ERR_MEDIA_OPEN);
  EXPECT_EQ(media.Close(), TARN_OK);

  Bytes file = ReadAll(path);
  // On disk the 12-byte volume header comes before the archive, which is why the comparisons below
  // start at 12.
  ASSERT_EQ(file.size(), 12u + 2620u);
  EXPECT_EQ(U16(file, 0), VOLUME_SIGNATURE);
  EXPECT_TRUE(std::equal(file.begin() + 12, file.begin() + 12 + 2080, HeaderBytes(h).begin()));
  EXPECT_TRUE(std::all_of(file.begin() + 12 + 2080, file.end(), [](uint8_t b) { return b == 0; }));

  CArchiveMedia again;
  ASSERT_EQ(again.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  char c = 1;
  // Reopened read-only, the media refuses the write before it reaches the file; the comparison
  // with the earlier bytes confirms it.
  EXPECT_EQ(again.RawWrite(0, &c, 1), TARN_ERR_READ_ONLY);
  EXPECT_EQ(ReadAll(path), file);
}

TEST_F(ArchiveMediaTest, APlainMultiVolumeArchiveOpensFromItsVolumeHeaders) {
  std::string path = PathOf("multi.arc");
  ARCHIVE_HEADER h = ValidHeader();
  h.dwVolumeSize = 1000;
  Bytes body = Pattern(5000, 3);
  {
    CArchiveMedia media;
    ASSERT_EQ(media.CreateBasic(path.c_str(), &h), TARN_OK);
    ASSERT_EQ(media.RawWrite(2620, reinterpret_cast<const char*>(body.data()), 5000), TARN_OK);
  }
  // The archive has 2620 + 5000 = 7620 bytes. At 1000 per volume that makes volumes 0 to 7: the
  // first keeps the given name and the others take their number as extension.
  EXPECT_TRUE(std::filesystem::exists(PathOf("multi.7")));
  CArchiveMedia media;
  ASSERT_EQ(media.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  // The volume size is not passed in when opening; it has to be recovered from the files before
  // any position past the first volume can be found.
  EXPECT_EQ(media.GetVolumes().GetVolumeSize(), 1000u);
  Bytes back(5000);
  ASSERT_EQ(media.RawRead(2620, reinterpret_cast<char*>(back.data()), 5000), TARN_OK);
  EXPECT_EQ(back, body);
}

TEST_F(ArchiveMediaTest, TheEndPositionIsTheLargestWriteEnd) {
  CArchiveMedia media;
  ARCHIVE_HEADER h = ValidHeader();
  ASSERT_EQ(media.CreateBasic(PathOf("e.arc").c_str(), &h), TARN_OK);
  char data[2080] = {};
  ASSERT_EQ(media.RawWrite(0, data, 2080), TARN_OK);
  // Writing beyond the current end, 2620, is allowed and moves the end to 5000 + 10 = 5010. The
  // later write at 100 ends before that and must not pull it back.
  ASSERT_EQ(media.RawWrite(5000, data, 10), TARN_OK);
  EXPECT_EQ(media.GetEndPosition(), 5010);
  ASSERT_EQ(media.RawWrite(100, data, 10), TARN_OK);
  EXPECT_EQ(media.GetEndPosition(), 5010);
  // The fault hits the first write from here on, so the count starts after the writes already
  // made.
  InjectFault(FaultOp::Write, 1, FaultKind::Fail);
  EXPECT_EQ(media.RawWrite(9000, data, 10), TARN_ERR_WRITE);
  EXPECT_EQ(media.GetEndPosition(), 5010);  // only successful writes count
  media.Close();
  EXPECT_EQ(media.GetEndPosition(), 5010);  // closing keeps it
}

TEST_F(ArchiveMediaTest, PackageWritesGrowThePayloadAndCloseRecordsIt) {
  Bytes archive = Archive(ValidHeader(), Bytes(540));
  std::string path = MakePackage("p.exe", 3000, archive);
  Bytes more = Pattern(9000, 2);
  {
    CArchiveMedia media;
    ASSERT_EQ(media.OpenArchiveFile(path.c_str(), 0), TARN_OK);
    // Starts exactly at the payload's old end, 2080 + 540. The new size reaches the file's
    // directory on Close, and without it the reopened package could not give these bytes back.
    ASSERT_EQ(media.RawWrite(2620, reinterpret_cast<const char*>(more.data()), 9000), TARN_OK);
    EXPECT_EQ(media.Close(), TARN_OK);
  }
  CArchiveMedia media;
  ASSERT_EQ(media.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  Bytes back(9000);
  ASSERT_EQ(media.RawRead(2620, reinterpret_cast<char*>(back.data()), 9000), TARN_OK);
  EXPECT_EQ(back, more);
  // Positions the container cannot address are refused, not wrapped.
  char c;
  // 0x80000000 is one more than the largest signed 32-bit number, 2147483647. Both positions fail
  // as reads and the media needs no valid buffer beyond one byte.
  EXPECT_EQ(media.RawRead(0x80000000LL, &c, 1), TARN_ERR_READ);
  EXPECT_EQ(media.RawRead(-1, &c, 1), TARN_ERR_READ);
}

TEST_F(ArchiveMediaTest, FileLayerFailuresGiveTheirCodes) {
  // Bodies larger than the container's read cache, so reads reach the file.
  std::string plain = MakePlain("p.arc", Archive(ValidHeader(), Bytes(20000)));
  std::string package = MakePackage("p.exe", 3000, Archive(ValidHeader(), Bytes(20000)));
  for (const std::string& path : {plain, package}) {
    SCOPED_TRACE(path);
    CArchiveMedia media;
    ASSERT_EQ(media.OpenArchiveFile(path.c_str(), 0), TARN_OK);
    char buf[5000] = {};
    // Faults are armed one at a time, right before the call they are meant for, because the count
    // runs over all file operations of that kind.
    InjectFault(FaultOp::Seek, 1, FaultKind::Fail);
    EXPECT_EQ(media.RawRead(10000, buf, 5000), TARN_ERR_READ);
    InjectFault(FaultOp::Read, 1, FaultKind::Short);
    // A short read, one that gives fewer bytes than asked, must be an error and not a partial
    // success.
    EXPECT_EQ(media.RawRead(10000, buf, 5000), TARN_ERR_READ);
    InjectFault(FaultOp::Seek, 1, FaultKind::Fail);
    EXPECT_EQ(media.RawWrite(10, buf, 100), TARN_ERR_WRITE);
    InjectFault(FaultOp::Write, 1, FaultKind::Short);
    // 22080 is the archive's end, 2080 + 20000, so this write would have made it grow.
    EXPECT_EQ(media.RawWrite(22080, buf, 100), TARN_ERR_WRITE);
    EXPECT_TRUE(media.IsOpen());  // transfers never close the media
    // Shows that none of the failures above left the media in a state that spoils the next
    // transfer.
    EXPECT_EQ(media.RawRead(10, buf, 100), TARN_OK);
  }
  // Failing while reading the header during open: 7, media closed.
  CArchiveMedia media;
  InjectFault(FaultOp::Read, 3, FaultKind::Short);  // container probe, volume header, then this
  EXPECT_EQ(media.OpenArchiveFile(plain.c_str(), 1), TARN_ERR_READ);
  EXPECT_FALSE(media.IsOpen());
}

TEST_F(ArchiveMediaTest, CreateBasicFailuresCloseTheMedia) {
  std::string path = PathOf("c.arc");
  ARCHIVE_HEADER h = ValidHeader();
  CArchiveMedia media;
  // CreateBasic writes the volume header first, the archive header second and the sub-header
  // third. The fault's number picks the step that fails.
  InjectFault(FaultOp::Write, 2, FaultKind::Short);  // the header, after the volume header
  EXPECT_EQ(media.CreateBasic(path.c_str(), &h), TARN_ERR_WRITE);
  EXPECT_FALSE(media.IsOpen());
  InjectFault(FaultOp::Write, 3, FaultKind::Fail);  // the sub-header
  // The same media is used again after a failed create, which works only because the failure
  // closed it.
  EXPECT_EQ(media.CreateBasic(path.c_str(), &h), TARN_ERR_WRITE);
  EXPECT_FALSE(media.IsOpen());
  // A file that cannot be made at all has its own code, different from that of a write failing in
  // a file already created.
  EXPECT_EQ(media.CreateBasic(PathOf("no/such/dir/x.arc").c_str(), &h), TARN_ERR_SETUP);
  EXPECT_EQ(media.CreateBasic(path.c_str(), nullptr), TARN_ERR_NULL_POINTER);
  // A package needs a stub among the application's resources; none is registered here.
  ARCHIVE_HEADER package = ValidHeader(AHF_SELF_EXTRACTOR);
  EXPECT_NE(media.CreateBasic(PathOf("p.exe").c_str(), &package), TARN_OK);
  EXPECT_FALSE(media.IsOpen());
}

TEST_F(ArchiveMediaTest, CloseReportsASizeThatCouldNotBeRecorded) {
  std::string path = MakePackage("p.exe", 3000, Archive(ValidHeader(), Bytes(540)));
  CArchiveMedia media;
  ASSERT_EQ(media.OpenArchiveFile(path.c_str(), 0), TARN_OK);
  char data[100] = {};
  // The payload grows by 100 bytes, so Close has a new size to record. The fault is armed after
  // this write and therefore meets the one Close makes.
  ASSERT_EQ(media.RawWrite(2620, data, 100), TARN_OK);
  InjectFault(FaultOp::Write, 1, FaultKind::Short);  // the directory block
  EXPECT_EQ(media.Close(), TARN_ERR_WRITE);
  // Close lets the file go even when it reports an error. The caller must look at its result,
  // since there is no open media left to try again with.
  EXPECT_FALSE(media.IsOpen());
}

TEST_F(ArchiveMediaTest, VersionInformationIsCopiedWhenGiven) {
  CArchiveMedia media;
  EXE_VERSION_INFO info;
  // Zeroing first leaves all unused pairs and the count empty, so that just the fields set below
  // carry values.
  std::memset(&info, 0, sizeof(info));
  std::strcpy(info.aPairs[0].szName, "FileVersion");
  std::strcpy(info.aPairs[0].szValue, "1.2.3.4");
  info.dwCount = 1;
  EXPECT_EQ(media.SetExeVersionInformation(&info), TARN_OK);
  EXPECT_STREQ(media.GetExeVersionInformation().aPairs[0].szValue, "1.2.3.4");
  // Null is accepted and changes nothing: the information given before, with its count of 1, stays
  // in place.
  EXPECT_EQ(media.SetExeVersionInformation(nullptr), TARN_OK);
  EXPECT_EQ(media.GetExeVersionInformation().dwCount, 1u);
}

// Packages opened on several threads at once (extraction with jobs): each
// media must read its own bytes, through the cache and directly, while the
// others open, read and close theirs.
TEST_F(ArchiveMediaTest, ConcurrentReadersOfAPackageReadExactBytes) {
  ARCHIVE_HEADER h = ValidHeader();
  // 300000 bytes of pattern make the payload far larger than a single read, so the threads mostly
  // read different places.
  Bytes archive = Archive(h, Pattern(300000, 5));
  std::string path = MakePackage("p.exe", 5000, archive);
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  // Failures are counted in an atomic and judged once at the end, instead of using assertions
  // inside the threads.
  std::atomic<int> failures{0};
  // Captures by reference, which is sound because all threads are joined before the path, the
  // archive and the counter go out of scope.
  auto reader = [&](int seed) {
    // Every thread gets its own sequence from its seed. The positions are the same in each run,
    // although the way the threads interleave is not.
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 17;
    for (int round = 0; round < kRounds; ++round) {
      CArchiveMedia media;
      if (media.OpenArchiveFile(path.c_str(), 1) != TARN_OK) {
        ++failures;
        continue;
      }
      // Large enough for the longest read, 4096 + 3999 = 8095 bytes.
      std::vector<char> buf(9000);
      for (int i = 0; i < 60; ++i) {
        x = x * 1103515245u + 12345u;
        // Mostly small reads (the cache), some large (direct).
        uint32_t length = (x >> 8) % 10 == 0 ? 4096 + (x >> 12) % 4000 : 1 + (x >> 12) % 600;
        // The remainder keeps position + length below the archive's size. That matters because a
        // read past a payload's end succeeds without filling the buffer, and the comparison would
        // then fail for no fault of the media.
        int64_t position = static_cast<int64_t>((x >> 4) % (archive.size() - length));
        if (media.RawRead(position, buf.data(), length) != TARN_OK ||
            std::memcmp(buf.data(), archive.data() + position, length) != 0)
          ++failures;
      }
      media.Close();
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(reader, t + 1);
  // All threads must have ended before the counter is judged and the captured objects are
  // destroyed.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace media_test

namespace media_test {
namespace {

// Every failure of the media says what failed and names the file, beside
// its code: one case per kind of failure a user meets.
TEST_F(ArchiveMediaTest, FailuresSayWhatFailedAndNameTheFile) {
  std::string junk = PathOf("junk.bin");
  WriteAll(junk, Pattern(5000));
  // The major version is raised to 2, and the expected text shows that the message quotes the
  // version found in the file.
  ARCHIVE_HEADER newer = ValidHeader();
  newer.dwVersionMajor = 2;
  Bytes partial = HeaderBytes(ValidHeader());
  partial.resize(1000);
  struct Case {
    const char* what;
    std::string path;
    int result;
    const char* text;
  } cases[] = {
      {"missing", PathOf("missing.arc"), TARN_ERR_OPEN, "cannot be opened"},
      {"no archive", junk, TARN_ERR_OPEN, "cannot be opened"},
      {"newer format", MakePlain("v2.arc", Archive(newer, Bytes(540))), TARN_ERR_HEADER_VERSION,
       "archive format version 2.0 is not supported"},
      {"wrong signature", MakePackage("sig.exe", 3000, Bytes(3000, 7)), TARN_ERR_OPEN, "no archive signature"},
      {"cut short", MakePlain("short.arc", partial), TARN_ERR_READ, "cannot read the archive header"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CArchiveMedia media;
    EXPECT_EQ(media.OpenArchiveFile(k.path.c_str(), 1), k.result);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with the file's path. The reason itself is looked for anywhere after it.
    EXPECT_EQ(media.GetErrorText().rfind(k.path + ": ", 0), 0u) << media.GetErrorText();
    EXPECT_NE(media.GetErrorText().find(k.text), std::string::npos) << media.GetErrorText();
  }
}

TEST_F(ArchiveMediaTest, AFailedTransferNamesItsPositionAndAFailedCreateLeavesNoFile) {
  std::string path = MakePlain("p.arc", Archive(ValidHeader(), Bytes(540)));
  CArchiveMedia media;
  ASSERT_EQ(media.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  char buffer[16];
  // The plain archive has 2620 bytes, so position 100000 lies far past its end. The message must
  // carry both the length asked for and the position.
  EXPECT_EQ(media.RawRead(100000, buffer, sizeof(buffer)), TARN_ERR_READ);
  EXPECT_EQ(media.GetErrorText(), path + ": cannot read 16 bytes at archive position 100000");
  EXPECT_EQ(media.RawWrite(0, buffer, sizeof(buffer)), TARN_ERR_READ_ONLY);
  EXPECT_NE(media.GetErrorText().find(path), std::string::npos);
  // The media is used for CreateBasic next, which refuses to run while a file is open.
  media.Close();

  // The header written, the empty sub-header after it failing: the new
  // file goes, since its header already says "archive".
  std::string created = PathOf("new.arc");
  ARCHIVE_HEADER header = ValidHeader();
  // The third write is the sub-header, as in CreateBasicFailuresCloseTheMedia, so a file with a
  // valid header already exists when the failure comes.
  InjectFault(FaultOp::Write, 3, FaultKind::Fail);
  EXPECT_EQ(media.CreateBasic(created.c_str(), &header), TARN_ERR_WRITE);
  // Clears the fault settings before the file is examined, so that nothing armed here can reach
  // the next part.
  tarn::platform::ClearFaults();
  EXPECT_FALSE(std::filesystem::exists(created));
  EXPECT_EQ(media.GetErrorText().rfind(created + ": cannot write 540 bytes at archive position 2080", 0), 0u)
      << media.GetErrorText();

  // A set of 1000-byte volumes: the header alone fills volumes 0 to 2.
  header = ValidHeader();
  // The 2080 header bytes split into 1000, 1000 and 80. Counting one volume header and one piece
  // of data for each of the three volumes gives six writes, so the seventh belongs to the
  // sub-header.
  header.dwVolumeSize = 1000;
  InjectFault(FaultOp::Write, 7, FaultKind::Fail);
  EXPECT_EQ(media.CreateBasic(created.c_str(), &header), TARN_ERR_WRITE);
  tarn::platform::ClearFaults();
  // A failed create must remove the whole set, not just the file whose name was given.
  for (const char* name : {"new.arc", "new.1", "new.2"}) EXPECT_FALSE(std::filesystem::exists(PathOf(name))) << name;

  EXPECT_EQ(media.CreateBasic(PathOf("no/such/folder/a.arc").c_str(), &header), TARN_ERR_SETUP);
  EXPECT_NE(media.GetErrorText().find("a.arc: cannot create the archive file"), std::string::npos)
      << media.GetErrorText();
  // The volume set's facts come along: the volume that could not be made.
  EXPECT_EQ(media.LastStatus().Volume(), 0);
}

}  // namespace
}  // namespace media_test
