/*
 * Builds small 32-bit Windows executables and version resources as byte vectors, and carries such
 * bytes to and from files in a temporary folder. BuildFixturePe gathers the sections with their
 * addresses, gives them file offsets, fills in the headers and then appends the bodies, so sizes
 * are known before the fields that hold them are written. Its resource section comes from
 * BuildTree, and a type 16 entry there can carry the output of BuildFixtureVersion. Offsets of
 * appended parts are taken from the current image size, so the order of the appends matters.
 */
#include "tests/image/pe_fixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif
#include <fstream>
#include <map>

namespace tarn::test {

namespace {

// Writes the low 16 bits, low byte first, and extends the vector with zeros if the position lies
// beyond its end. The relocation block is built from an empty vector this way.
void P16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
// Writes the low half first, so 0xFEEF04BD becomes the bytes BD 04 EF FE.
void P32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  P16(b, at, v & 0xFFFF);
  P16(b, at + 2, v >> 16);
}
// Rounds up to a multiple of a, which must not be 0: Up(13, 4) is 16 and Up(16, 4) stays 16.
uint32_t Up(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// Key for sorting: named types first (by text), then ids.
struct TypeKey {
  bool named;
  std::u16string name;
  uint16_t id;
  // The resource format wants named entries before numbered ones and each group in ascending
  // order. When exactly one key is named, returning named puts that one first.
  bool operator<(const TypeKey& o) const {
    if (named != o.named) return named;
    return named ? name < o.name : id < o.id;
  }
};

// A resource tree laid out the plain way: all directories, then the name
// strings, then the data entries, then the data, each datum 4-aligned.
std::vector<uint8_t> BuildTree(const std::vector<FixtureResource>& resources, uint32_t rva) {
  // The nesting mirrors the three directory levels of type, id and language, and the maps supply
  // the sorted order. Two resources with the same three keys share a slot, so the later one
  // replaces the earlier.
  std::map<TypeKey, std::map<uint16_t, std::map<uint16_t, const FixtureResource*>>> tree;
  for (const auto& r : resources) {
    TypeKey k{!r.typeName.empty(), r.typeName, r.type};
    tree[k][r.id][r.language] = &r;
  }
  // The first pass only measures: a directory takes 16 bytes plus 8 per entry. Two types with one
  // id and one language each give 32 + 2 * (24 + 24) = 128 bytes, so two 16-byte data entries
  // start at 128 and the data at 160.
  uint32_t dirs = 16 + 8 * uint32_t(tree.size());
  uint32_t leaves = 0;
  uint32_t names = 0;
  for (auto& [k, ids] : tree) {
    dirs += 16 + 8 * uint32_t(ids.size());
    // A name is stored as a 16-bit length and its characters, without a terminator.
    if (k.named) names += 2 + 2 * uint32_t(k.name.size());
    for (auto& [id, langs] : ids) {
      dirs += 16 + 8 * uint32_t(langs.size());
      leaves += uint32_t(langs.size());
    }
  }
  uint32_t namePos = dirs;
  uint32_t leafPos = Up(namePos + names, 4);
  uint32_t dataPos = leafPos + 16 * leaves;
  std::vector<uint8_t> out(dataPos, 0);
  // The second pass hands out directory positions from here with the same sizes as the first pass.
  // If the two disagreed, directories would run into the names.
  uint32_t nextDir = 16 + 8 * uint32_t(tree.size());
  uint32_t named = 0;
  for (auto& [k, ids] : tree) named += k.named;
  P16(out, 12, named);
  P16(out, 14, uint32_t(tree.size()) - named);
  uint32_t slot = 16;
  for (auto& [k, ids] : tree) {
    if (k.named) {
      // The high bit marks the value as the offset of a name string. Without it, the field holds a
      // numeric id.
      P32(out, slot, namePos | 0x80000000u);
      P16(out, namePos, uint32_t(k.name.size()));
      for (size_t i = 0; i < k.name.size(); ++i) P16(out, namePos + 2 + 2 * i, k.name[i]);
      namePos += 2 + 2 * uint32_t(k.name.size());
    } else {
      P32(out, slot, k.id);
    }
    uint32_t typeDir = nextDir;
    // Here the high bit says that the offset leads to another directory. The language level leaves
    // it clear, because its offset leads to a data entry.
    P32(out, slot + 4, typeDir | 0x80000000u);
    slot += 8;
    nextDir += 16 + 8 * uint32_t(ids.size());
    P16(out, typeDir + 14, uint32_t(ids.size()));
    uint32_t idSlot = typeDir + 16;
    for (auto& [id, langs] : ids) {
      uint32_t nameDir = nextDir;
      nextDir += 16 + 8 * uint32_t(langs.size());
      P32(out, idSlot, id);
      P32(out, idSlot + 4, nameDir | 0x80000000u);
      idSlot += 8;
      P16(out, nameDir + 14, uint32_t(langs.size()));
      uint32_t langSlot = nameDir + 16;
      for (auto& [lang, res] : langs) {
        P32(out, langSlot, lang);
        P32(out, langSlot + 4, leafPos);
        langSlot += 8;
        uint32_t at = Up(uint32_t(out.size()), 4);
        out.resize(at + res->data.size());
        // An empty vector may return a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!res->data.empty()) std::memcpy(out.data() + at, res->data.data(), res->data.size());
        // Data entries hold an address in the loaded image, unlike the other offsets, which count
        // from the start of the tree. The section must therefore be placed at the rva passed in.
        P32(out, leafPos, rva + at);
        P32(out, leafPos + 4, uint32_t(res->data.size()));
        leafPos += 16;
      }
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> BuildFixturePe(const FixtureOptions& o) {
  // The signature and file header take 4 + 20 bytes and the optional header 224, so the section
  // table starts at 0x138. Three entries of 40 bytes end at 0x1B0, within the 0x200 bytes of
  // headers.
  constexpr uint32_t kPe = 0x40, kOpt = kPe + 24, kSections = kOpt + 224;
  std::vector<uint8_t> img(0x200, 0);
  img[0] = 'M', img[1] = 'Z';
  P32(img, 0x3C, kPe);
  std::memcpy(img.data() + kPe, "PE\0\0", 4);

  struct Sec {
    const char* name;
    uint32_t rva, vsize, raw, rawSize, flags;
    std::vector<uint8_t> bytes;
  };
  std::vector<Sec> secs;
  std::vector<uint8_t> code(0x200, 0);
  code[0] = 0x31, code[1] = 0xC0, code[2] = 0xC3;  // xor eax, eax; ret
  secs.push_back({".text", 0x1000, 0x200, 0, 0, 0x60000020, code});
  uint32_t nextRva = kFixtureResourceRva;
  uint32_t resourceSize = 0;
  if (o.withResourceSection) {
    std::vector<uint8_t> tree = BuildTree(o.resources, kFixtureResourceRva);
    resourceSize = uint32_t(tree.size());
    secs.push_back({".rsrc", nextRva, resourceSize, 0, 0, 0x40000040, tree});
    // Whatever follows starts at the next section boundary after the resources, so resources that
    // outgrow their last page collide with it.
    nextRva += Up(resourceSize, kFixtureSectionAlign);
  }
  uint32_t relocRva = 0, relocSize = 0;
  if (o.after == AfterResources::BaseReloc) {
    std::vector<uint8_t> block;
    // The block covers the page at 0x1000, and its size of 12 is the 8-byte head plus two 16-bit
    // entries.
    P32(block, 0, 0x1000);
    P32(block, 4, 12);
    P16(block, 8, 0);  // two padding entries
    P16(block, 10, 0);
    relocRva = nextRva, relocSize = 12;
    secs.push_back({".reloc", nextRva, 12, 0, 0, 0x42000040, block});
    nextRva += kFixtureSectionAlign;
  } else if (o.after == AfterResources::Data) {
    std::vector<uint8_t> data(16, 0x5A);
    secs.push_back({".data", nextRva, 16, 0, 0, 0xC0000040, data});
    nextRva += kFixtureSectionAlign;
  }
  uint32_t raw = 0x200;
  uint32_t initData = 0;
  for (Sec& s : secs) {
    s.raw = raw;
    // The file size is rounded up to the file alignment, while vsize keeps the true length of the
    // content.
    s.rawSize = Up(uint32_t(s.bytes.size()), kFixtureFileAlign);
    s.bytes.resize(s.rawSize, 0);
    raw += s.rawSize;
    // Flag 0x40 marks initialised data, so the code section is not added to this total.
    if (s.flags & 0x40) initData += s.rawSize;
  }
  // File header.
  P16(img, kPe + 4, 0x14C);
  P16(img, kPe + 6, uint32_t(secs.size()));
  P16(img, kPe + 20, 224);
  // 0x0102 means executable and 32-bit. Bit 0 states that relocations were stripped, so it is set
  // just when there is no relocation section.
  P16(img, kPe + 22, 0x0102 | (relocRva ? 0 : 0x0001));
  // Optional header.
  P16(img, kOpt, o.pe32Plus ? 0x20B : 0x10B);
  P32(img, kOpt + 4, 0x200);
  P32(img, kOpt + 8, initData);
  P32(img, kOpt + 16, 0x1000);
  P32(img, kOpt + 20, 0x1000);
  P32(img, kOpt + 24, 0x2000);
  P32(img, kOpt + 28, 0x400000);
  P32(img, kOpt + 32, kFixtureSectionAlign);
  P32(img, kOpt + 36, kFixtureFileAlign);
  P16(img, kOpt + 40, 4);
  P16(img, kOpt + 48, 4);
  P32(img, kOpt + 56, nextRva);  // SizeOfImage
  P32(img, kOpt + 60, 0x200);    // SizeOfHeaders
  P16(img, kOpt + 68, 3);        // console
  P32(img, kOpt + 72, 0x100000);
  P32(img, kOpt + 76, 0x1000);
  P32(img, kOpt + 80, 0x100000);
  P32(img, kOpt + 84, 0x1000);
  // 16 directories of 8 bytes follow the 96 fixed bytes, which gives the 224 recorded above. Index
  // 2 is resources, 4 the certificate, 5 relocations and 6 debug.
  P32(img, kOpt + 92, 16);
  if (o.withResourceSection) {
    P32(img, kOpt + 96 + 8 * 2, kFixtureResourceRva);
    P32(img, kOpt + 96 + 8 * 2 + 4, resourceSize);
  }
  if (relocRva) {
    P32(img, kOpt + 96 + 8 * 5, relocRva);
    P32(img, kOpt + 96 + 8 * 5 + 4, relocSize);
  }
  for (size_t i = 0; i < secs.size(); ++i) {
    size_t at = kSections + 40 * i;
    std::memcpy(img.data() + at, secs[i].name, std::strlen(secs[i].name));
    P32(img, at + 8, secs[i].vsize);
    P32(img, at + 12, secs[i].rva);
    P32(img, at + 16, secs[i].rawSize);
    P32(img, at + 20, secs[i].raw);
    P32(img, at + 36, secs[i].flags);
  }
  // The image is still exactly 0x200 bytes long here, so appending in table order puts each body
  // at the raw offset assigned earlier.
  for (const Sec& s : secs) img.insert(img.end(), s.bytes.begin(), s.bytes.end());
  if (o.withDebugDirectory) {
    // Record in .text at 0x100; its data (not mapped) right after the sections.
    uint32_t recordAt = 0x200 + 0x100;
    uint32_t dataAt = uint32_t(img.size());
    const char kDebugData[] = "DEBUGDATA-FIXTURE";
    img.insert(img.end(), kDebugData, kDebugData + sizeof kDebugData);
    // The file offset 0x300 corresponds to address 0x1100, because .text starts at 0x200 in the
    // file and at 0x1000 in memory. Only the raw file pointer is set, so a writer that shifts file
    // contents has to correct this field as well.
    P32(img, recordAt + 12, 2);
    P32(img, recordAt + 16, sizeof kDebugData);
    P32(img, recordAt + 24, dataAt);
    P32(img, kOpt + 96 + 8 * 6, 0x1100);
    P32(img, kOpt + 96 + 8 * 6 + 4, 28);
  }
  if (o.signedImage) {
    // Unlike the other directories, this one holds a file offset. It names the first 8 bytes after
    // the image so far, which is where the overlay begins.
    P32(img, kOpt + 96 + 8 * 4, uint32_t(img.size()));
    P32(img, kOpt + 96 + 8 * 4 + 4, 8);
  }
  img.insert(img.end(), o.overlay.begin(), o.overlay.end());
  return img;
}

std::vector<uint8_t> BuildFixtureVersion(const std::u16string& name, const std::u16string& value,
                                         uint16_t v0, uint16_t v1, uint16_t v2, uint16_t v3) {
  // Hand layout: 92-byte head, StringFileInfo, one table "040904b0", one
  // string, VarFileInfo with one translation.
  auto text = [](std::vector<uint8_t>& b, size_t at, const std::u16string& s) {
    for (size_t i = 0; i <= s.size(); ++i) P16(b, at + 2 * i, i < s.size() ? s[i] : 0);
  };
  // For LegalCopyright and the value stub's own, h is 36, len is 36 + 22 = 58, table is 24 + 60 =
  // 84 and total is 92 + 36 + 84 + 68 = 280.
  uint32_t h = Up(6 + 2 * uint32_t(name.size() + 1), 4);
  uint32_t len = h + 2 * uint32_t(value.size() + 1);
  uint32_t table = 24 + Up(len, 4);
  uint32_t total = 92 + 36 + table + 68;
  std::vector<uint8_t> b(total, 0);
  P16(b, 0, total), P16(b, 2, 52), text(b, 6, u"VS_VERSION_INFO");
  P32(b, 40, 0xFEEF04BD), P32(b, 44, 0x10000);
  // Each field packs two numbers, so 1, 0, 0, 0 gives 0x00010000 and 0. The product version below
  // gets the same values.
  P32(b, 48, uint32_t(v0) << 16 | v1), P32(b, 52, uint32_t(v2) << 16 | v3);
  P32(b, 56, uint32_t(v0) << 16 | v1), P32(b, 60, uint32_t(v2) << 16 | v3);
  P32(b, 64, 0x3F), P32(b, 72, 0x40004), P32(b, 76, 1);
  P16(b, 92, 36 + table), P16(b, 96, 1), text(b, 98, u"StringFileInfo");
  P16(b, 128, table), P16(b, 132, 1), text(b, 134, u"040904b0");
  // The value length of a text counts characters with the terminator, whereas len counts bytes and
  // leaves out the padding after the string.
  P16(b, 152, len), P16(b, 154, uint32_t(value.size() + 1)), P16(b, 156, 1);
  text(b, 158, name);
  text(b, 152 + h, value);
  size_t v = 128 + table;
  P16(b, v, 68), P16(b, v + 4, 1), text(b, v + 6, u"VarFileInfo");
  P16(b, v + 32, 36), P16(b, v + 34, 4), text(b, v + 38, u"Translation");
  // Language and code page must match the table's key 040904b0, since readers use this pair to
  // find the table.
  P16(b, v + 64, 0x0409), P16(b, v + 66, 0x04B0);
  return b;
}

// If the file cannot be opened, the stream is already in a failed state, the write does nothing
// and the result is false.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers should
// check the size before indexing.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the process's folder but not the entry called name, which the caller has to make itself.
std::string TempPath(const std::string& name) {
  // One folder per process: CTest runs the cases of a program side by side.
#if defined(_WIN32)
  const long pid = static_cast<long>(_getpid());
#else
  const long pid = static_cast<long>(getpid());
#endif
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tarn-image-tests-" + std::to_string(pid));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

}  // namespace tarn::test
