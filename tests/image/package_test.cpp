// The package path of CreateBasic: stub from the application's resources,
// version strings replaced, container and payload entry appended.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "archive/format/result_codes.h"
#include "archive/media/archive_media.h"
#include "archive/structure/tarn_archive.h"
#include "image/pe/pe_image.h"
#include "image/pe/pe_resources.h"
#include "image/version_resource.h"
#include "platform/resources.h"
#include "tests/image/pe_fixture.h"

namespace fs = std::filesystem;
using tarn::image::CVersionResource;
using namespace tarn::test;

namespace {

constexpr unsigned kTestStubId = 3100;  // keeps clear of any real stub the test exe may carry

// Opens protected members for the checks.
class TestMedia : public CArchiveMedia {
 public:
  using CArchiveMedia::ExtractStubResource;
};

void SetPair(EXE_VERSION_INFO& info, uint32_t i, const char* name, const char* value) {
  std::strncpy(info.aPairs[i].szName, name, sizeof(info.aPairs[i].szName) - 1);
  std::strncpy(info.aPairs[i].szValue, value, sizeof(info.aPairs[i].szValue) - 1);
  if (info.dwCount < i + 1) info.dwCount = i + 1;
}

EXE_VERSION_INFO DemoVersion() {
  EXE_VERSION_INFO info{};
  SetPair(info, 0, "CompanyName", "Korvane Demo");
  SetPair(info, 1, "", "skipped");
  SetPair(info, 2, "FileVersion", "4.3.2.1");
  SetPair(info, 3, "ProductName", "Tarn Package");
  return info;
}

FixtureOptions StubWithVersion() {
  FixtureOptions o;
  o.resources = {{16, 1, u"", 1033, BuildFixtureVersion(u"LegalCopyright", u"stub's own", 1, 0, 0, 0)},
                 {3, 1, u"", 1033, std::vector<uint8_t>(744, 0x11)}};
  return o;
}

// The registered stub must outlive the lookups: keep it in the fixture.
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(TempPath("pkg")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { tarn::platform::RegisterEmbeddedResource(10, kTestStubId, nullptr, 0); }
  void UseStub(std::vector<uint8_t> bytes) {
    stub_ = std::move(bytes);
    tarn::platform::RegisterEmbeddedResource(10, kTestStubId, stub_.data(), stub_.size());
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  int Create(const std::string& path, uint32_t flags, const EXE_VERSION_INFO& info, ARCHIVE_HEADER* out = nullptr,
             uint32_t volumeSize = 0) {
    TestMedia media;
    EXE_VERSION_INFO copy = info;
    media.SetExeVersionInformation(&copy);
    ARCHIVE_HEADER header{};
    header.dwFlags = flags;
    header.dwVolumeSize = volumeSize;
    int result = media.CreateBasic(path.c_str(), &header, kTestStubId);
    if (result == TARN_OK) {
      EXPECT_EQ(media.GetEndPosition(), 2620);
      media.Close();
    }
    if (out) *out = header;
    return result;
  }

  fs::path dir_;
  std::vector<uint8_t> stub_;
};

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

}  // namespace

TEST_F(PackageTest, LayoutOfA395000ByteStub) {
  // The stub's size after its version is replaced must be 395,000: measure
  // the rewritten image once, then pad the stub with bytes after its image.
  FixtureOptions o = StubWithVersion();
  std::string probe = Path("probe.exe");
  ASSERT_TRUE(WriteFile(probe, BuildFixturePe(o)));
  CVersionResource model;
  ASSERT_TRUE(model.LoadFromModule(probe.c_str()).IsOk());
  model.ClearStrings();
  EXE_VERSION_INFO info = DemoVersion();
  for (uint32_t i = 0; i < info.dwCount; ++i) {
    if (!info.aPairs[i].szName[0]) continue;
    std::string n = info.aPairs[i].szName, v = info.aPairs[i].szValue;
    model.SetString(std::u16string(n.begin(), n.end()).c_str(), std::u16string(v.begin(), v.end()).c_str());
  }
  ASSERT_TRUE(model.WriteToImage(probe.c_str()).IsOk());
  size_t rewritten = fs::file_size(probe);
  ASSERT_LT(rewritten, 395000u);
  o.overlay.assign(395000 - rewritten, 0xEE);
  UseStub(BuildFixturePe(o));

  std::string path = Path("demo.exe");
  ARCHIVE_HEADER header{};
  ASSERT_EQ(Create(path, AHF_SELF_EXTRACTOR | AHF_RUN_APPLICATION, info, &header), TARN_OK);
  EXPECT_EQ(header.dwSignature, ARCHIVE_SIGNATURE);
  EXPECT_EQ(header.dwVersionMajor, 1u);

  std::vector<uint8_t> pkg = ReadFile(path);
  ASSERT_EQ(pkg.size(), 396832u + 2620u);
  EXPECT_EQ(pkg[394999], 0xEE);  // the stub's own last byte
  for (size_t i = 395000; i < 395264; ++i) ASSERT_EQ(pkg[i], 0) << i;
  EXPECT_EQ(pkg[0x12] | pkg[0x13] << 8, 386);
  EXPECT_EQ(std::memcmp(&pkg[395264], "RDAF", 4), 0);
  EXPECT_EQ(U32(pkg, 395264 + 8), 20u);      // dwFirstBlock
  EXPECT_EQ(std::memcmp(&pkg[395284], "RDIR", 4), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(&pkg[395284 + 12]), "TKDATA");
  EXPECT_EQ(U32(pkg, 395284 + 12 + 28), 2620u);  // dwSize, recorded at close
  EXPECT_EQ(U32(pkg, 395284 + 12 + 40), 1568u);  // dwDataOffset
  EXPECT_EQ(U32(pkg, 396832), ARCHIVE_SIGNATURE);
  EXPECT_EQ(U32(pkg, 396832 + 4), uint32_t(AHF_SELF_EXTRACTOR | AHF_RUN_APPLICATION));
  for (size_t i = 396832 + 2080; i < pkg.size(); ++i) ASSERT_EQ(pkg[i], 0) << i;

  // The image's version carries exactly the non-empty pairs, and the stub's
  // other resources are still there.
  CVersionResource back;
  ASSERT_TRUE(back.LoadFromModule(path.c_str()).IsOk());
  ASSERT_EQ(back.GetStrings().size(), 3u);
  EXPECT_FALSE(back.HasString(u"LegalCopyright"));
  EXPECT_EQ(back.GetString(u"CompanyName"), u"Korvane Demo");
  EXPECT_EQ(back.GetString(u"ProductName"), u"Tarn Package");
  EXPECT_EQ(back.GetFileVersion(0), 4);
  EXPECT_EQ(back.GetFileVersion(3), 1);
  std::vector<uint8_t> icon;
  EXPECT_EQ(tarn::pe::FindResourceBytes(pkg.data(), pkg.size(), 3, 1, 1033, &icon), tarn::pe::PeStatus::Ok);
  EXPECT_EQ(icon.size(), 744u);

  CArchiveMedia reopened;
  ASSERT_EQ(reopened.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  EXPECT_TRUE(reopened.IsInContainer());
  ARCHIVE_HEADER read{};
  EXPECT_EQ(reopened.ReadArchiveHeader(&read), TARN_OK);
  EXPECT_EQ(read.dwFlags, header.dwFlags);
}

TEST_F(PackageTest, MissingStubResourceLeavesNoFile) {
  std::string path = Path("old.exe");
  ASSERT_TRUE(WriteFile(path, {1, 2, 3}));
  fs::permissions(path, fs::perms::owner_read, fs::perm_options::replace);  // an old read-only package
  EXPECT_EQ(Create(path, AHF_SELF_EXTRACTOR, DemoVersion()), TARN_ERR_STUB_RESOURCE);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(PackageTest, StubsThatCannotBecomePackagesAreRefusedWithoutLeftovers) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stub;
    EXE_VERSION_INFO info;
  };
  std::vector<Case> cases;
  {
    FixtureOptions o;
    o.resources = {{3, 1, u"", 1033, std::vector<uint8_t>(100, 1)}};
    cases.push_back({"no version resource", BuildFixturePe(o), DemoVersion()});
  }
  cases.push_back({"not an executable", std::vector<uint8_t>(3000, 'z'), DemoVersion()});
  {
    FixtureOptions o = StubWithVersion();
    o.pe32Plus = true;
    cases.push_back({"64-bit image", BuildFixturePe(o), DemoVersion()});
  }
#ifndef _WIN32
  {
    // A data section right after the resources: a version that outgrows the
    // resource page cannot be written without moving that section. (The
    // system's resource update on Windows lays the image out anew instead.)
    FixtureOptions o = StubWithVersion();
    o.after = AfterResources::Data;
    EXE_VERSION_INFO big{};
    std::string value(250, 'v');
    for (uint32_t i = 0; i < 32; ++i) SetPair(big, i, ("Name" + std::to_string(i)).c_str(), value.c_str());
    cases.push_back({"resources cannot grow", BuildFixturePe(o), big});
  }
#endif
  {
    EXE_VERSION_INFO info = DemoVersion();
    info.dwCount = 33;
    cases.push_back({"more than 32 pairs", BuildFixturePe(StubWithVersion()), info});
  }
  {
    EXE_VERSION_INFO info = DemoVersion();
    std::memset(info.aPairs[2].szValue, 'x', sizeof(info.aPairs[2].szValue));  // no NUL in its field
    cases.push_back({"unterminated value", BuildFixturePe(StubWithVersion()), info});
  }
  for (Case& c : cases) {
    UseStub(c.stub);
    std::string path = Path("refused.exe");
    EXPECT_EQ(Create(path, AHF_SELF_EXTRACTOR, c.info), TARN_ERR_SETUP) << c.what;
    EXPECT_FALSE(fs::exists(path)) << c.what;
  }
}

TEST_F(PackageTest, SpannedPackageNamesItsFirstVolumeAfterTheImage) {
  UseStub(BuildFixturePe(StubWithVersion()));
  std::string path = Path("setup.exe");
  ARCHIVE_HEADER header{};
  ASSERT_EQ(Create(path, AHF_SELF_EXTRACTOR | AHF_SPANNED, DemoVersion(), &header, 100000), TARN_OK);
  EXPECT_STREQ(header.szVolumeSetName, "setup.0");
  std::vector<uint8_t> pkg = ReadFile(path);
  uint32_t base = uint32_t(pkg[0x12] | pkg[0x13] << 8) * 1024;
  EXPECT_EQ(U32(pkg, base + 20 + 12 + 28), 2080u);  // only the header lies in the payload
  EXPECT_EQ(pkg.size(), base + 1568u + 2080u);
  std::vector<uint8_t> volume = ReadFile(Path("setup.0"));
  ASSERT_EQ(volume.size(), 12u + 540u);  // volume header, then the zeroed block at data position 0
  for (size_t i = 12; i < volume.size(); ++i) ASSERT_EQ(volume[i], 0) << i;
}

TEST_F(PackageTest, ExtractStubResourceWritesTheBytesExactly) {
  std::vector<uint8_t> bytes(40000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31);
  UseStub(bytes);
  TestMedia media;
  std::string path = Path("stub.bin");
  EXPECT_EQ(media.ExtractStubResource(path.c_str(), kTestStubId), TARN_OK);
  EXPECT_EQ(ReadFile(path), bytes);
  static const uint8_t kEmpty[1] = {0};
  tarn::platform::RegisterEmbeddedResource(10, kTestStubId, kEmpty, 0);  // an empty resource
  EXPECT_EQ(media.ExtractStubResource(path.c_str(), kTestStubId), TARN_OK);
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(media.ExtractStubResource(path.c_str(), kTestStubId + 1), TARN_ERR_STUB_RESOURCE);
}

TEST_F(PackageTest, ArchiveObjectCreatesAPackageItCanOpenAgain) {
  UseStub(BuildFixturePe(StubWithVersion()));
  std::string path = Path("archive.exe");
  {
    CTarnArchive archive;
    EXE_VERSION_INFO info = DemoVersion();
    EXPECT_EQ(archive.SetExeVersionInformation(&info), TARN_OK);
    ARCHIVE_HEADER header{};
    header.dwFlags = AHF_SELF_EXTRACTOR | AHF_CLEAN_UP;
    ASSERT_EQ(archive.CreateArchive(path.c_str(), &header, kTestStubId), TARN_OK);
    EXPECT_EQ(archive.Close(), TARN_OK);
  }
  CTarnArchive reopened;
  ASSERT_EQ(reopened.OpenArchiveFile(path.c_str(), 1), TARN_OK);
  ARCHIVE_HEADER read{};
  ASSERT_EQ(reopened.ReadArchiveHeader(&read), TARN_OK);
  EXPECT_EQ(read.dwFlags, uint32_t(AHF_SELF_EXTRACTOR | AHF_CLEAN_UP));
  CVersionResource version;
  ASSERT_TRUE(version.LoadFromModule(path.c_str()).IsOk());
  EXPECT_EQ(version.GetString(u"CompanyName"), u"Korvane Demo");
}

// The version writer's reason reaches the caller with the package's path,
// not only the bare set-up code.
TEST_F(PackageTest, RefusedStubsSayWhy) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stub;
    uint32_t count;
    const char* text;
  };
  FixtureOptions noVersion;
  noVersion.resources = {{3, 1, u"", 1033, std::vector<uint8_t>(100, 1)}};
  const Case cases[] = {
      {"no version resource", BuildFixturePe(noVersion), 4, "the image has no version resource"},
      {"not an executable", std::vector<uint8_t>(3000, 'z'), 4, "the image is not a 32-bit Windows executable"},
      {"more than 32 pairs", BuildFixturePe(StubWithVersion()), 33, "(at most 32)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseStub(c.stub);
    const std::string path = Path("refused.exe");
    EXE_VERSION_INFO info = DemoVersion();
    info.dwCount = c.count;
    TestMedia media;
    media.SetExeVersionInformation(&info);
    ARCHIVE_HEADER header{};
    header.dwFlags = AHF_SELF_EXTRACTOR;
    EXPECT_EQ(media.CreateBasic(path.c_str(), &header, kTestStubId), TARN_ERR_SETUP);
    EXPECT_NE(media.GetErrorText().find(c.text), std::string::npos) << media.GetErrorText();
    if (c.count <= EXE_VERSION_MAX_PAIRS) {
      EXPECT_EQ(media.GetErrorText().rfind(path + ": ", 0), 0u) << media.GetErrorText();
    }
  }
}
