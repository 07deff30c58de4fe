// A package's own settings, execution level and icon in its image: the
// records read and written, the options checked, and the image edited (by
// our PE writer natively, by the system's resource functions under Wine).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "image/icon_file.h"
#include "image/package_image.h"
#include "image/write/package_image_build.h"
#include "image/package_settings.h"
#include "image/pe/pe_image.h"
#include "image/pe/pe_resources.h"
#include "tests/image/pe_fixture.h"

namespace fs = std::filesystem;
using namespace tarn::image;
using namespace tarn::test;

namespace {

// Builds icon files, settings records and small PE images in memory and checks how they are
// parsed, edited and read back. Put16 and Put32 write little-endian fields for IconFileBytes,
// whose output feeds both the icon parser and the icon option. StubImage describes an executable
// that BuildFixturePe turns into bytes; the PackageImageEdit tests store it in a folder of their
// own, apply options to the file and read it again. Failure cases also check what is left behind:
// reset outputs, an error text or an unchanged file.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Low half first, so 0x12345678 is stored as 78 56 34 12.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, uint16_t(v));
  Put16(b, uint16_t(v >> 16));
}

// An icon file of `sizes.size()` images, image i filled with byte 0xA0 + i.
std::vector<uint8_t> IconFileBytes(const std::vector<uint8_t>& sizes, uint32_t imageBytes = 40) {
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, uint16_t(sizes.size()));
  // Image data starts right after the directory. With the format's 6-byte header and 16-byte
  // entries, three images of 40 bytes lie at 54, 94 and 134, and the file ends at 174.
  uint32_t at = uint32_t(kIconDirSize + kIconFileEntrySize * sizes.size());
  for (uint8_t n : sizes) {
    out.insert(out.end(), {n, n, 0, 0});
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, imageBytes);
    Put32(out, at);
    at += imageBytes;
  }
  // Filler, not real bitmaps. The distinct byte per image lets a test tell which one it got back:
  // the third holds 0xA2.
  for (size_t i = 0; i < sizes.size(); ++i) out.insert(out.end(), imageBytes, uint8_t(0xA0 + i));
  return out;
}

// An array, not a pointer, so that sizeof yields its length; StubImage takes off one for the
// closing NUL. The uiAccess attribute is there to show that changing the level leaves its
// neighbour alone.
const char kManifest[] =
    "<assembly><trustInfo><security><requestedPrivileges>"
    "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"
    "</requestedPrivileges></security></trustInfo></assembly>";

TEST(PackageSettingsRecord, RoundTripsAndRefusesWhatItCannotTrust) {
  PackageSettings in;
  in.flags = kPackageWaitForApp | kPackageSilentDeclines;
  // Two characters outside ASCII make sure that the title survives as 16-bit units and not as
  // bytes.
  in.title = u"Acme \u00e9\u6f22 Setup";
  const std::vector<uint8_t> bytes = BuildPackageSettings(in);
  PackageSettings out;
  ASSERT_TRUE(ParsePackageSettings(bytes.data(), bytes.size(), &out));
  EXPECT_EQ(out.flags, in.flags);
  EXPECT_EQ(out.title, in.title);

  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> wrongSignature = bytes, wrongVersion = bytes, longTitle = bytes;
  wrongSignature[0] ^= 1;
  wrongVersion[4] = 2;
  // The title has 13 units, so the record now claims 14 and its last unit would lie past the end
  // of the buffer.
  longTitle[12] = uint8_t(in.title.size() + 1);  // more units than bytes follow
  PackageSettings huge;
  // One unit over the limit, the shortest title that has to be refused for its length.
  huge.title.assign(kPackageTitleMaxUnits + 1, u'x');
  const Bad cases[] = {
      {"short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 15)},
      {"signature", wrongSignature},
      {"version", wrongVersion},
      {"title past the end", longTitle},
      {"title too long", BuildPackageSettings(huge)},
  };
  for (const Bad& c : cases) {
    PackageSettings s;
    // A leftover value, so that IsDefault below proves the parser resets its output when it
    // refuses a record.
    s.flags = 99;
    EXPECT_FALSE(ParsePackageSettings(c.bytes.data(), c.bytes.size(), &s)) << c.what;
    EXPECT_TRUE(s.IsDefault()) << c.what;  // never half-read
  }
}

TEST(IconFileReader, TakesEverySizeAndRefusesBrokenFiles) {
  const std::vector<uint8_t> ico = IconFileBytes({16, 32, 48});
  IconFile icon;
  std::string error;
  ASSERT_TRUE(ParseIconFile(ico.data(), ico.size(), &icon, &error)) << error;
  ASSERT_EQ(icon.images.size(), 3u);
  EXPECT_EQ(icon.images[2].width, 48);
  EXPECT_EQ(icon.images[2].data, std::vector<uint8_t>(40, 0xA2));
  // The group names the images by the ids they get, with the file's sizes.
  const std::vector<uint8_t> group = icon.BuildGroup(1);
  ASSERT_EQ(group.size(), kIconDirSize + 3 * kIconGroupEntrySize);
  EXPECT_EQ(group[4], 3);
  EXPECT_EQ(group[kIconDirSize + 2 * kIconGroupEntrySize], 48);
  EXPECT_EQ(group[kIconDirSize + 2 * kIconGroupEntrySize + 12], 3);  // its id

  std::vector<uint8_t> outside = ico, cursor = ico, cut(ico.begin(), ico.begin() + 20);
  // Only the low byte of the offset changes: 134 becomes 240, beyond the 174 bytes of the file.
  outside[kIconDirSize + 2 * kIconFileEntrySize + 12] = 0xF0;  // third image's offset past the end
  cursor[2] = 2;                                               // a cursor file
  const std::vector<uint8_t> none = IconFileBytes({});
  for (const auto& [what, bytes] : {std::pair<const char*, std::vector<uint8_t>>{"image outside", outside},
                                    {"cursor", cursor},
                                    {"directory cut", cut},
                                    {"no images", none}}) {
    // Cleared for each case, so that a message from the previous one cannot satisfy the check. The
    // icon still holds three images when the first case starts, which shows that a refusal empties
    // it.
    error.clear();
    EXPECT_FALSE(ParseIconFile(bytes.data(), bytes.size(), &icon, &error)) << what;
    EXPECT_FALSE(error.empty()) << what;
    EXPECT_TRUE(icon.images.empty()) << what;
  }
}

TEST(PackageOptionWords, EachWordIsCheckedAndNamedInItsError) {
  PackageOptionWords w;
  w.wait = true;
  w.exitCode = "job";
  w.askSilent = "no";
  w.elevation = "admin";
  w.title = "Acme";
  PackageImageOptions o;
  std::string error;
  ASSERT_TRUE(MakePackageImageOptions(w, &o, &error)) << error;
  EXPECT_EQ(o.settings.flags, kPackageWaitForApp | kPackageExitCodeOfJob | kPackageSilentDeclines);
  EXPECT_EQ(o.level, ExecutionLevel::kAdmin);
  EXPECT_EQ(o.settings.title, u"Acme");
  // Reuses the filled options on purpose: empty words must reset them to the defaults, not add to
  // what is there.
  ASSERT_TRUE(MakePackageImageOptions(PackageOptionWords(), &o, &error));
  EXPECT_TRUE(o.IsDefault());

  struct Bad {
    const char* option;
    PackageOptionWords words;
  };
  Bad cases[] = {{"--elevation", {}}, {"--exit-code", {}}, {"--ask-silent", {}}, {"--title", {}}, {"--icon", {}}};
  // The indexes follow the order of the table above; a case inserted in the middle shifts them.
  cases[0].words.elevation = "root";
  cases[1].words.exitCode = "3";
  cases[2].words.askSilent = "maybe";
  cases[3].words.title = "two\nlines";
  cases[4].words.icon = TempPath("no-such-icon.ico");
  for (const Bad& c : cases) {
    error.clear();
    EXPECT_FALSE(MakePackageImageOptions(c.words, &o, &error)) << c.option;
    // rfind with position 0 can match only at the start, so the message has to begin with the
    // option's name.
    EXPECT_EQ(error.rfind(c.option, 0), 0u) << error;
  }
}

TEST(ManifestLevel, ReadAndReplacedInPlace) {
  std::string m = kManifest;
  EXPECT_EQ(ManifestExecutionLevel(m), "asInvoker");
  ASSERT_TRUE(SetManifestExecutionLevel(&m, "requireAdministrator"));
  EXPECT_EQ(ManifestExecutionLevel(m), "requireAdministrator");
  EXPECT_NE(m.find("uiAccess=\"false\""), std::string::npos);
  // There is no requestedExecutionLevel element to change, so the call reports failure and adds
  // none.
  std::string none = "<assembly><requestedPrivileges/></assembly>";
  EXPECT_FALSE(SetManifestExecutionLevel(&none, "highestAvailable"));
  EXPECT_EQ(ManifestExecutionLevel(none), "");
}

// A stub like ours: an icon group in two languages over four images, the
// manifest, another resource and bytes after the image.
FixtureOptions StubImage(bool withManifest = true) {
  FixtureOptions o;
  // Placeholder bytes, not a valid group. Both languages share them, so a group left unreplaced
  // would differ from the new one in the test below.
  const std::vector<uint8_t> oldGroup(kIconDirSize + 2 * kIconGroupEntrySize, 0x01);
  // Four images, two per language, against three in the new icon: id 4 has nothing to overwrite it
  // and has to be removed explicitly.
  o.resources = {{3, 1, u"", 1033, std::vector<uint8_t>(300, 0x11)}, {3, 2, u"", 1033, std::vector<uint8_t>(300, 0x12)},
                 {3, 3, u"", 7, std::vector<uint8_t>(300, 0x13)},    {3, 4, u"", 7, std::vector<uint8_t>(300, 0x14)},
                 {14, 128, u"", 1033, oldGroup},                     {14, 128, u"", 7, oldGroup},
                 {10, 77, u"", 1033, std::vector<uint8_t>(50, 0x77)}};
  if (withManifest)
    o.resources.push_back({24, 1, u"", 1033, std::vector<uint8_t>(kManifest, kManifest + sizeof(kManifest) - 1)});
  o.overlay.assign(123, 0xEE);
  return o;
}

class PackageImageEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name is part of the path, so tests do not see each other's files.
    // Leftovers of an earlier run are deleted first, since nothing is deleted afterwards.
    dir_ = fs::path(TempPath("pkgimg")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    icon_ = Path("acme.ico");
    ASSERT_TRUE(WriteFile(icon_, IconFileBytes({16, 32, 48})));
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::vector<uint8_t> Resource(const std::string& image, uint16_t type, uint16_t id, int language) {
    const std::vector<uint8_t> bytes = ReadFile(image);
    std::vector<uint8_t> data;
    tarn::pe::FindResourceBytes(bytes.data(), bytes.size(), type, id, language, &data);
    return data;
  }
  fs::path dir_;
  std::string icon_;
};

TEST_F(PackageImageEdit, TitleIconAndLevelReadBackAndNothingElseChanges) {
  const std::string image = Path("stub.exe");
  ASSERT_TRUE(WriteFile(image, BuildFixturePe(StubImage())));
  PackageOptionWords w;
  w.title = "Acme Widget Setup";
  w.icon = icon_;
  w.elevation = "admin";
  w.wait = true;
  PackageImageOptions o;
  std::string error;
  ASSERT_TRUE(MakePackageImageOptions(w, &o, &error)) << error;
  ASSERT_TRUE(ApplyPackageImageOptions(image.c_str(), o, &error)) << error;

  const PackageImageInfo info = ReadPackageImageInfo(image.c_str());
  ASSERT_TRUE(info.readable);
  EXPECT_EQ(info.executionLevel, "requireAdministrator");
  ASSERT_TRUE(info.hasSettings);
  EXPECT_EQ(info.settings.title, u"Acme Widget Setup");
  EXPECT_EQ(info.settings.flags, kPackageWaitForApp);
  // The old images are gone, not merely outnumbered.
  EXPECT_EQ(info.iconImages, 3u);
  // Both language versions of the group stay, each pointing at the same three new images.
  EXPECT_EQ(info.iconGroups, 2u);
  IconFile icon;
  const std::vector<uint8_t> ico = ReadFile(icon_);
  ASSERT_TRUE(ParseIconFile(ico.data(), ico.size(), &icon, &error));
  for (uint16_t id = 1; id <= 3; ++id)
    EXPECT_EQ(Resource(image, 3, id, tarn::pe::kAnyLanguage), icon.images[id - 1].data) << "image " << id;
  // Each language has to be replaced on its own; otherwise a German system would still be given
  // the old group.
  for (int language : {1033, 7}) EXPECT_EQ(Resource(image, 14, 128, language), icon.BuildGroup(1)) << language;
  EXPECT_EQ(Resource(image, 10, 77, 1033), std::vector<uint8_t>(50, 0x77));
  const std::vector<uint8_t> bytes = ReadFile(image);
  ASSERT_GE(bytes.size(), 123u);
  // The resources change size, so the appended bytes may move; what counts is that they still
  // close the file with the same content.
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 123, bytes.end()), std::vector<uint8_t>(123, 0xEE));
}

TEST_F(PackageImageEdit, DefaultOptionsLeaveTheStubAsItIsAndFailuresLeaveItUntouched) {
  const std::string image = Path("stub.exe");
  const std::vector<uint8_t> original = BuildFixturePe(StubImage(false));
  ASSERT_TRUE(WriteFile(image, original));
  std::string error;
  ASSERT_TRUE(ApplyPackageImageOptions(image.c_str(), PackageImageOptions(), &error));
  // With nothing to change, the file must stay identical byte for byte, not merely equivalent.
  EXPECT_EQ(ReadFile(image), original);
  EXPECT_FALSE(ReadPackageImageInfo(image.c_str()).hasSettings);

  // No manifest to carry the level: refused, and the title asked for with it
  // is not written either.
  PackageImageOptions o;
  o.level = ExecutionLevel::kHighest;
  o.settings.title = u"Acme";
  EXPECT_FALSE(ApplyPackageImageOptions(image.c_str(), o, &error));
  EXPECT_NE(error.find("manifest"), std::string::npos) << error;
  // An edit that fails has to leave the whole file as it was, so a title that could have been
  // written alone must not appear.
  EXPECT_EQ(ReadFile(image), original);
}

}  // namespace
