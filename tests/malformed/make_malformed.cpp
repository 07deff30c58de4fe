// make_malformed OUT_DIR: writes small plain archives that extraction must
// refuse, one fault each, for the check that runs list, test and extract
// over them. Built with the library's own writer so that only the named
// fault differs from a sound archive.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"
#include "platform/file_handle.h"

namespace {

constexpr int64_t kVolumeHeader = 12;  // before the archive in a plain archive file
constexpr int64_t kBlockEdge = -2;     // recorded size: the end of the first block

// What is changed after writing: a value of `bytes` bytes at a field of a
// descriptor slot, or of the first block frame of its data.
enum class Patch { None, SlotType, SlotPosition, FrameMagic };

struct Damage {
  Patch patch = Patch::None;
  unsigned char sub = 0;
  int64_t value = 0;
};

bool PatchFile(const std::string& path, int64_t position, int64_t value, size_t bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(kVolumeHeader + position);
  file.write(reinterpret_cast<const char*>(&value), static_cast<std::streamsize>(bytes));
  return static_cast<bool>(file);
}

int ApplyDamage(const std::string& path, const Damage& damage) {
  if (damage.patch == Patch::None) return TARN_OK;
  CTarnArchive archive;
  int result = archive.OpenArchiveFile(path.c_str(), 1);
  int64_t slotAt = 0;
  DESCRIPTOR slot;
  if (result == TARN_OK) result = archive.GetDescriptorOffset(0, damage.sub, slotAt);
  if (result == TARN_OK) result = archive.RawRead(slotAt, reinterpret_cast<char*>(&slot), sizeof(slot));
  archive.Close();
  if (result != TARN_OK) return result;
  bool patched = false;
  switch (damage.patch) {
    case Patch::SlotType: patched = PatchFile(path, slotAt + offsetof(DESCRIPTOR, dwType), damage.value, 4); break;
    case Patch::SlotPosition:
      patched = PatchFile(path, slotAt + offsetof(DESCRIPTOR, llDataPosition), damage.value, 8);
      break;
    case Patch::FrameMagic: patched = PatchFile(path, slot.llDataPosition, damage.value, 4); break;
    case Patch::None: break;
  }
  return patched ? TARN_OK : TARN_ERR_WRITE;
}

int WriteEntry(CTarnArchive& archive, const char* name, const std::vector<uint32_t>& blocks, bool random,
               int64_t recorded) {
  CLongFileDescriptor entry(&archive);
  int result = entry.Create(name);
  uint32_t total = 0;
  uint32_t x = 99;
  for (uint32_t length : blocks) {
    if (result != TARN_OK) break;
    std::vector<unsigned char> bytes(length, 0);
    if (random)
      for (auto& b : bytes) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
    result = entry.WriteCompressedBlock(bytes.data(), length);
    total += length;
  }
  LONG_FILE_DATA info;
  if (result == TARN_OK) result = entry.GetFileInfo(&info);
  if (result == TARN_OK) {
    info.dwFileAttributes = 0x80;
    info.dwFileSize = recorded == kBlockEdge ? blocks.front() : recorded >= 0 ? static_cast<uint32_t>(recorded) : total;
    result = entry.SetFileInfo(&info);
  }
  const int closed = entry.Close();
  return result != TARN_OK ? result : closed;
}

// Entries named name (and name with a digit for each further one), whose
// blocks are the given lengths of bytes, recorded with their length (or
// recorded bytes), then damaged as asked.
int WriteArchive(const std::string& path, const char* name, const std::vector<uint32_t>& blocks, bool random,
                 int64_t recorded = -1, bool compact = false, unsigned entries = 1, const Damage& damage = {}) {
  int result = TARN_OK;
  {
    CTarnArchive archive;
    archive.SetCompactRecords(compact);
    ARCHIVE_HEADER header;
    std::memset(&header, 0, sizeof(header));
    result = archive.CreateArchive(path.c_str(), &header);
    for (unsigned k = 0; result == TARN_OK && k < entries; ++k) {
      const std::string entryName = k == 0 ? std::string(name) : std::string(name) + std::to_string(k);
      result = WriteEntry(archive, entryName.c_str(), blocks, random, recorded);
    }
    const int closed = archive.Close();
    if (result == TARN_OK) result = closed;
  }
  return result == TARN_OK ? ApplyDamage(path, damage) : result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_malformed OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  struct Case {
    const char* file;
    const char* entry;
    std::vector<uint32_t> blocks;
    bool random;
    int64_t recorded = -1;
    bool compact = false;
    unsigned entries = 1;
    Damage damage = {};
  } cases[] = {
      {"sound.tarn", "sound.bin", {16384, 100}, true},
      {"decodes-65535.tarn", "zeros.bin", {65535}, false},   // one compressed block larger than extraction's buffer
      {"stored-40000.tarn", "random.bin", {40000}, true},    // one stored block larger than extraction's buffer
      {"parent-name.tarn", "..\\evil.txt", {10}, true},
      {"inner-parent-name.tarn", "a\\..\\..\\evil.txt", {10}, true},
      {"absolute-name.tarn", "\\evil.txt", {10}, true},
      {"drive-name.tarn", "C:evil.txt", {10}, true},
      {"device-name.tarn", "nul.txt", {10}, true},           // a device on Windows: no file would appear
      {"stream-name.tarn", "evil.txt:s", {10}, true},        // an alternate stream of evil.txt
      // A recorded size that ends before the entry's blocks do.
      {"size-zero.tarn", "cut.bin", {16384, 100}, true, 0},
      {"size-at-block-edge.tarn", "cut.bin", {16384, 100}, true, kBlockEdge},
      // Compact records: a file the catalogue keeps a record for but the
      // index no longer lists, the catalogue past the archive's end, and a
      // frame without the checksum every 1.1 writer gives.
      {"compact-slot-deleted.tarn", "kept.bin", {100}, true, -1, true, 2, {Patch::SlotType, 1, DESCRIPTOR_TYPE_DELETED}},
      {"compact-catalogue-outside.tarn", "kept.bin", {100}, true, -1, true, 1, {Patch::SlotPosition, 1, 1 << 30}},
      {"compact-old-magic.tarn", "kept.bin", {100}, true, -1, true, 1, {Patch::FrameMagic, 0, DATA_BLOCK_MAGIC}},
  };
  int status = 0;
  for (const Case& c : cases) {
    const std::string path = tarn::platform::JoinDirectoryAndName(dir, c.file);
    int result = WriteArchive(path, c.entry, c.blocks, c.random, c.recorded, c.compact, c.entries, c.damage);
    if (result != TARN_OK) {
      std::fprintf(stderr, "make_malformed: %s: %d (%s)\n", c.file, result, TarnResultText(result));
      status = 1;
    }
  }
  return status;
}
