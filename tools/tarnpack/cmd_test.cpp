// tarnpack test: decodes every block of every live entry as extraction
// would and checks that the blocks add up to the entry's recorded length.
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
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

std::string TestSolidMember(SolidReader& solid, const SolidMember& member, int& failed) {
  CountingSink sink;
  const tarn::Status status = solid.Read(member, sink);
  failed = status.Code();
  if (status.IsOk()) return {};
  char text[100];
  std::snprintf(text, sizeof(text), "%d (%s)", status.Code(), TarnResultText(status.Code()));
  return status.Message().empty() ? std::string(text) : std::string(text) + ": " + status.Message();
}

// failed: the result of the read that failed (TARN_OK when none did), so
// that the archive's last failure is taken as its reason only when it is
// that read's.
std::string TestEntry(CTarnArchive& archive, uint32_t id, unsigned char sub, const std::string& name,
                      std::vector<unsigned char>& buffer, SolidReader& solid, int& failed) {
  CLongFileDescriptor entry(&archive);
  int result = entry.Open(id, sub);
  failed = result;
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
  if (const SolidMember* member = solid.Index().Find(CatalogueSlot(id, sub))) return TestSolidMember(solid, *member, failed);
  uint32_t dataSize = 0;
  entry.GetFileDataSize(dataSize);
  uint32_t remaining = info.dwFileSize;
  uint32_t block = 0;
  for (; remaining != 0; ++block) {
    uint32_t length = 0;
    result = entry.ReadCompressedBlock(buffer.data(), PACKAGER_BLOCK_LIMITS, length);
    failed = result;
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

struct TestedEntry {
  uint32_t id;
  unsigned char sub;
  std::string name;
  std::string problem;  // empty: sound
  std::string volume;   // the missing or wrong volume that made it unreadable
};

// Tests the entries on a number of threads and prints their verdicts in
// archive order, as one thread would. The members of a solid group are
// tested together in slot order on one thread, so that each group is
// decoded once; groups and other entries go side by side.
class Tester {
 public:
  Tester(CTarnArchive& listed, const std::string& path, std::vector<TestedEntry>& entries, bool verbose)
      : m_listed(listed), m_path(path), m_entries(entries), m_verbose(verbose) {
    const SolidIndex& solid = SolidGroupsOf(listed);
    std::map<size_t, size_t> unitOfGroup;
    for (size_t i = 0; i < entries.size(); ++i) {
      size_t unit = m_units.size();
      if (const SolidMember* member = solid.Find(CatalogueSlot(entries[i].id, entries[i].sub)))
        unit = unitOfGroup.emplace(member->group, m_units.size()).first->second;
      if (unit == m_units.size()) m_units.emplace_back();
      m_units[unit].push_back(i);
    }
    m_done.assign(entries.size(), 0);
  }

  // Returns the number of damaged entries.
  unsigned Run(int jobs) {
    jobs = std::max(1, std::min<int>(jobs, static_cast<int>(m_units.size())));
    if (jobs == 1) {
      Work(m_listed, TARN_OK);
    } else {
      std::vector<std::thread> threads;
      for (int i = 0; i < jobs; ++i) threads.emplace_back([this] { Worker(); });
      for (std::thread& t : threads) t.join();
    }
    return m_damaged;
  }

 private:
  void Worker() {
    // One archive object per thread; they share the one entry catalogue.
    CTarnArchive archive;
    archive.SetPrompt(VolumeWatch());
    Work(archive, archive.OpenSharingCatalogue(m_path.c_str(), m_listed));
  }

  void Work(CTarnArchive& archive, int opened) {
    std::vector<unsigned char> buffer(PACKAGER_BLOCK_ROOM);
    SolidReader solid(archive, SolidGroupsOf(m_listed));
    for (;;) {
      const size_t unit = m_nextUnit++;
      if (unit >= m_units.size()) break;
      for (size_t index : m_units[unit]) {
        TestedEntry& e = m_entries[index];
        int failed = opened;
        if (opened != TARN_OK) {
          char text[100];
          std::snprintf(text, sizeof(text), "cannot be opened: %d (%s)", opened, TarnResultText(opened));
          e.problem = text;
        } else {
          e.problem = TestEntry(archive, e.id, e.sub, e.name, buffer, solid, failed);
        }
        // An earlier entry's missing volume is not this entry's reason.
        if (!e.problem.empty() && failed != TARN_OK) e.volume = VolumeProblem(archive.LastStatus(), failed);
        Finished(index);
      }
    }
  }

  // Prints every verdict from the first not yet printed up to the first
  // entry still being tested.
  void Finished(size_t index) {
    std::lock_guard<std::mutex> hold(m_printLock);
    m_done[index] = 1;
    for (; m_printed < m_entries.size() && m_done[m_printed]; ++m_printed) Print(m_entries[m_printed]);
    std::fflush(stdout);
  }

  void Print(const TestedEntry& e) {
    if (!e.problem.empty()) {
      ++m_damaged;
      // A missing volume is no damage to the archive: say which one.
      std::printf("%s: %s: %s\n", e.volume.empty() ? "damaged" : "unreadable", DisplayName(e.name).c_str(),
                  e.volume.empty() ? e.problem.c_str() : e.volume.c_str());
    } else if (m_verbose) {
      std::printf("sound: %s\n", DisplayName(e.name).c_str());
    }
  }

  CTarnArchive& m_listed;
  const std::string& m_path;
  std::vector<TestedEntry>& m_entries;
  const bool m_verbose;
  std::vector<std::vector<size_t>> m_units;
  std::atomic<size_t> m_nextUnit{0};
  std::mutex m_printLock;
  std::vector<char> m_done;
  size_t m_printed = 0;
  unsigned m_damaged = 0;
};

void Help(std::FILE* out);

int Run(int argc, char** argv) {
  CommandLine line("test");
  std::vector<std::string> arguments;
  std::string jobText = std::to_string(AllCores());
  line.Text("--jobs", jobText, "threads");
  line.Positionals(arguments);
  if (int parsed = line.Parse(argc, argv, Help); parsed >= 0) return parsed;
  uint64_t jobs = 0;
  if (!ParseCount(jobText, 1, 256, jobs)) return UsageError("test", "--jobs needs a number from 1 to 256");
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
  std::vector<TestedEntry> entries;
  CTarnFindFile find(&archive);
  const unsigned codePage = ArchiveCodePage(archive);
  for (result = find.FindFirstFileA(nullptr); result == TARN_OK; result = find.FindNextFileA()) {
    std::string name = DecodeFromPackage(find.m_szFoundName, codePage);
    if (selection.Selects(name)) entries.push_back({find.m_dwFoundId, find.m_bFoundSub, std::move(name), {}, {}});
  }
  const tarn::Status searchStatus = archive.LastStatus();
  const unsigned tested = static_cast<unsigned>(entries.size());
  const unsigned damaged = Tester(archive, file, entries, verbose).Run(static_cast<int>(jobs));
  bool searchFailed = result != TARN_ERR_NO_MORE_ENTRIES;
  if (searchFailed)
    std::printf("damaged: the table of entries: %d (%s)\n", result,
                FailureText(searchStatus, result, file).c_str());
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
               "usage: tarnpack test [-q|-v] [--jobs N] FILE [NAME|PATTERN...]\n"
               "\n"
               "Decodes every block of every live entry of a package or plain archive (or\n"
               "of those a NAME or PATTERN selects, as in tarnpack list) as extraction\n"
               "would (its name rules, block sizes and checksums) and checks that each\n"
               "entry's blocks add up to its recorded length. Prints one line per damaged\n"
               "entry (-v: per entry) and a summary (-q: no summary), in archive order.\n"
               "\n"
               "  --jobs N   test on N threads (default: one per core; the same output\n"
               "             whatever N)\n"
               "\n"
               "Exit status: 0 all entries sound, 1 some entry damaged or a PATTERN matched\n"
               "nothing, 2 FILE cannot be opened as an archive, nothing matched, or bad usage.\n");
}

// Constructed before main() runs, with both functions already defined above or declared, so the
// order of command files does not matter to it.
CommandRegistrar reg({"test", "check that every entry of a package or archive decodes", Run, Help});

}  // namespace
}  // namespace tarnpack
