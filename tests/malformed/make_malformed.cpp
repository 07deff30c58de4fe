// make_malformed OUT_DIR: writes small plain archives that extraction must
// refuse, one fault each, for the check that runs list, test and extract
// over them. Built with the library's own writer so that only the named
// fault differs from a sound archive.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"
#include "platform/file_handle.h"

namespace {

// One entry named name whose blocks are the given lengths of bytes.
int WriteArchive(const std::string& path, const char* name, const std::vector<uint32_t>& blocks, bool random) {
  CTarnArchive archive;
  ARCHIVE_HEADER header;
  std::memset(&header, 0, sizeof(header));
  int result = archive.CreateArchive(path.c_str(), &header);
  if (result != TARN_OK) return result;
  CLongFileDescriptor entry(&archive);
  result = entry.Create(name);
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
    info.dwFileSize = total;
    result = entry.SetFileInfo(&info);
  }
  int closed = entry.Close();
  int archiveClosed = archive.Close();
  return result != TARN_OK ? result : closed != TARN_OK ? closed : archiveClosed;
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
  };
  int status = 0;
  for (const Case& c : cases) {
    const std::string path = tarn::platform::JoinDirectoryAndName(dir, c.file);
    int result = WriteArchive(path, c.entry, c.blocks, c.random);
    if (result != TARN_OK) {
      std::fprintf(stderr, "make_malformed: %s: %d (%s)\n", c.file, result, TarnResultText(result));
      status = 1;
    }
  }
  return status;
}
