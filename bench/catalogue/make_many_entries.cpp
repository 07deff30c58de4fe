// make_many_entries OUT COUNT: a plain archive with compact records of COUNT
// entries of 24 bytes each (names d<k>\f<n>.txt, a thousand to a folder),
// written with the library's own writer: what the extraction memory figures
// of run_memory.sh are taken on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/format/result_codes.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"

constexpr uint32_t kEntrySize = 23;  // "entry " and 17 digits

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_many_entries OUT COUNT\n");
    return 2;
  }
  const unsigned long count = std::strtoul(argv[2], nullptr, 10);
  CTarnArchive archive;
  archive.SetCompactRecords(true);
  ARCHIVE_HEADER header;
  std::memset(&header, 0, sizeof(header));
  int result = archive.CreateArchive(argv[1], &header);
  for (unsigned long i = 0; result == TARN_OK && i < count; ++i) {
    const std::string name = "d" + std::to_string(i / 1000) + "\\f" + std::to_string(i) + ".txt";
    char bytes[32];
    std::snprintf(bytes, sizeof(bytes), "entry %017lu", i % 100000000000000000ul);
    CLongFileDescriptor entry(&archive);
    result = entry.Create(name.c_str());
    if (result == TARN_OK) result = entry.WriteCompressedBlock(bytes, kEntrySize);
    LONG_FILE_DATA info;
    if (result == TARN_OK) result = entry.GetFileInfo(&info);
    if (result == TARN_OK) {
      info.dwFileAttributes = 0x20;
      info.dwFileSize = kEntrySize;
      result = entry.SetFileInfo(&info);
    }
    const int closed = entry.Close();
    if (result == TARN_OK) result = closed;
  }
  const int closed = archive.Close();
  if (result == TARN_OK) result = closed;
  if (result != TARN_OK) {
    std::fprintf(stderr, "make_many_entries: %s: %d (%s)\n", argv[1], result, TarnResultText(result));
    return 1;
  }
  return 0;
}
