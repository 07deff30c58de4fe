// tarnpack test: decodes every block of every live entry as extraction
// would and checks that the blocks add up to the entry's recorded length.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"
#include "archive/structure/tarn_find_file.h"
#include "packager/file_packager.h"
#include "packager/solid_reader.h"
#include "support/entry_name_rules.h"
#include "tools/tarnpack/archive_problem.h"
#include "tools/tarnpack/cli.h"
#include "tools/tarnpack/command.h"
#include "tools/tarnpack/display_name.h"
#include "tools/tarnpack/name_pattern.h"
#include "tools/tarnpack/package_text.h"
#include "tools/tarnpack/solid_archive.h"

namespace tarnpack {
namespace {

// Empty when extraction would take the entry as it is, else why it would
// not: the same name rules on the same name (name is the entry's name decoded
// from the archive's code page, as extraction sees it), the same block buffer
// and the same length checks as extraction, and no blocks beyond the
// recorded length.
// Counts what a solid group hands out for an entry.
class CountingSink : public SolidSink {
 public:
  bool Take(const uint8_t*, size_t length) override {
    m_count += length;
    return true;
  }

 private:
  uint64_t m_count = 0;
};

std::string TestSolidMember(SolidReader& solid, const SolidMember& member) {
  CountingSink sink;
  const tarn::Status status = solid.Read(member, sink);
  if (status.IsOk()) return {};
  char text[100];
  std::snprintf(text, sizeof(text), "%d (%s)", status.Code(), TarnResultText(status.Code()));
  return status.Message().empty() ? std::string(text) : std::string(text) + ": " + status.Message();
}

std::string TestEntry(CTarnArchive& archive, uint32_t id, unsigned char sub, const std::string& name,
                      std::vector<unsigned char>& buffer, SolidReader& solid) {
  CLongFileDescriptor entry(&archive);
  int result = entry.Open(id, sub);
  char text[300];
  if (result != TARN_OK) {
    std::snprintf(text, sizeof(text), "cannot be opened: %d (%s)", result, TarnResultText(result));
    return text;
  }
  LONG_FILE_DATA info;
  entry.GetFileInfo(&info);
  const char* problem = EntryNameProblem(name.c_str(), EntryNameUse::Extract);
  if (problem == nullptr && !IsSafeEntryName(name.c_str())) problem = "would land outside the destination folder";
  if (problem != nullptr) {
    std::snprintf(text, sizeof(text), "%d (%s): the name %s", TARN_ERR_OUTPUT_CREATE,
                  TarnResultText(TARN_ERR_OUTPUT_CREATE), problem);
    return text;
  }
  if (const SolidMember* member = solid.Index().Find(CatalogueSlot(id, sub))) return TestSolidMember(solid, *member);
  uint32_t dataSize = 0;
  entry.GetFileDataSize(dataSize);
  uint32_t remaining = info.dwFileSize;
  uint32_t block = 0;
  for (; remaining != 0; ++block) {
    uint32_t length = 0;
    result = entry.ReadCompressedBlock(buffer.data(), PACKAGER_BLOCK_LIMITS, length);
    if (result != TARN_OK) {
      std::snprintf(text, sizeof(text), "block %" PRIu32 ": %d (%s)", block, result, TarnResultText(result));
      return text;
    }
    if (length > remaining) {
      std::snprintf(text, sizeof(text), "%d (%s): block %" PRIu32 " ends %" PRIu32 " bytes past the recorded length %" PRIu32,
                    TARN_ERR_TOO_LONG, TarnResultText(TARN_ERR_TOO_LONG), block, length - remaining, info.dwFileSize);
      return text;
    }
    remaining -= length;
  }
  uint32_t pointer = 0;
  entry.GetFilePointer(pointer);
  if (pointer < dataSize) {
    std::snprintf(text, sizeof(text), "%" PRIu32 " bytes of blocks follow the recorded length %" PRIu32,
                  dataSize - pointer, info.dwFileSize);
    return text;
  }
  return {};
}

void Help(std::FILE* out);

int Run(int argc, char** argv) {
  CommandLine line("test");
  std::vector<std::string> arguments;
  line.Positionals(arguments);
  if (int parsed = line.Parse(argc, argv, Help); parsed >= 0) return parsed;
  if (arguments.empty()) return UsageError("test", "missing FILE");
  const std::string file = arguments[0];
  const char* path = file.c_str();
  EntrySelection selection({arguments.begin() + 1, arguments.end()});
  const bool verbose = line.Common().verbose, quiet = line.Common().quiet;

  CTarnArchive archive;
  archive.SetPrompt(VolumeWatch());
  std::string damage;
  int result = OpenForReading(archive, path, damage);
  if (result == TARN_ERR_DAMAGED_INDEX) {
    std::printf("damaged: the table of entries: %s\n", damage.c_str());
    std::fprintf(stderr, "tarnpack test: %s: %s\n", path, TarnResultText(result));
    return EXIT_PARTIAL;
  }
  if (result != TARN_OK) {
    std::fprintf(stderr, "tarnpack test: %s: %s\n", path,
                 ArchiveProblem(file, result, archive.LastStatus()).c_str());
    return EXIT_FAILED;
  }
  std::vector<unsigned char> buffer(PACKAGER_BLOCK_ROOM);
  SolidReader solid(archive, SolidGroupsOf(archive));
  unsigned tested = 0, damaged = 0;
  CTarnFindFile find(&archive);
  const unsigned codePage = ArchiveCodePage(archive);
  for (result = find.FindFirstFileA(nullptr); result == TARN_OK; result = find.FindNextFileA()) {
    const std::string name = DecodeFromPackage(find.m_szFoundName, codePage);
    if (!selection.Selects(name)) continue;
    ++tested;
    std::string problem = TestEntry(archive, find.m_dwFoundId, find.m_bFoundSub, name, buffer, solid);
    if (!problem.empty()) {
      ++damaged;
      // A missing volume is no damage to the archive: say which one.
      const std::string volume = VolumeProblem(archive.LastStatus());
      std::printf("%s: %s: %s\n", volume.empty() ? "damaged" : "unreadable", DisplayName(name).c_str(),
                  volume.empty() ? problem.c_str() : volume.c_str());
    } else if (verbose) {
      std::printf("sound: %s\n", DisplayName(name).c_str());
    }
  }
  bool searchFailed = result != TARN_ERR_NO_MORE_ENTRIES;
  if (searchFailed)
    std::printf("damaged: the table of entries: %d (%s)\n", result,
                FailureText(archive.LastStatus(), result, file).c_str());
  if (!quiet)
    std::printf("%u %s tested, %u sound, %u damaged%s\n", tested, tested == 1 ? "entry" : "entries",
                tested - damaged, damaged, searchFailed ? ", table of entries damaged" : "");
  const std::vector<std::string> unmatched = selection.Unmatched();
  for (const std::string& p : unmatched)
    std::fprintf(stderr, "tarnpack test: %s: no entry matches %s\n", path, DisplayName(p).c_str());
  if (!unmatched.empty() && tested == 0) return EXIT_FAILED;
  return damaged || searchFailed || !unmatched.empty() ? EXIT_PARTIAL : EXIT_OK;
}

void Help(std::FILE* out) {
  std::fprintf(out,
               "usage: tarnpack test [-q|-v] FILE [NAME|PATTERN...]\n"
               "\n"
               "Decodes every block of every live entry of a package or plain archive (or\n"
               "of those a NAME or PATTERN selects, as in tarnpack list) as extraction\n"
               "would (its name rules, block sizes and checksums) and checks that each\n"
               "entry's blocks add up to its recorded length. Prints one line per damaged\n"
               "entry (-v: per entry) and a summary (-q: no summary).\n"
               "\n"
               "Exit status: 0 all entries sound, 1 some entry damaged or a PATTERN matched\n"
               "nothing, 2 FILE cannot be opened as an archive, nothing matched, or bad usage.\n");
}

CommandRegistrar reg({"test", "check that every entry of a package or archive decodes", Run, Help});

}  // namespace
}  // namespace tarnpack
