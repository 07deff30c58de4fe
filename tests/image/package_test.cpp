// Packages: the image built from the stub's bytes (version strings
// replaced, image options written, in one rebuild), then created on with
// its container and payload entry appended.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "archive/format/result_codes.h"
#include "archive/media/archive_media.h"
#include "archive/media/write/archive_media_package.h"
#include "archive/structure/tarn_archive.h"
#include "image/package_image.h"
#include "image/write/package_image_build.h"
#include "image/pe/pe_image.h"
#include "image/pe/pe_resources.h"
#include "image/write/version_resource.h"
#include "tests/image/pe_fixture.h"

namespace fs = std::filesystem;
using tarn::image::CVersionResource;
using namespace tarn::test;

namespace {

constexpr unsigned kNoSuchStubId = 3100;  // a resource no test program carries

// The copies stop one byte short of each field and add no terminator themselves, so info must
// start out zeroed for the last byte to be NUL. Longer texts are cut. dwCount only grows, so
// filling slot 3 before slot 1 leaves the gap counted as empty pairs. The index i is not checked.
void SetPair(EXE_VERSION_INFO& info, uint32_t i, const char* name, const char* value) {
  std::strncpy(info.aPairs[i].szName, name, sizeof(info.aPairs[i].szName) - 1);
  std::strncpy(info.aPairs[i].szValue, value, sizeof(info.aPairs[i].szValue) - 1);
  if (info.dwCount < i + 1) info.dwCount = i + 1;
}

// dwCount ends at 4, but slot 1 has an empty name, so a package built from this must carry 3
// strings.
EXE_VERSION_INFO DemoVersion() {
  EXE_VERSION_INFO info{};
  SetPair(info, 0, "CompanyName", "Korvane Demo");
  SetPair(info, 1, "", "skipped");
  SetPair(info, 2, "FileVersion", "4.3.2.1");
  SetPair(info, 3, "ProductName", "Tarn Package");
  return info;
}

// Type 16 is the version resource, whose LegalCopyright must vanish when the strings are replaced.
// Type 3 is an icon of 744 equal bytes, there to show that unrelated resources survive.
FixtureOptions StubWithVersion() {
  FixtureOptions o;
  o.resources = {{16, 1, u"", 1033, BuildFixtureVersion(u"LegalCopyright", u"stub's own", 1, 0, 0, 0)},
                 {3, 1, u"", 1033, std::vector<uint8_t>(744, 0x11)}};
  return o;
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(TempPath("pkg")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void UseStub(std::vector<uint8_t> bytes) { stub_ = std::move(bytes); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // The image of the stub in use with the strings of info; false with the
  // reason in why_.
  bool Build(const EXE_VERSION_INFO& info, std::vector<uint8_t>* image,
             const tarn::image::PackageImageOptions& options = {}) {
    const tarn::Status built = MakePackageImage(stub_.data(), stub_.size(), info, options, image);
    EXPECT_TRUE(built.IsOk() || built.Code() == tarn::image::kPackageImageRefused) << built.Code();
    why_ = built.Message();
    return built.IsOk();
  }

  // TARN_ERR_SETUP when the image cannot be built, else CreateBasic's result.
  int Create(const std::string& path, uint32_t flags, const EXE_VERSION_INFO& info, ARCHIVE_HEADER* out = nullptr,
             uint32_t volumeSize = 0) {
    if (!Build(info, &image_)) return TARN_ERR_SETUP;
    CArchiveMedia media;
    ARCHIVE_HEADER header{};
    header.dwFlags = flags;
    header.dwVolumeSize = volumeSize;
    int result = media.CreateBasic(path.c_str(), &header, PackageImage{image_.data(), image_.size()});
    if (result == TARN_OK) {
      EXPECT_EQ(media.GetEndPosition(), 2620);
      media.Close();
    }
    if (out) *out = header;
    return result;
  }

  fs::path dir_;
  std::vector<uint8_t> stub_;
  std::vector<uint8_t> image_;  // the image the last Create built
  std::string why_;
};

// Copies four bytes in host order, so the expected values hold on a little-endian host. memcpy
// avoids a misaligned read. The caller must make sure that at + 4 lies within b.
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
  // The image as built, byte for byte, but for the container's locator word.
  ASSERT_EQ(image_.size(), 395000u);
  EXPECT_TRUE(std::equal(image_.begin(), image_.begin() + 0x12, pkg.begin()));
  EXPECT_TRUE(std::equal(image_.begin() + 0x14, image_.end(), pkg.begin() + 0x14));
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

// An old (read-only) package at the path goes even when no new one comes
// of it: without a stub resource in the program, or without an image.
TEST_F(PackageTest, MissingStubOrImageLeavesNoFile) {
  for (bool fromResource : {true, false}) {
    SCOPED_TRACE(fromResource ? "stub resource" : "empty image");
    std::string path = Path("old.exe");
    ASSERT_TRUE(WriteFile(path, {1, 2, 3}));
    fs::permissions(path, fs::perms::owner_read, fs::perm_options::replace);
    CArchiveMedia media;
    ARCHIVE_HEADER header{};
    header.dwFlags = AHF_SELF_EXTRACTOR;
    const int result = fromResource ? media.CreateBasic(path.c_str(), &header, kNoSuchStubId)
                                    : media.CreateBasic(path.c_str(), &header, PackageImage{});
    EXPECT_EQ(result, TARN_ERR_STUB_RESOURCE);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(media.IsOpen());
    if (fromResource) {
      EXPECT_NE(media.GetErrorText().find("resource 3100"), std::string::npos) << media.GetErrorText();
    }
  }
}

// Each case must fail with the set-up code and leave nothing at the target path. The cases cover
// both unsuitable images and unsuitable version information.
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
    // The fixture changes just the optional header's magic for this option, so the refusal has to
    // come from that field.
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
    // The value texts alone take 32 * 250 * 2 = 16000 bytes in UTF-16.
    for (uint32_t i = 0; i < 32; ++i) SetPair(big, i, ("Name" + std::to_string(i)).c_str(), value.c_str());
    cases.push_back({"resources cannot grow", BuildFixturePe(o), big});
  }
#endif
  {
    EXE_VERSION_INFO info = DemoVersion();
    // Only the count is raised and no further pair is filled in, so the count itself must cause
    // the refusal.
    info.dwCount = 33;
    cases.push_back({"more than 32 pairs", BuildFixturePe(StubWithVersion()), info});
  }
  {
    EXE_VERSION_INFO info = DemoVersion();
    // Filling the whole field removes the terminator that SetPair leaves, so reading it as a C
    // string would run past its end.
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

// With AHF_SPANNED the data goes to a separate volume file beside the package, named by replacing
// the extension: setup.exe gives setup.0.
TEST_F(PackageTest, SpannedPackageNamesItsFirstVolumeAfterTheImage) {
  UseStub(BuildFixturePe(StubWithVersion()));
  std::string path = Path("setup.exe");
  ARCHIVE_HEADER header{};
  ASSERT_EQ(Create(path, AHF_SELF_EXTRACTOR | AHF_SPANNED, DemoVersion(), &header, 100000), TARN_OK);
  EXPECT_STREQ(header.szVolumeSetName, "setup.0");
  std::vector<uint8_t> pkg = ReadFile(path);
  // The stub has no fixed size here, so the container's start is taken from the DOS header field,
  // in units of 1024 bytes.
  uint32_t base = uint32_t(pkg[0x12] | pkg[0x13] << 8) * 1024;
  EXPECT_EQ(U32(pkg, base + 20 + 12 + 28), 2080u);  // only the header lies in the payload
  EXPECT_EQ(pkg.size(), base + 1568u + 2080u);
  std::vector<uint8_t> volume = ReadFile(Path("setup.0"));
  ASSERT_EQ(volume.size(), 12u + 540u);  // volume header, then the zeroed block at data position 0
  for (size_t i = 12; i < volume.size(); ++i) ASSERT_EQ(volume[i], 0) << i;
}

TEST_F(PackageTest, ArchiveObjectCreatesAPackageItCanOpenAgain) {
  UseStub(BuildFixturePe(StubWithVersion()));
  std::string path = Path("archive.exe");
  {
    CTarnArchive archive;
    EXE_VERSION_INFO info = DemoVersion();
    std::vector<uint8_t> image;
    ASSERT_TRUE(Build(info, &image)) << why_;
    ARCHIVE_HEADER header{};
    header.dwFlags = AHF_SELF_EXTRACTOR | AHF_CLEAN_UP;
    ASSERT_EQ(archive.CreateArchive(path.c_str(), &header, PackageImage{image.data(), image.size()}), TARN_OK);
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

// The version writer's reason reaches the caller, not only a failure.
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
    std::vector<uint8_t> image;
    EXPECT_FALSE(Build(info, &image));
    EXPECT_NE(why_.find(c.text), std::string::npos) << why_;
  }
}

// One rebuild of the stub's resources gives the bytes that replacing the
// version and then writing the image options on disk gave.
TEST_F(PackageTest, TheImageIsWhatTheEditsOneAfterAnotherMake) {
  const char manifest[] = "<assembly><requestedExecutionLevel level=\"asInvoker\"/></assembly>";
  FixtureOptions o = StubWithVersion();
  o.resources.push_back({24, 1, u"", 1033, std::vector<uint8_t>(manifest, manifest + sizeof(manifest) - 1)});
  o.overlay.assign(77, 0xEE);
  UseStub(BuildFixturePe(o));
  tarn::image::PackageImageOptions options;
  options.settings.title = u"Acme Setup";
  options.level = tarn::image::ExecutionLevel::kAdmin;
  const EXE_VERSION_INFO info = DemoVersion();

  const std::string stepwise = Path("stepwise.exe");
  ASSERT_TRUE(WriteFile(stepwise, stub_));
  CVersionResource model;
  ASSERT_TRUE(model.LoadFromModule(stepwise.c_str()).IsOk());
  model.ClearStrings();
  tarn::image::VersionStrings strings;
  ASSERT_TRUE(PackageVersionStrings(info, &strings));
  for (const auto& pair : strings) model.SetString(pair.first.c_str(), pair.second.c_str());
  ASSERT_TRUE(model.WriteToImage(stepwise.c_str()).IsOk());
  const std::vector<uint8_t> versionOnly = ReadFile(stepwise);
  std::string error;
  ASSERT_TRUE(tarn::image::ApplyPackageImageOptions(stepwise.c_str(), options, &error)) << error;

  for (bool withOptions : {false, true}) {
    SCOPED_TRACE(withOptions ? "with options" : "version only");
    std::vector<uint8_t> image;
    ASSERT_TRUE(Build(info, &image, withOptions ? options : tarn::image::PackageImageOptions())) << why_;
    EXPECT_EQ(image, withOptions ? ReadFile(stepwise) : versionOnly);
  }
}
