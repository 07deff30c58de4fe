// The portable PE32 resource reader and writer over generated images.
#include <gtest/gtest.h>

#include <cstring>

#include "image/pe/pe_image.h"
#include "image/pe/pe_resources.h"
#include "image/write/pe_rewrite.h"
#include "tests/image/pe_fixture.h"

using namespace tarn::pe;
using tarn::test::AfterResources;
using tarn::test::BuildFixturePe;
using tarn::test::FixtureOptions;
using tarn::test::FixtureResource;

namespace {

// Byte i is seed + i * 7 modulo 256, so Bytes(17, 4) starts 4, 11, 18. As 7 is odd, the pattern
// repeats after 256 bytes and no sooner, and two seeds differ at every position. A leaf that was
// swapped, shifted or cut therefore fails the comparison.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
  return v;
}

// The leaves are deliberately mixed: numeric and named types, and languages 0, 1033 and 1031.
// Since after keeps its default, the sections are code, resources and .reloc, which is why the
// tests index them as 1 and 2.
FixtureOptions TypicalStub() {
  FixtureOptions o;
  o.resources = {
      {kResourceTypeRcData, 5, u"", 0, Bytes(300, 1)},
      {3, 1, u"", 1033, Bytes(744, 2)},           // an icon image
      {kResourceTypeVersion, 1, u"", 1033, Bytes(200, 3)},
      {0, 7, u"MYDATA", 1031, Bytes(17, 4)},      // a named type
  };
  // The rewrite test repeats this length as a literal 5000 when it cuts the overlay off the end,
  // so change both together.
  o.overlay = Bytes(5000, 9);
  return o;
}

// Uses EXPECT because gtest's ASSERT macros return void and cannot stand in a function with a
// result. After a failure it still returns whatever was read, so callers check the size before
// they index.
std::vector<ResourceItem> ReadAll(const std::vector<uint8_t>& image) {
  PeLayout layout;
  EXPECT_EQ(ParsePe32(image, &layout), PeStatus::Ok);
  std::vector<ResourceItem> items;
  EXPECT_EQ(ReadResourceTree(image.data(), image.size(), layout, &items), PeStatus::Ok);
  return items;
}

// Matches numeric types and names; a leaf with a named type has to be checked by position. The
// pointer goes into items and lives no longer than that vector.
const ResourceItem* Find(const std::vector<ResourceItem>& items, uint16_t type, uint16_t id, uint16_t lang) {
  for (const auto& it : items)
    if (it.type == ResourceKey::Id(type) && it.name == ResourceKey::Id(id) && it.language == lang) return &it;
  return nullptr;
}

// memcpy allows offsets that are not aligned to 4. The value comes out in host byte order, which
// equals the file's on a little-endian machine. The four bytes from at must lie inside b.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

}  // namespace

TEST(PeRead, FindsEveryLeafOfTheTree) {
  std::vector<uint8_t> image = BuildFixturePe(TypicalStub());
  std::vector<ResourceItem> items = ReadAll(image);
  // The fixture lists MYDATA last, so finding it at index 0 below shows that the order comes from
  // the sorted tree, not from the order of insertion.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_TRUE(items[0].type.isName);  // named types come first in a sorted tree
  EXPECT_EQ(items[0].type.name, u"MYDATA");
  EXPECT_EQ(items[0].data, Bytes(17, 4));

  std::vector<uint8_t> data;
  EXPECT_EQ(FindResourceBytes(image.data(), image.size(), kResourceTypeVersion, 1, kAnyLanguage, &data), PeStatus::Ok);
  EXPECT_EQ(data, Bytes(200, 3));
  // A definite language has to match exactly: the version leaf is stored under 1033, and asking
  // for 1031 does not fall back to it.
  EXPECT_EQ(FindResourceBytes(image.data(), image.size(), kResourceTypeVersion, 1, 1031, &data), PeStatus::NotFound);
  EXPECT_EQ(FindResourceBytes(image.data(), image.size(), kResourceTypeRcData, 3000, kAnyLanguage, &data),
            PeStatus::NotFound);
}

TEST(PeRead, RefusesWhatIsNotAPe32Image) {
  std::vector<uint8_t> good = BuildFixturePe(TypicalStub());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    PeStatus expected;
  };
  // The statuses separate two kinds of failure. The first five cases are not recognised as PE32 at
  // all; the last two have valid signatures but end before the structures their headers describe.
  std::vector<Case> cases;
  cases.push_back({"empty", {}, PeStatus::NotPe32});
  cases.push_back({"bare MZ", {'M', 'Z'}, PeStatus::NotPe32});
  {
    auto b = good;
    // The little-endian bytes give 0x7FFFFFF0, so close to the signed 32-bit maximum that adding a
    // header size in signed arithmetic would overflow rather than fail a bounds check.
    b[0x3C] = 0xF0, b[0x3D] = 0xFF, b[0x3E] = 0xFF, b[0x3F] = 0x7F;  // e_lfanew far outside
    cases.push_back({"lfanew outside", b, PeStatus::NotPe32});
  }
  {
    auto b = good;
    b[0x40] = 'N';
    cases.push_back({"no PE signature", b, PeStatus::NotPe32});
  }
  {
    FixtureOptions o = TypicalStub();
    o.pe32Plus = true;
    cases.push_back({"64-bit image", BuildFixturePe(o), PeStatus::NotPe32});
  }
  {
    auto b = good;
    // The signature is at 0x40, so the optional header starts at 0x58 and, at the usual 0xE0
    // bytes, the section table at 0x138. The first 40-byte entry would end at 0x160, past the cut.
    b.resize(0x150);  // headers cut inside the section table
    cases.push_back({"truncated section table", b, PeStatus::Malformed});
  }
  {
    auto b = good;
    b.resize(0x900);  // the last section's raw data runs past the end
    cases.push_back({"truncated sections", b, PeStatus::Malformed});
  }
  for (const Case& c : cases) {
    PeLayout layout;
    EXPECT_EQ(ParsePe32(c.bytes.data(), c.bytes.size(), &layout), c.expected) << c.what;
    std::vector<uint8_t> copy = c.bytes;
    // Replacing must report the same status as parsing and leave the caller's buffer as it was,
    // hence the comparison of the copy.
    EXPECT_EQ(ReplaceResource(&copy, 16, 1, 1033, {1, 2, 3}), c.expected) << c.what;
    EXPECT_EQ(copy, c.bytes) << c.what;
  }
}

TEST(PeRead, ATreeThatPointsAtItselfIsRefusedNotWalkedForever) {
  FixtureOptions o;
  o.resources = {{kResourceTypeRcData, 1, u"", 0, Bytes(8, 0)}};
  std::vector<uint8_t> image = BuildFixturePe(o);
  // The language-level entry's data offset turned into a subdirectory link to the root.
  PeLayout layout;
  ASSERT_EQ(ParsePe32(image, &layout), PeStatus::Ok);
  uint32_t root = layout.sections[1].PointerToRawData;
  // Skips the 16-byte directory header and the entry's 4-byte name field. The top bit marks a
  // subdirectory; the rest is an offset from the start of the resource section, so root is added
  // again at each use.
  uint32_t typeDir = U32(image, root + 16 + 4) & 0x7FFFFFFF;
  uint32_t nameDir = U32(image, root + typeDir + 16 + 4) & 0x7FFFFFFF;
  // Subdirectory bit set and offset 0, which is the root directory itself.
  uint32_t loop = 0x80000000u;
  std::memcpy(image.data() + root + nameDir + 16 + 4, &loop, 4);
  std::vector<ResourceItem> items;
  EXPECT_EQ(ReadResourceTree(image.data(), image.size(), layout, &items), PeStatus::Malformed);
  // A type entry that links back to the root recurses only to the fixed depth.
  image = BuildFixturePe(o);
  // root and layout from the first image still apply, because the same options give the same
  // layout.
  std::memcpy(image.data() + root + 16 + 4, &loop, 4);
  EXPECT_EQ(ReadResourceTree(image.data(), image.size(), layout, &items), PeStatus::Malformed);
}

TEST(PeRewrite, ReplacesOneResourceAndKeepsEverythingElse) {
  FixtureOptions o = TypicalStub();
  std::vector<uint8_t> before = BuildFixturePe(o);
  std::vector<uint8_t> image = before;
  // Big enough to outgrow the resource section's page and push .reloc up.
  std::vector<uint8_t> version = Bytes(9000, 77);
  ASSERT_EQ(ReplaceResource(&image, kResourceTypeVersion, 1, 1033, version), PeStatus::Ok);

  std::vector<ResourceItem> items = ReadAll(image);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(Find(items, kResourceTypeVersion, 1, 1033)->data, version);
  EXPECT_EQ(Find(items, kResourceTypeRcData, 5, 0)->data, Bytes(300, 1));
  EXPECT_EQ(Find(items, 3, 1, 1033)->data, Bytes(744, 2));
  EXPECT_EQ(items[0].type.name, u"MYDATA");
  EXPECT_EQ(items[0].language, 1031);

  PeLayout layout;
  ASSERT_EQ(ParsePe32(image, &layout), PeStatus::Ok);
  const PeSectionHeader& rsrc = layout.sections[1];
  const PeSectionHeader& reloc = layout.sections[2];
  const PeOptionalHeader32& opt = layout.optional;
  EXPECT_EQ(rsrc.VirtualAddress, tarn::test::kFixtureResourceRva);
  EXPECT_GE(rsrc.VirtualSize, 9000u);
  EXPECT_EQ(rsrc.SizeOfRawData % tarn::test::kFixtureFileAlign, 0u);
  // Raw data covers the whole virtual size, so no part of the tree depends on the loader's zero
  // fill.
  EXPECT_GE(rsrc.SizeOfRawData, rsrc.VirtualSize);
  EXPECT_EQ(opt.DataDirectory[kDirResource].VirtualAddress, rsrc.VirtualAddress);
  EXPECT_EQ(opt.DataDirectory[kDirResource].Size, rsrc.VirtualSize);
  // .reloc moved up in memory and in the file, and its directory with it.
  EXPECT_GE(reloc.VirtualAddress, rsrc.VirtualAddress + rsrc.VirtualSize);
  EXPECT_EQ(reloc.VirtualAddress % tarn::test::kFixtureSectionAlign, 0u);
  EXPECT_EQ(opt.DataDirectory[kDirBaseReloc].VirtualAddress, reloc.VirtualAddress);
  EXPECT_EQ(reloc.PointerToRawData, rsrc.PointerToRawData + rsrc.SizeOfRawData);
  // The page address names the code section, which did not move, so it must stay the same although
  // the block itself has moved.
  EXPECT_EQ(U32(image, reloc.PointerToRawData), 0x1000u);  // the block's page, intact
  // An 8-byte block header and two 16-bit entries.
  EXPECT_EQ(U32(image, reloc.PointerToRawData + 4), 12u);
  // .reloc is the last section and fits in one page, so the image ends one section alignment after
  // its start.
  EXPECT_EQ(opt.SizeOfImage, reloc.VirtualAddress + tarn::test::kFixtureSectionAlign);
  // The code section is untouched, the overlay follows byte for byte.
  EXPECT_TRUE(std::equal(before.begin() + 0x200, before.begin() + 0x400, image.begin() + 0x200));
  std::vector<uint8_t> tail(image.end() - 5000, image.end());
  EXPECT_EQ(tail, o.overlay);
  EXPECT_EQ(image.size(), reloc.PointerToRawData + reloc.SizeOfRawData + 5000);
  // The checksum is computed as if its own field were zero, so it can be recomputed over the
  // finished image and compared with the stored value.
  EXPECT_EQ(opt.CheckSum, ComputePeChecksum(image.data(), image.size(), layout.optionalOffset + kOptCheckSumOffset));
  EXPECT_NE(opt.CheckSum, 0u);
}

TEST(PeRewrite, AddsAMissingResourceAndShrinksWhenSmaller) {
  FixtureOptions o;
  o.resources = {{kResourceTypeRcData, 3000, u"", 0, Bytes(4000, 5)}};
  // With nothing behind the resources, the section can grow and shrink without moving another one.
  o.after = AfterResources::None;
  std::vector<uint8_t> image = BuildFixturePe(o);
  ASSERT_EQ(ReplaceResource(&image, kResourceTypeVersion, 1, 1033, Bytes(60, 6)), PeStatus::Ok);
  std::vector<ResourceItem> items = ReadAll(image);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(Find(items, kResourceTypeVersion, 1, 1033)->data, Bytes(60, 6));
  EXPECT_EQ(Find(items, kResourceTypeRcData, 3000, 0)->data, Bytes(4000, 5));
  // A second language of the same id is added beside, not over, the first.
  ASSERT_EQ(ReplaceResource(&image, kResourceTypeVersion, 1, 1031, Bytes(10, 7)), PeStatus::Ok);
  EXPECT_EQ(ReadAll(image).size(), 3u);
  // Replacing the big one with little data shrinks the file.
  size_t grown = image.size();
  // The file changes in steps of 0x200, so the cut has to be large to show: 3996 bytes less frees
  // at least seven steps.
  ASSERT_EQ(ReplaceResource(&image, kResourceTypeRcData, 3000, 0, Bytes(4, 8)), PeStatus::Ok);
  EXPECT_LT(image.size(), grown);
  EXPECT_EQ(Find(ReadAll(image), kResourceTypeRcData, 3000, 0)->data, Bytes(4, 8));
}

TEST(PeRewrite, MovesDebugDataThatFollowsTheResources) {
  FixtureOptions o = TypicalStub();
  o.withDebugDirectory = true;
  std::vector<uint8_t> image = BuildFixturePe(o);
  ASSERT_EQ(ReplaceResource(&image, kResourceTypeVersion, 1, 1033, Bytes(3000, 1)), PeStatus::Ok);
  // The code section's raw data starts at 0x200 and the debug record lies 0x100 into it. Offset 24
  // in the record is PointerToRawData, a file offset that must be corrected when the data moves.
  uint32_t dataAt = U32(image, 0x200 + 0x100 + 24);
  ASSERT_LT(dataAt + 18, image.size());
  // 18 bytes are the 17 characters and the terminating zero.
  EXPECT_EQ(std::memcmp(image.data() + dataAt, "DEBUGDATA-FIXTURE", 18), 0);
}

TEST(PeRewrite, RefusesWhatCannotBeRewrittenSafely) {
  struct Case {
    const char* what;
    FixtureOptions options;
    size_t newSize;
  };
  std::vector<Case> cases;
  {
    FixtureOptions o = TypicalStub();
    o.after = AfterResources::Data;  // a data section cannot move in memory
    // 9000 bytes would force the data section to move. The other cases use 10 bytes, so size
    // cannot be the reason for their refusal.
    cases.push_back({"data section after the resources", o, 9000});
  }
  {
    FixtureOptions o = TypicalStub();
    // A signature covers the file's contents, so changing a resource would invalidate it.
    o.signedImage = true;
    cases.push_back({"signed image", o, 10});
  }
  {
    FixtureOptions o = TypicalStub();
    o.withResourceSection = false;
    cases.push_back({"no resource section", o, 10});
  }
  for (const Case& c : cases) {
    std::vector<uint8_t> before = BuildFixturePe(c.options);
    std::vector<uint8_t> image = before;
    EXPECT_EQ(ReplaceResource(&image, kResourceTypeVersion, 1, 1033, Bytes(c.newSize, 1)), PeStatus::CannotRewrite)
        << c.what;
    EXPECT_EQ(image, before) << c.what;
  }
  // The same data section is fine while the new tree still fits its page.
  FixtureOptions o = TypicalStub();
  o.after = AfterResources::Data;
  std::vector<uint8_t> image = BuildFixturePe(o);
  // 600 bytes and the 1061 of the other leaves, with the directories, stay below 0x1000, so the
  // next section keeps its address.
  ASSERT_EQ(ReplaceResource(&image, kResourceTypeVersion, 1, 1033, Bytes(600, 1)), PeStatus::Ok);
  PeLayout layout;
  ASSERT_EQ(ParsePe32(image, &layout), PeStatus::Ok);
  EXPECT_EQ(layout.sections[2].VirtualAddress, 0x3000u);
  EXPECT_EQ(image[layout.sections[2].PointerToRawData], 0x5A);  // moved in the file, intact
}
