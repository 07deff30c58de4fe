// tarnpack extract: writes every live entry of an archive into a folder.
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/structure/tarn_archive.h"
#include "archive/structure/tarn_find_file.h"
#include "packager/block_decode_pool.h"
#include "packager/file_packager.h"
#include "packager/solid_reader.h"
#include "platform/file_handle.h"
#include "platform/fs.h"
#include "support/entry_name_rules.h"
#include "support/fs_helpers.h"
#include "tools/tarnpack/archive_problem.h"
#include "tools/tarnpack/cli.h"
#include "tools/tarnpack/command.h"
#include "tools/tarnpack/display_name.h"
#include "tools/tarnpack/name_pattern.h"
#include "tools/tarnpack/package_text.h"
#include "tools/tarnpack/packager_progress.h"
#include "tools/tarnpack/progress_bar.h"
#include "tools/tarnpack/solid_archive.h"

namespace fs = tarn::platform;

namespace tarnpack {
namespace {

// Extracts the selected entries of an archive into a folder and turns the outcome into an exit
// status. RunExtract parses the command line, opens the archive, lists the matching entries, then
// hands them to Extractor. Extractor splits them into groups and lets worker threads take whole
// groups, each worker with its own archive and packager objects. The workers share the group list,
// a decode pool, atomic counters and one lock for output. The listing archive must stay open while
// they run, because their archives use its catalogue. The counters are read once the workers are
// done.
constexpr const char* kName = "extract";

// Decides what ExtractOne does when a file already stands at the target path: count a failure,
// replace it, or leave it and count a skip. Folders and special files are refused before this
// choice is looked at.
enum class Existing { Refuse, Overwrite, Skip };

struct ExtractOptions {
  std::string archive;
  std::string folder = ".";
  std::vector<std::string> patterns;
  Existing existing = Existing::Refuse;
  int jobs = 1;  // threads extracting files; as many decode a large file's blocks
  bool verbose = false;
  bool quiet = false;
};

// One listed entry. The id and sub together address it, both for the solid index lookup and for
// the packager. RunExtract fills the fields by position, so their order must match the braces
// there.
struct Entry {
  uint32_t id;
  unsigned char sub;
  std::string name;
  uint32_t size;
  bool readable;  // the stored name is text of the package's code page
};

void Help(std::FILE* out) {
  std::fprintf(out,
               "usage: tarnpack extract [options] FILE [DIR] [NAME|PATTERN...]\n"
               "       tarnpack extract [options] -o DIR FILE [NAME|PATTERN...]\n"
               "\n"
               "Extracts every entry of the archive or package FILE (or those a NAME or\n"
               "PATTERN selects, as in tarnpack list) into DIR (default: the current\n"
               "folder), with the entries' times and attributes. Without -o the argument\n"
               "after FILE is DIR.\n"
               "\n"
               "  -o, --output DIR   extract into DIR\n"
               "  --overwrite        replace existing files (read-only ones included)\n"
               "  --skip-existing    leave existing files alone\n"
               "  --jobs N           extract on N threads (default: one per core; the same\n"
               "                     result whatever N)\n"
               "  -q, --quiet        errors only    -v, --verbose   one line per file\n"
               "\n"
               "Without --overwrite or --skip-existing an existing file is an error.\n"
               "Entry names that would land outside DIR are refused.\n"
               "Exit status: 0 all extracted, 1 some entries failed or a PATTERN matched\n"
               "nothing, 2 nothing could be done.\n");
}

// -1 to go on with o filled in; else the exit status (0 after --help).
int ParseArguments(int argc, char** argv, ExtractOptions& o) {
  CommandLine line(kName);
  bool overwrite = false, skip = false;
  // The thread count stays text until ParseCount has checked it, so the default and a typed value
  // pass through the same 1 to 256 range.
  std::string output, jobs = std::to_string(AllCores());
  std::vector<std::string> arguments;
  line.Text("-o,--output", output, "destination folder");
  line.Flag("--overwrite", overwrite, "replace existing files");
  line.Flag("--skip-existing", skip, "leave existing files alone");
  line.Text("--jobs", jobs, "threads");
  line.Positionals(arguments);
  if (int parsed = line.Parse(argc, argv, Help); parsed >= 0) return parsed;
  if (overwrite && skip) return UsageError(kName, "--overwrite and --skip-existing exclude each other");
  o.existing = overwrite ? Existing::Overwrite : skip ? Existing::Skip : Existing::Refuse;
  uint64_t n = 0;
  if (!ParseCount(jobs, 1, 256, n)) return UsageError(kName, "--jobs needs a number from 1 to 256");
  o.jobs = static_cast<int>(n);
  o.verbose = line.Common().verbose;
  o.quiet = line.Common().quiet;
  if (arguments.empty()) return UsageError(kName, "no archive given");
  o.archive = arguments[0];
  // Index of the first argument that is a pattern. For "a.pack out *.txt" the folder is "out" and
  // next becomes 2; for "-o out a.pack *.txt" next stays 1, so the argument after the archive is
  // already a pattern.
  size_t next = 1;
  if (!output.empty()) {
    o.folder = output;
  } else if (arguments.size() > 1) {
    o.folder = arguments[1];
    next = 2;
  }
  if (o.archive == "-" || o.folder == "-") return UsageError(kName, "'-' is not taken as standard input or output");
  o.patterns.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());
  return -1;
}

// Key under which names count as the same file when groups are built: lower case, with backslashes
// for slashes. "Data/A.txt" and "data\a.TXT" both give "data\a.txt". It serves grouping only;
// files are written under the entry's own name.
std::string GroupKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '/') c = '\\';
  }
  return key;
}

class Extractor {
 public:
  // listed is the archive the entries were listed from, open: every
  // thread's archive shares its entry catalogue.
  Extractor(const ExtractOptions& o, const CTarnArchive& listed, const SolidIndex& solid,
            const std::vector<Entry>& entries, unsigned codePage, ProgressBar& bar)
      : m_options(o), m_listed(listed), m_solid(solid), m_entries(entries), m_codePage(codePage), m_bar(bar) {}

  // Groups of entries with the same name run in archive order on one
  // thread, so that any number of jobs gives the result of one. A file of
  // many blocks has them decoded on a pool of as many threads, shared by
  // the extracting ones. The members of a solid group go together too, so
  // that each group is decoded once, on one thread.
  void Run() {
    // Maps a name key to its index in m_groups. The second map does the same for solid groups, so
    // an entry can join a group through its name or through its solid neighbours.
    std::map<std::string, size_t> groupOf;
    std::map<size_t, size_t> unitOfSolid;
    for (size_t i = 0; i < m_entries.size(); ++i) {
      const SolidMember* member = m_solid.Find(CatalogueSlot(m_entries[i].id, m_entries[i].sub));
      const std::string key = GroupKey(m_entries[i].name);
      auto named = groupOf.find(key);
      // One past the last group stands for "open a new group"; it holds unless a lookup below
      // finds an existing one.
      size_t unit = m_groups.size();
      // A name seen before wins over solid membership, because two entries with one name on two
      // threads would race for the same target file.
      if (named != groupOf.end()) {
        unit = named->second;
      } else if (member) {
        // emplace returns the group already recorded for this solid group, or records the index of
        // the group about to be added. With 4 groups so far, the first member records 4 and line
        // by line later members get 4 back.
        unit = unitOfSolid.emplace(member->group, m_groups.size()).first->second;
      }
      if (unit == m_groups.size()) m_groups.emplace_back();
      groupOf.emplace(key, unit);
      // Entries are visited in list order, so the indexes in each group ascend and a worker
      // handles them in that order.
      m_groups[unit].push_back(i);
    }
    // Sized by the option and not by the number of groups, so that one large file can still be
    // decoded on several threads. With one job the pointer stays null.
    if (m_options.jobs > 1) m_decodePool = std::make_unique<CBlockDecodePool>(m_options.jobs);
    // More workers than groups would find nothing to do: 8 jobs and 3 groups give 3 threads. With
    // no groups the result is 1, and Worker runs on the calling thread and returns without
    // extracting.
    const int jobs = std::max(1, std::min<int>(m_options.jobs, static_cast<int>(m_groups.size())));
    if (jobs <= 1) {
      Worker();
      return;
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < jobs; ++i) threads.emplace_back([this] { Worker(); });
    // The threads use this object through the captured pointer, so all must end before Run
    // returns; the counters are final from then on.
    for (std::thread& t : threads) t.join();
  }

  // After Run, the failed, extracted and skipped counts add up to the number of entries, since
  // each path through Worker and ExtractOne raises exactly one of them.
  int Failures() const { return m_failures.load(); }
  int Extracted() const { return m_extracted.load(); }
  int Skipped() const { return m_skipped.load(); }

 private:
  // Prints one error line under the lock, so that lines of different threads don't mix. While the
  // progress bar is shown, a newline comes first to leave the bar's line.
  void Report(const std::string& name, const char* reason) {
    std::lock_guard<std::mutex> hold(m_reportLock);
    std::fprintf(stderr, "%starnpack extract: %s: %s\n", m_bar.Enabled() ? "\n" : "", DisplayName(name).c_str(), reason);
  }

  void Worker() {
    // One archive object per thread: the library's objects are not shared,
    // but their one entry catalogue is, read-only.
    CTarnArchive archive;
    int result = archive.OpenSharingCatalogue(m_options.archive.c_str(), m_listed);
    CFilePackager packager;
    if (result == TARN_OK) result = packager.SetArchive(&archive);
    packager.SetDecodePool(m_decodePool.get());
    SolidReader solid(archive, m_solid);
    packager.SetSolidReader(&solid);
    PackagerProgress progress(m_bar, packager);
    progress.Attach();
    for (;;) {
      // The atomic increment gives each group index to one worker only. The counter ends past the
      // group count, once for each worker that found nothing left.
      const size_t g = m_nextGroup++;
      if (g >= m_groups.size()) break;
      for (size_t index : m_groups[g]) {
        // A worker whose archive did not open still takes groups and reports their entries, so
        // that they count as failures and show in the exit status.
        if (result != TARN_OK) {
          Report(m_entries[index].name, FailureText(archive.LastStatus(), result).c_str());
          ++m_failures;
          continue;
        }
        progress.StartFile();
        ExtractOne(packager, m_entries[index]);
        progress.FinishFile();
      }
    }
  }

  // Checks the name, then the target, and only then lets the packager write. The path is built
  // after the name checks, so a refused name is not looked up on disk.
  void ExtractOne(CFilePackager& packager, const Entry& e) {
    if (!e.readable) {
      // Never a guess: that would be another file name than the package's.
      Report(e.name, (std::string("refused: the stored name is no text of code page ") +
                      std::to_string(m_codePage) + " (" + TarnResultText(TARN_ERR_OUTPUT_CREATE) + ")").c_str());
      ++m_failures;
      return;
    }
    if (const char* problem = EntryNameProblem(e.name.c_str(), EntryNameUse::Extract)) {
      Report(e.name, (std::string("refused: ") + problem).c_str());
      ++m_failures;
      return;
    }
    if (!IsSafeEntryName(e.name.c_str())) {
      Report(e.name, "refused: the name would land outside the destination folder");
      ++m_failures;
      return;
    }
    // Used for the lookup and the failure text only; the packager gets the folder and the entry
    // name separately.
    const std::string target = JoinEntryPath(m_options.folder.c_str(), e.name.c_str());
    const fs::PathKind kind = fs::GetPathKind(target.c_str());
    if (kind == fs::PathKind::Folder) {
      Report(e.name, "a folder of that name exists");
      ++m_failures;
      return;
    }
    if (kind == fs::PathKind::Special) {
      // Opening a FIFO or a device could block or feed it the file.
      Report(e.name, "refused: a FIFO, socket or device of that name exists");
      ++m_failures;
      return;
    }
    // When two entries have the same name and the first was extracted, the second finds that file
    // here: it fails by default, is skipped with --skip-existing, and replaces the first with
    // --overwrite.
    if (kind != fs::PathKind::Missing) {
      if (m_options.existing == Existing::Skip) {
        ++m_skipped;
        return;
      }
      if (m_options.existing == Existing::Refuse) {
        Report(e.name, "exists (use --overwrite or --skip-existing)");
        ++m_failures;
        return;
      }
      // Overwriting renames the new file over the old one (or over a link):
      // nothing is written through it.
    }
    // A failed file never reaches its final name: the packager writes under
    // a temporary name and renames only when complete.
    const int result = packager.ExtractFileFromArchive(static_cast<unsigned long>(e.id), e.sub,
                                                       m_options.folder.c_str(), e.name.c_str());
    if (result == TARN_OK) {
      ++m_extracted;
      if (m_options.verbose) {
        std::lock_guard<std::mutex> hold(m_reportLock);
        std::printf("%s\n", DisplayName(e.name).c_str());
      }
      return;
    }
    // The most specific reason wins: a refusal by the packager, then a volume problem on a read
    // error, then the general text with the target path. The temporary strings live until the
    // Report call ends, so their c_str pointers stay valid.
    const char* refusal = packager.GetRefusalReason();
    const std::string volume = result == TARN_ERR_READ ? VolumeProblem(packager.LastStatus(), result) : std::string();
    Report(e.name, refusal           ? (std::string("refused: ") + refusal).c_str()
                   : !volume.empty() ? volume.c_str()
                                     : FailureText(packager.LastStatus(), result, target).c_str());
    ++m_failures;
  }

  const ExtractOptions& m_options;
  const CTarnArchive& m_listed;
  const SolidIndex& m_solid;
  const std::vector<Entry>& m_entries;
  const unsigned m_codePage;
  ProgressBar& m_bar;
  // Filled by Run before any thread starts and only read afterwards, so it needs no lock.
  std::vector<std::vector<size_t>> m_groups;
  std::unique_ptr<CBlockDecodePool> m_decodePool;
  std::atomic<size_t> m_nextGroup{0};
  std::atomic<int> m_failures{0};
  std::atomic<int> m_extracted{0};
  std::atomic<int> m_skipped{0};
  // Guards the error lines on stderr and the verbose lines on stdout alike.
  std::mutex m_reportLock;
};

}  // namespace

int RunExtract(int argc, char** argv) {
  ExtractOptions o;
  if (int parsed = ParseArguments(argc, argv, o); parsed >= 0) return parsed;

  CTarnArchive archive;
  archive.SetPrompt(VolumeWatch());
  std::string damage;
  int result = OpenForReading(archive, o.archive.c_str(), damage);
  if (result == TARN_ERR_DAMAGED_INDEX) {
    std::fprintf(stderr, "tarnpack extract: %s: %s: %s; nothing extracted\n", o.archive.c_str(),
                 TarnResultText(result), damage.c_str());
    return EXIT_PARTIAL;
  }
  if (result != TARN_OK) {
    std::fprintf(stderr, "tarnpack extract: %s: %s\n", o.archive.c_str(),
                 ArchiveProblem(o.archive, result, archive.LastStatus()).c_str());
    return EXIT_FAILED;
  }
  std::vector<Entry> entries;
  // The entry sizes are 32-bit, but their sum may not fit: three entries of 2,000,000,000 bytes
  // make 6,000,000,000, above the 32-bit limit of 4,294,967,295.
  uint64_t totalBytes = 0;
  CTarnFindFile search(&archive);
  EntrySelection selection(o.patterns);
  const unsigned codePage = ArchiveCodePage(archive);
  result = search.FindFirstFileA(nullptr);
  while (result == TARN_OK) {
    std::string name;
    const bool readable = DecodeNameFromPackage(search.m_szFoundName, codePage, &name);
    // Patterns are matched against the decoded name. A selected entry whose name did not decode is
    // kept too, so that ExtractOne reports it instead of dropping it silently.
    if (selection.Selects(name)) {
      entries.push_back({search.m_dwFoundId, search.m_bFoundSub, std::move(name), search.m_dwFoundSize, readable});
      totalBytes += search.m_dwFoundSize;
    }
    result = search.FindNextFileA();
  }
  // The loop ends on any result but TARN_OK; only this one means the list was read to its end.
  // After another, the entries found so far are still extracted, but the exit status can no longer
  // be full success.
  const bool listComplete = result == TARN_ERR_NO_MORE_ENTRIES;
  if (!listComplete) {
    const std::string volume = VolumeProblem(archive.LastStatus(), result);
    std::fprintf(stderr, "tarnpack extract: %s: reading the list of entries failed: %s\n", o.archive.c_str(),
                 volume.empty() ? TarnResultText(result) : volume.c_str());
    if (entries.empty()) return EXIT_FAILED;
  }

  std::string folder = o.folder;
  if (!fs::IsPathSeparator(folder.back())) folder += fs::PathSeparator();
  // The folder is made only after the archive was opened and listed, so an unreadable archive
  // leaves no new folder behind.
  if (!DirectoryExists(folder.c_str()) && !CreateDirectoryPath(folder.c_str())) {
    std::fprintf(stderr, "tarnpack extract: %s: cannot create the folder\n", o.folder.c_str());
    return EXIT_FAILED;
  }

  const std::vector<std::string> unmatched = selection.Unmatched();
  for (const std::string& p : unmatched)
    std::fprintf(stderr, "tarnpack extract: %s: no entry matches %s\n", o.archive.c_str(), DisplayName(p).c_str());
  // Without patterns an empty archive goes on and ends as a success; with patterns and no match
  // there is nothing to do.
  if (entries.empty() && !unmatched.empty()) return EXIT_FAILED;

  // The bar is off in verbose mode as well as quiet mode, since the line for each file would break
  // into it.
  ProgressBar bar("extracting", entries.size(), totalBytes, !o.quiet && !o.verbose);
  Extractor extractor(o, archive, SolidGroupsOf(archive), entries, codePage, bar);
  extractor.Run();
  bar.Finish();
  // Skipped files are no failures, so a run that skips everything still succeeds. An unmatched
  // pattern lowers the status to partial even if every selected entry was extracted.
  if (extractor.Failures() == 0 && listComplete) return unmatched.empty() ? EXIT_OK : EXIT_PARTIAL;
  if (!listComplete)
    std::fprintf(stderr, "tarnpack extract: damaged archive: the list of entries stopped after %zu entries "
                 "(%d of them failed); later entries were not extracted\n", entries.size(), extractor.Failures());
  else
    std::fprintf(stderr, "tarnpack extract: %d of %zu entries failed\n", extractor.Failures(), entries.size());
  // A skipped file counts as something achieved: 1 skipped and 4 failed gives partial, while 5
  // failed of 5 gives failed.
  return extractor.Extracted() + extractor.Skipped() > 0 ? EXIT_PARTIAL : EXIT_FAILED;
}

namespace {
// Constructed during static initialization; kName is a constant expression, so it is ready by then
// whatever the order.
CommandRegistrar reg({kName, "extract every file of an archive or package", RunExtract, Help});
}  // namespace

}  // namespace tarnpack
