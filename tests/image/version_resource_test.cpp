// The version resource model: layout byte for byte, string rules, reading back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/write/image_resources.h"
#include "image/pe/pe_resources.h"
#include "image/write/version_resource.h"
#include "tests/image/pe_fixture.h"

using tarn::image::CVersionResource;

namespace {

// An expected image assembled field by field from the documented layout,
// independently of the writer.
class Expect {
 public:
  // The buffer starts as zeros, so padding, string terminators and fields a test never sets are
  // all expected to be zero in the built resource.
  explicit Expect(size_t size) : b(size, 0) {}
  // Copies the value in the host's byte order with memcpy, which also works at odd addresses. The
  // offset is not checked: at + 2 must not pass the size given to the constructor. Returning the
  // object lets a whole header be written as one chain.
  Expect& u16(size_t at, uint16_t v) {
    std::memcpy(&b[at], &v, 2);
    return *this;
  }
  Expect& u32(size_t at, uint32_t v) {
    std::memcpy(&b[at], &v, 4);
    return *this;
  }
  // Widens ASCII to 16-bit units and writes no terminator; the zero after the text comes from the
  // zeroed buffer. "Kvn" at 184 therefore sets bytes 184 to 189 and leaves 190 and 191 as its
  // terminator.
  Expect& text(size_t at, const char* ascii) {
    for (size_t i = 0; ascii[i]; ++i) u16(at + 2 * i, uint16_t(ascii[i]));
    return *this;
  }
  std::vector<uint8_t> b;
};

// Builds the part shared by the layout tests: the root block, the fixed information and the
// headers of StringFileInfo and its string table, 152 bytes in all. tableLength is the table's
// whole length with its strings, 24 when it has none. Strings and translations are added by the
// caller from offset 152 on.
Expect Head(size_t total, uint32_t fileMS, uint32_t fileLS, uint32_t flags, uint32_t tableLength) {
  Expect e(total);
  // The 6-byte block header and the 16 units of key and terminator end at 38, so the fixed
  // information starts at the next multiple of four, 40. Its 52 bytes run to 92, which is the
  // value length written at offset 2.
  e.u16(0, uint16_t(total)).u16(2, 52).u16(4, 0).text(6, "VS_VERSION_INFO");
  e.u32(40, 0xFEEF04BD).u32(44, 0x00010000).u32(48, fileMS).u32(52, fileLS).u32(56, 0x00010000).u32(60, 0x00000001);
  e.u32(64, 0).u32(68, flags).u32(72, 4).u32(76, 0).u32(80, 0).u32(84, 0).u32(88, 0);
  // StringFileInfo spends 6 bytes on its header and 30 on its key, so its table starts at 92 + 36
  // = 128. That is why its length is the table's length plus 36.
  e.u16(92, uint16_t(tableLength + 36)).u16(94, 0).u16(96, 1).text(98, "StringFileInfo");
  e.u16(128, uint16_t(tableLength)).u16(130, 0).u16(132, 1).text(134, "040904b0");
  return e;
}

// Uses EXPECT rather than ASSERT because an ASSERT cannot stand in a function that returns a
// value. After a failed build the test goes on with whatever the vector holds, so callers check
// its size before they index or compare.
std::vector<uint8_t> Build(CVersionResource& model) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(model.BuildResource(&out).IsOk());
  return out;
}

}  // namespace

// Even without strings the model writes StringFileInfo and an empty table, and without
// translations it writes no VarFileInfo. The sum is 40 for the root header and key, 52 of fixed
// information, 36 for StringFileInfo and 24 for the table.
TEST(VersionLayout, EmptyModelIs152Bytes) {
  CVersionResource model;
  std::vector<uint8_t> out = Build(model);
  ASSERT_EQ(out.size(), 152u);
  EXPECT_EQ(out, Head(152, 0x00010000, 0x00000001, 0, 24).b);
}

TEST(VersionLayout, OneStringAndOneTranslationGive260Bytes) {
  CVersionResource model;
  model.SetString(u"CompanyName", u"Kvn");
  model.AddTranslation(0x0409, 0x04B0);
  std::vector<uint8_t> out = Build(model);
  ASSERT_EQ(out.size(), 260u);
  Expect e = Head(260, 0x00010000, 0x00000001, 0, 64);
  // The header and key take 6 + 24 = 30 bytes, padded to 32, and "Kvn" with its terminator takes
  // 8, which gives 40. The value length of 4 counts 16-bit characters with the terminator, not
  // bytes. The table length in Head is then 24 + 40 = 64.
  e.u16(152, 40).u16(154, 4).u16(156, 1).text(158, "CompanyName").text(152 + 32, "Kvn");
  // The string table ends at 128 + 64 = 192, where VarFileInfo begins. Its header and key fill 32
  // bytes after padding, and the 36-byte Translation block inside it brings its length to 68.
  e.u16(192, 68).u16(194, 0).u16(196, 1).text(198, "VarFileInfo");
  // The type is 0, binary, so here the value length of 4 is in bytes: one language and one code
  // page of two bytes each. The value starts 32 bytes into the block, at 256.
  e.u16(224, 36).u16(226, 4).u16(228, 0).text(230, "Translation");
  e.u16(256, 0x0409).u16(258, 0x04B0);
  EXPECT_EQ(out, e.b);
}

TEST(VersionLayout, TableKeyComesFromTheFirstTranslationInSmallLetters) {
  CVersionResource model;
  model.AddTranslation(0x0C0A, 0x04E4);
  model.AddTranslation(0x0409, 0x04B0);
  std::vector<uint8_t> out = Build(model);
  // VarFileInfo and Translation take 32 bytes each before the value, hence 64, and the two
  // translations add 4 bytes each. Both are stored although the table key is made from the first
  // alone.
  ASSERT_EQ(out.size(), 128u + 24u + 64u + 8u);
  std::u16string key(8, u'\0');
  // The key follows the table's 6-byte header at 128. Its 16 bytes are the eight hexadecimal
  // digits without the terminator.
  std::memcpy(key.data(), out.data() + 134, 16);
  EXPECT_EQ(key, u"0c0a04e4");
}

TEST(VersionLayout, EmptyValueHasNoValueLengthAndStrideKeepsAlignment) {
  CVersionResource model;
  model.SetString(u"Comments", u"");
  model.SetString(u"X", u"ab");
  std::vector<uint8_t> out = Build(model);
  // "Comments": h = (16 + 11) & ~3 = 24, no value; "X": h = 12, L = 18, stride 20.
  ASSERT_EQ(out.size(), 128u + 24u + 24u + 20u);
  auto at = [&](size_t i) {
    uint16_t v;
    std::memcpy(&v, &out[i], 2);
    return v;
  };
  // With an empty value the string ends right after its padded key and stores not even a
  // terminator, so its length is 24 and its value length 0.
  EXPECT_EQ(at(152), 24);
  EXPECT_EQ(at(154), 0);
  // "X" starts at 152 + 24 = 176. Its length of 18 is 12 for header and key plus 6 for "ab" and
  // the terminator; the two padding bytes up to the stride of 20 are not part of it, though the
  // table and the total do include them.
  EXPECT_EQ(at(176), 18);
  EXPECT_EQ(at(178), 3);
}

TEST(VersionStrings, FileVersionFromFourNumbers) {
  struct Case {
    const char16_t* value;
    uint16_t expected[4];
  };
  const Case cases[] = {
      {u"2.5.13.7", {2, 5, 13, 7}},
      {u"3,1,4,1", {3, 1, 4, 1}},
      {u"4.0.0.9 (build)", {4, 0, 0, 9}},   // text after the fourth number is ignored
      {u" 5. 6. 7. 8", {5, 6, 7, 8}},       // %d skips leading blanks
      {u"70000.1.2.65537", {4464, 1, 2, 1}},  // low 16 bits
      {u"1.2.3", {1, 0, 0, 1}},             // three numbers: only the string
      {u"1.2,3.4", {1, 0, 0, 1}},           // mixed separators match neither form
      {u"v1.2.3.4", {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    CVersionResource model;
    model.SetString(u"FileVersion", c.value);
    // The message shows the first three characters, which is within bounds because every value in
    // the table is longer than that. For 70000 the low 16 bits are 70000 - 65536 = 4464.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(model.GetFileVersion(i), c.expected[i]) << std::string(c.value, c.value + 3);
    // The text is kept exactly as given even when no four numbers could be read from it, and the
    // name is found in another letter case. The product version stays at its default because the
    // two names drive separate fields.
    EXPECT_EQ(model.GetString(u"FILEVERSION"), c.value);
    EXPECT_EQ(model.GetProductVersion(0), 1);
  }
  CVersionResource model;
  model.SetString(u"productversion", u"9.8.7.6");
  EXPECT_EQ(model.GetProductVersion(0), 9);
  EXPECT_EQ(model.GetProductVersion(3), 6);
  std::vector<uint8_t> out = Build(model);
  uint32_t ms, ls;
  // The product version sits 16 bytes into the fixed information, at 56 and 60. The first number
  // of each pair goes into the high half, so 9.8 becomes 0x00090008.
  std::memcpy(&ms, &out[56], 4), std::memcpy(&ls, &out[60], 4);
  EXPECT_EQ(ms, 0x00090008u);
  EXPECT_EQ(ls, 0x00070006u);
}

TEST(VersionStrings, CaseInsensitiveReplaceKeepsTheFirstPlace) {
  CVersionResource model;
  model.SetString(u"CompanyName", u"A");
  model.SetString(u"fileversion", u"1.0.0.0");
  model.SetString(u"ProductName", u"P");
  model.SetString(u"FileVERSION", u"2.0.0.0");
  ASSERT_EQ(model.GetStrings().size(), 3u);
  // Setting a name again changes the value alone: the position and the spelling first used both
  // stay.
  EXPECT_EQ(model.GetStrings()[1].first, u"fileversion");
  EXPECT_EQ(model.GetStrings()[1].second, u"2.0.0.0");
  EXPECT_EQ(model.GetFileVersion(0), 2);
  // A null value removes the string, which an empty value would not do. Reading a removed name
  // then gives an empty string.
  model.SetString(u"COMPANYNAME", nullptr);
  EXPECT_FALSE(model.HasString(u"companyname"));
  EXPECT_EQ(model.GetString(u"CompanyName"), u"");
  EXPECT_EQ(model.GetStrings().size(), 2u);
  model.ClearStrings();
  EXPECT_TRUE(model.GetStrings().empty());
  EXPECT_EQ(model.GetFileVersion(0), 2);  // fixed information stays
}

TEST(VersionStrings, BuildFlagsFollowTheirStrings) {
  CVersionResource model;
  model.SetString(u"privatebuild", u"by hand");
  EXPECT_EQ(model.GetFileFlags(), tarn::image::kFileFlagPrivateBuild);
  // The flag depends on the string being present, not on its text, so an empty value still sets
  // it. Removing the string with null clears its own flag and leaves the other one.
  model.SetString(u"SpecialBuild", u"");
  EXPECT_EQ(model.GetFileFlags(), tarn::image::kFileFlagPrivateBuild | tarn::image::kFileFlagSpecialBuild);
  model.SetString(u"PrivateBuild", nullptr);
  EXPECT_EQ(model.GetFileFlags(), tarn::image::kFileFlagSpecialBuild);
  EXPECT_FALSE(model.HasString(u"PrivateBuild"));
  std::vector<uint8_t> out = Build(model);
  uint32_t flags;
  std::memcpy(&flags, &out[68], 4);
  EXPECT_EQ(flags, tarn::image::kFileFlagSpecialBuild);
}

TEST(VersionStrings, AModelTooLargeForSixteenBitLengthsIsRefused) {
  CVersionResource model;
  std::u16string value(300, u'v');
  // The two letters make 120 distinct names, so no call replaces an earlier string. A string takes
  // 20 bytes for header and name and 602 for the value, padded to 624, and 120 of them come to
  // 74880 bytes, past the 65535 a 16-bit length can hold.
  for (int i = 0; i < 120; ++i) model.SetString((u"Name" + std::u16string(1, char16_t(u'A' + i % 26)) +
                                                 std::u16string(1, char16_t(u'a' + i / 26))).c_str(), value.c_str());
  // The vector starts with content so that the check below proves a refused build empties it
  // instead of leaving old bytes behind.
  std::vector<uint8_t> out{1, 2, 3};
  const tarn::Status built = model.BuildResource(&out);
  EXPECT_EQ(built.Code(), tarn::image::kVersionResourceTooLarge);
  EXPECT_TRUE(out.empty());
  EXPECT_NE(built.Message().find("too large"), std::string::npos) << built.Message();
  // Just under the limit is fine.
  CVersionResource fits;
  // Header and name take 16 bytes and the value with its terminator 65364; with the 152 fixed
  // bytes that is 65532. One more character would pad up to 65536 and no longer fit.
  fits.SetString(u"Big", std::u16string(32681, u'x').c_str());
  std::vector<uint8_t> ok;
  EXPECT_TRUE(fits.BuildResource(&ok).IsOk());
  EXPECT_LE(ok.size(), 65535u);
}

TEST(VersionRead, ReadsBackWhatWasWritten) {
  CVersionResource model;
  model.SetString(u"CompanyName", u"Korvane Test");
  model.SetString(u"FileVersion", u"3.4.5.6");
  model.SetString(u"Comments", u"");
  model.SetString(u"PrivateBuild", u"pb");
  model.AddTranslation(0x0407, 0x04E4);
  model.AddTranslation(0x0409, 0x04B0);
  std::vector<uint8_t> out = Build(model);

  CVersionResource back;
  // Loading must replace the model's content, not add to it; this string would show up in the
  // comparison below if it stayed.
  back.SetString(u"Stale", u"gone");
  back.LoadFromBytes(out.data(), out.size());
  EXPECT_EQ(back.GetStrings(), model.GetStrings());
  ASSERT_EQ(back.GetTranslations().size(), 2u);
  EXPECT_EQ(back.GetTranslations()[0].wLanguage, 0x0407);
  EXPECT_EQ(back.GetTranslations()[1].wCodePage, 0x04B0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back.GetFileVersion(i), 3 + i);
  EXPECT_EQ(back.GetFileFlags(), tarn::image::kFileFlagPrivateBuild);
  std::vector<uint8_t> again;
  ASSERT_TRUE(back.BuildResource(&again).IsOk());
  // Building the loaded model again must give identical bytes, which also covers the order of
  // strings and translations and the table key taken from the first translation.
  EXPECT_EQ(again, out);
}

TEST(VersionRead, FixedInformationWinsOverTheStrings) {
  // A compiler-made resource whose FileVersion string disagrees with its numbers.
  std::vector<uint8_t> bytes = tarn::test::BuildFixtureVersion(u"FileVersion", u"9.9.9.9", 1, 2, 3, 4);
  CVersionResource model;
  model.LoadFromBytes(bytes.data(), bytes.size());
  EXPECT_EQ(model.GetString(u"FileVersion"), u"9.9.9.9");
  EXPECT_EQ(model.GetFileVersion(0), 1);
  EXPECT_EQ(model.GetFileVersion(3), 4);
  // The mask, the system and the type differ from the 0, 4 and 0 of a fresh model, so these values
  // can only have come from the loaded bytes.
  EXPECT_EQ(model.GetFileFlagsMask(), 0x3Fu);
  EXPECT_EQ(model.GetFileOS(), 0x40004u);
  EXPECT_EQ(model.GetFileType(), 1u);
  ASSERT_EQ(model.GetTranslations().size(), 1u);
}

TEST(VersionRead, AShortResourceGivesDefaultsWithItsDate) {
  // 92 bytes end exactly where the fixed information ends, so the date fields at 84 and 88 are
  // still inside. The zeroed signature and lengths do not keep the date from being taken.
  std::vector<uint8_t> bytes(92, 0);
  uint32_t ms = 0x01D90000, ls = 0x12345678, flags = 0x8;
  std::memcpy(&bytes[84], &ms, 4);
  std::memcpy(&bytes[88], &ls, 4);
  std::memcpy(&bytes[68], &flags, 4);  // ignored: only the date is taken
  CVersionResource model;
  model.LoadFromBytes(bytes.data(), bytes.size());
  EXPECT_EQ(model.GetFileDateMS(), ms);
  EXPECT_EQ(model.GetFileDateLS(), ls);
  EXPECT_EQ(model.GetFileVersion(0), 1);
  EXPECT_EQ(model.GetFileVersion(3), 1);
  EXPECT_EQ(model.GetFileFlags(), 0u);
  EXPECT_EQ(model.GetFileOS(), 4u);
  // Shorter still: no date at all, and nothing read outside the bytes.
  CVersionResource tiny;
  tiny.LoadFromBytes(bytes.data(), 10);
  EXPECT_EQ(tiny.GetFileDateMS(), 0u);
}

TEST(VersionRead, DamagedLengthsStopTheWalk) {
  CVersionResource model;
  model.SetString(u"A", u"b");
  std::vector<uint8_t> out = Build(model);
  std::vector<uint8_t> zeroTable = out;
  // These two bytes are the string table's length, at offset 128.
  zeroTable[128] = zeroTable[129] = 0;  // table length 0 would never advance
  CVersionResource back;
  back.LoadFromBytes(zeroTable.data(), zeroTable.size());
  EXPECT_TRUE(back.GetStrings().empty());
  std::vector<uint8_t> huge = out;
  // The resource has 168 bytes while both lengths now claim 65535. No expectation follows the
  // load: it just has to return.
  huge[92] = huge[93] = 0xFF;   // StringFileInfo claims far more than there is
  huge[152] = huge[153] = 0xFF;  // and so does the string
  back.LoadFromBytes(huge.data(), huge.size());
}

TEST(VersionImage, WritesIntoAnImageAndReadsItBack) {
  tarn::test::FixtureOptions o;
  // Type 16 is the version resource and type 10 raw data. The second resource and the overlay
  // after the image are there to show that rewriting the version leaves both intact.
  o.resources = {{16, 1, u"", 1033, tarn::test::BuildFixtureVersion(u"CompanyName", u"Stub Maker", 1, 0, 0, 7)},
                 {10, 3000, u"", 0, std::vector<uint8_t>(100, 1)}};
  o.overlay = {'T', 'A', 'I', 'L'};
  std::string path = tarn::test::TempPath("version_image.exe");
  ASSERT_TRUE(tarn::test::WriteFile(path, tarn::test::BuildFixturePe(o)));

  CVersionResource model;
  ASSERT_TRUE(model.LoadFromModule(path.c_str()).IsOk());
  EXPECT_EQ(model.GetString(u"CompanyName"), u"Stub Maker");
  EXPECT_EQ(model.GetFileVersion(3), 7);
  model.ClearStrings();
  model.SetString(u"ProductName", u"Tarn Demo");
  model.SetString(u"FileVersion", u"2.1.0.5");
  ASSERT_TRUE(model.WriteToImage(path.c_str()).IsOk());

  CVersionResource back;
  ASSERT_TRUE(back.LoadFromModule(path.c_str()).IsOk());
  EXPECT_FALSE(back.HasString(u"CompanyName"));
  EXPECT_EQ(back.GetString(u"ProductName"), u"Tarn Demo");
  EXPECT_EQ(back.GetFileVersion(0), 2);
  EXPECT_EQ(back.GetFileVersion(3), 5);
  std::vector<uint8_t> image = tarn::test::ReadFile(path);
  ASSERT_GE(image.size(), 4u);
  // The overlay must still be the last four bytes, even if the resources before it changed in
  // size.
  EXPECT_EQ(std::string(image.end() - 4, image.end()), "TAIL");
  std::vector<uint8_t> stub;
  EXPECT_EQ(tarn::pe::FindResourceBytes(image.data(), image.size(), 10, 3000, 0, &stub), tarn::pe::PeStatus::Ok);
  EXPECT_EQ(stub.size(), 100u);
}

TEST(VersionImage, RefusesImagesItCannotUse) {
  std::string path = tarn::test::TempPath("not_an_image.exe");
  ASSERT_TRUE(tarn::test::WriteFile(path, std::vector<uint8_t>(4096, 'x')));
  CVersionResource model;
  using tarn::image::ImageResourceResult;
  const tarn::Status notPe = model.LoadFromModule(path.c_str());
  EXPECT_EQ(notPe.Code(), static_cast<int>(ImageResourceResult::NotPe32));
  EXPECT_EQ(notPe.Message(), path + ": the image is not a 32-bit Windows executable");
  // Writing refuses the file with the same code as loading, and the comparison that follows shows
  // its bytes were not touched.
  EXPECT_EQ(model.WriteToImage(path.c_str()).Code(), static_cast<int>(ImageResourceResult::NotPe32));
  EXPECT_EQ(tarn::test::ReadFile(path), std::vector<uint8_t>(4096, 'x'));

  tarn::test::FixtureOptions o;
  // A proper image with resources but none of type 16 gives a different code from a file that is
  // no image at all.
  o.resources = {{10, 3000, u"", 0, std::vector<uint8_t>(10, 1)}};
  ASSERT_TRUE(tarn::test::WriteFile(path, tarn::test::BuildFixturePe(o)));
  const tarn::Status none = model.LoadFromModule(path.c_str());
  EXPECT_EQ(none.Code(), static_cast<int>(ImageResourceResult::NotFound));
  EXPECT_EQ(none.Message(), path + ": the image has no version resource");
  EXPECT_EQ(model.LoadFromModule(tarn::test::TempPath("missing.exe").c_str()).Code(),
            static_cast<int>(ImageResourceResult::CannotOpen));
}
