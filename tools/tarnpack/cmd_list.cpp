// tarnpack list: every live entry of a package or plain archive, in the
// order the archive search returns them.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/tarn_archive.h"
#include "archive/structure/tarn_find_file.h"
#include "packager/solid_reader.h"
#include "tools/tarnpack/archive_problem.h"
#include "tools/tarnpack/cli.h"
#include "tools/tarnpack/command.h"
#include "tools/tarnpack/display_name.h"
#include "tools/tarnpack/json_writer.h"
#include "tools/tarnpack/name_pattern.h"
#include "tools/tarnpack/package_text.h"
#include "tools/tarnpack/solid_archive.h"

namespace tarnpack {
namespace {

// One line of output. Run fills name with the decoded text, and CountBlocks fills the rest from
// the open entry, so a row is complete only after CountBlocks returned TARN_OK.
struct EntryRow {
  std::string name;
  LONG_FILE_DATA info;
  uint32_t blocks;
  uint32_t storedSize;  // the blocks as stored, frames included
};

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeEpochOffset = 11644473600LL;

// FILETIME as "YYYY-MM-DDTHH:MM:SSZ" (UTC, whole seconds).
std::string FormatFileTime(const TARN_FILETIME& ft) {
  // A tick is 100 ns, hence 10000000 to the second. The division comes before the cast to signed,
  // so even the largest 64-bit tick count fits.
  const uint64_t ticks = FileTimeTicks(ft);
  int64_t secs = static_cast<int64_t>(ticks / 10000000u) - kFileTimeEpochOffset;
  // Rounds down, not toward zero, so that rem stays within 0 to 86399 for times before 1970. One
  // second before the epoch gives secs -1, days -1 and rem 86399, which prints as 23:59:59 of
  // 1969-12-31.
  int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  int64_t rem = secs - days * 86400;
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  int64_t z = days + 719468;
  // z counts days from 0000-03-01, and 146097 days make one 400-year cycle, after which the leap
  // years repeat. Day 0 (1970-01-01) has z 719468, era 4 and doe 135080.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365: one in 1460 days, none at a century's end, and
  // the last day of the cycle. For doe 135080 this is (135080 - 92 + 3 - 0) / 365 = 369, so y is
  // 1969.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  // The year starts on 1 March here, which puts a leap day at its very end, where it cannot shift
  // the other months. The example gives doy 306.
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Five months from March take 153 days, so this line and the next find month and day without a
  // table. For doy 306, mp is 10 and d is 1.
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February still belong to the March-based year before, so the calendar year is one
  // more: the example ends as 1970-01-01.
  if (m <= 2) ++y;
  char text[128];
  // The widths are minimums: the largest FILETIME lies past the year 60000 and takes a fifth
  // digit, for which text has ample room.
  std::snprintf(text, sizeof(text), "%04" PRId64 "-%02" PRId64 "-%02" PRId64 "T%02" PRId64 ":%02" PRId64 ":%02" PRId64 "Z",
                y, m, d, rem / 3600, rem / 60 % 60, rem % 60);
  return text;
}

// Counts the block frames without decoding: each frame is a header and its
// stored bytes; the walk stops at the end of the entry's data.
int CountBlocks(CTarnArchive& archive, uint32_t id, unsigned char sub, EntryRow& row) {
  CLongFileDescriptor entry(&archive);
  int result = entry.Open(id, sub);
  if (result != TARN_OK) return result;
  entry.GetFileInfo(&row.info);
  uint32_t dataSize = 0;
  entry.GetFileDataSize(dataSize);
  row.storedSize = dataSize;
  row.blocks = 0;
  // 64 bits wide because a stored size read from the archive can be near 4 GiB, and a 32-bit sum
  // could wrap back into the data and repeat the walk.
  uint64_t pointer = 0;
  // An empty entry has no room for a header and yields zero blocks with TARN_OK. The condition
  // also keeps pointer within dataSize, so the cast to 32 bits below loses nothing.
  while (pointer + DATA_BLOCK_HEADER_SIZE <= dataSize) {
    // Read consumes only the header, so the position is set each time to jump over the stored
    // bytes. With blocks storing 100 and 50 bytes, headers are read at 0 and at
    // DATA_BLOCK_HEADER_SIZE + 100.
    entry.SetFilePointer(static_cast<uint32_t>(pointer));
    DATA_BLOCK_HEADER header;
    result = entry.Read(&header, sizeof(header));
    if (result != TARN_OK) return result;
    ++row.blocks;
    pointer += DATA_BLOCK_HEADER_SIZE + uint64_t{header.dwStoredSize};
  }
  return TARN_OK;
}

void PrintText(const std::vector<EntryRow>& rows) {
  // The widths must match those of the rows below. A time with a four-digit year is exactly 20
  // characters, and the name stands last because its length is open.
  std::printf("%10s %10s %6s %8s  %-20s  %-20s  %-20s  %s\n", "size", "stored", "blocks", "attrib", "created",
              "accessed", "modified", "name");
  // Each size has 32 bits, but their sum over a package can need more.
  uint64_t total = 0, stored = 0;
  for (const EntryRow& r : rows) {
    std::printf("%10" PRIu32 " %10" PRIu32 " %6" PRIu32 " %08" PRIX32 "  %-20s  %-20s  %-20s  %s\n", r.info.dwFileSize,
                r.storedSize, r.blocks, r.info.dwFileAttributes, FormatFileTime(r.info.ftCreationTime).c_str(),
                FormatFileTime(r.info.ftLastAccessTime).c_str(), FormatFileTime(r.info.ftLastWriteTime).c_str(),
                DisplayName(r.name).c_str());
    total += r.info.dwFileSize;
    stored += r.storedSize;
  }
  std::printf("%zu %s, %" PRIu64 " bytes, %" PRIu64 " stored\n", rows.size(), rows.size() == 1 ? "entry" : "entries",
              total, stored);
}

void PrintJson(const std::vector<EntryRow>& rows) {
  // docs/tarnpack-list.schema.json; a change of a key raises the schema.
  std::string out = "{\"schema\":1,\"entries\":[";
  for (size_t i = 0; i < rows.size(); ++i) {
    const EntryRow& r = rows[i];
    JsonObjectWriter entry;
    entry.String("name", r.name)
        .Number("size", r.info.dwFileSize)
        .Number("attributes", r.info.dwFileAttributes)
        .String("creationTime", FormatFileTime(r.info.ftCreationTime))
        .String("lastAccessTime", FormatFileTime(r.info.ftLastAccessTime))
        .String("lastWriteTime", FormatFileTime(r.info.ftLastWriteTime))
        .Number("blocks", r.blocks)
        .Number("storedSize", r.storedSize);
    out += (i ? "," : "") + entry.Finish();
  }
  out += "]}\n";
  std::fputs(out.c_str(), stdout);
}

void Help(std::FILE* out);

int Run(int argc, char** argv) {
  CommandLine line("list");
  bool json = false;
  std::vector<std::string> arguments;
  line.Flag("--json", json, "JSON output");
  line.Positionals(arguments);
  if (int parsed = line.Parse(argc, argv, Help); parsed >= 0) return parsed;
  if (arguments.empty()) return UsageError("list", "missing FILE");
  const std::string file = arguments[0];
  const char* path = file.c_str();
  EntrySelection selection({arguments.begin() + 1, arguments.end()});

  CTarnArchive archive;
  archive.SetPrompt(VolumeWatch());
  std::string damage;
  int result = OpenForReading(archive, path, damage);
  if (result == TARN_ERR_DAMAGED_INDEX) {
    std::fprintf(stderr, "tarnpack list: %s: %s: %s\n", path, TarnResultText(result), damage.c_str());
    return EXIT_PARTIAL;
  }
  if (result != TARN_OK) {
    std::fprintf(stderr, "tarnpack list: %s: %s\n", path,
                 ArchiveProblem(file, result, archive.LastStatus()).c_str());
    return EXIT_FAILED;
  }
  std::vector<EntryRow> rows;
  int failure = TARN_OK;
  CTarnFindFile find(&archive);
  const unsigned codePage = ArchiveCodePage(archive);
  for (result = find.FindFirstFileA(nullptr); result == TARN_OK; result = find.FindNextFileA()) {
    EntryRow row{};
    row.name = DecodeFromPackage(find.m_szFoundName, codePage);
    if (!selection.Selects(row.name)) continue;
    int counted = CountBlocks(archive, find.m_dwFoundId, find.m_bFoundSub, row);
    if (counted != TARN_OK) {
      const std::string volume = VolumeProblem(archive.LastStatus(), counted);
      std::fprintf(stderr, "tarnpack list: %s: entry '%s': %s\n", path, DisplayName(row.name).c_str(),
                   volume.empty() ? (std::to_string(counted) + " (" + TarnResultText(counted) + ")").c_str()
                                  : volume.c_str());
      failure = counted;
      continue;
    }
    rows.push_back(row);
  }
  if (result != TARN_ERR_NO_MORE_ENTRIES) {
    std::fprintf(stderr, "tarnpack list: %s: search stopped: %d (%s)\n", path, result,
                 FailureText(archive.LastStatus(), result, file).c_str());
    failure = result;
  }
  if (json)
    PrintJson(rows);
  else
    PrintText(rows);
  const std::vector<std::string> unmatched = selection.Unmatched();
  for (const std::string& p : unmatched)
    std::fprintf(stderr, "tarnpack list: %s: no entry matches %s\n", path, DisplayName(p).c_str());
  if (!unmatched.empty()) return rows.empty() ? EXIT_FAILED : EXIT_PARTIAL;
  return failure == TARN_OK ? EXIT_OK : EXIT_PARTIAL;
}

void Help(std::FILE* out) {
  std::fprintf(out,
               "usage: tarnpack list [--json] FILE [NAME|PATTERN...]\n"
               "\n"
               "Lists every live entry of a package or plain archive in archive order (or\n"
               "those a NAME or PATTERN selects: * and ? within a name part, case ignored,\n"
               "/ or \\; a folder's name selects what lies in it; a PATTERN without a\n"
               "separator also matches the last part, so *.txt selects docs\\a.txt):\n"
               "its length, the bytes its blocks take in the archive (block frames\n"
               "included), the number of blocks, the attribute bits (hexadecimal), the\n"
               "creation, last access and last write times (ISO 8601, UTC) and the name.\n"
               "\n"
               "  --json   one JSON object {\"schema\":1,\"entries\":[...]}, each entry with\n"
               "           the keys name, size, attributes, creationTime, lastAccessTime,\n"
               "           lastWriteTime, blocks, storedSize (docs/tarnpack-list.schema.json);\n"
               "           names in UTF-8, read in the package's code page.\n"
               "In the text view control characters in names are shown as \\xNN.\n"
               "\n"
               "Exit status: 0 listed, 1 some entries could not be read or a PATTERN matched\n"
               "nothing, 2 FILE cannot be opened as an archive, nothing matched, or bad usage.\n");
}

// Run and Help are local to this file, which lets cmd_test.cpp use the same names; this object is
// what makes them reachable from outside.
CommandRegistrar reg({"list", "list the entries of a package or archive", Run, Help});

}  // namespace
}  // namespace tarnpack
