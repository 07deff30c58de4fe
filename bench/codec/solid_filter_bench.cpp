// The x86 branch filter of solid groups, measured: every argument's files
// (a folder, or folders joined by '+', taken as one set; files in path
// order) are cut into groups as `tarnpack create --method lzma` cuts them
// and each group is coded (preset 9e) three times: without the filter,
// with it, and as the writer codes it (the filter and the literal context
// bits chosen by content). Prints the share of x86 executable bytes, the
// three sizes, what the filter saves, how many groups the writer filters
// and what its choice costs against the smaller of the first two (negative
// where its literal context bits beat both). Figures only.
//
// Usage: solid_filter_bench SET... [--solid-size N]   (--help: this text)

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/format/solid_group_records.h"
#include "packager/write/solid_groups.h"
#include "packager/write/x86_content.h"

namespace {

namespace fsys = std::filesystem;

struct FileSet {
  std::vector<std::string> paths;
  std::vector<uint64_t> sizes;
};

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: solid_filter_bench SET... [--solid-size N]\n"
    "  SET             a folder, or folders joined by '+' taken as one set\n"
    "  --solid-size N  bytes of files per solid group, 0 to 4294967295\n"
    "                  (default 67108864, as tarnpack create --method lzma)\n";

// A set's folders, each of which must be one.
std::optional<std::vector<fsys::path>> Folders(const std::string& set) {
  std::vector<fsys::path> folders;
  size_t from = 0;
  for (;;) {
    const size_t plus = set.find('+', from);
    folders.emplace_back(set.substr(from, plus == std::string::npos ? std::string::npos : plus - from));
    std::error_code error;
    if (!fsys::is_directory(folders.back(), error)) {
      std::fprintf(stderr, "solid_filter_bench: %s: not a folder\n", folders.back().string().c_str());
      return std::nullopt;
    }
    if (plus == std::string::npos) return folders;
    from = plus + 1;
  }
}

// The folders' files in path order; false (said on stderr) when one cannot
// be listed.
bool Collect(const std::vector<fsys::path>& folders, FileSet& files) {
  std::vector<std::string> paths;
  try {
    for (const fsys::path& folder : folders)
      for (const auto& e : fsys::recursive_directory_iterator(folder))
        if (e.is_regular_file() && !e.is_symlink()) paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    for (const std::string& p : paths) {
      files.paths.push_back(p);
      files.sizes.push_back(fsys::file_size(p));
    }
  } catch (const fsys::filesystem_error& e) {
    std::fprintf(stderr, "solid_filter_bench: %s\n", e.what());
    return false;
  }
  return true;
}

// A number of bytes from 0 to 2^32 - 1, the whole text.
std::optional<uint64_t> GroupSizeOf(const char* text) {
  if (*text < '0' || *text > '9') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || value > UINT32_MAX) return std::nullopt;
  return value;
}

bool StartsX86Executable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> head(64 * 1024);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  return IsX86Executable(head.data(), static_cast<size_t>(in.gcount()));
}

SolidEncoding Encoding(SolidX86Filter filter) {
  SolidEncoding e;
  e.lzma.preset = 9;
  e.lzma.extreme = true;
  e.lzma.props.dictionary = tarn_codec::LZMA_DICTIONARY_LIMIT;
  e.x86Filter = filter;
  return e;
}

struct Sizes {
  uint64_t without = 0, with = 0, ruled = 0, best = 0, x86 = 0, bytes = 0;
  unsigned groups = 0, filtered = 0;  // and of them, those the writer filters
  bool failed = false;
};

// The method a group's data records (0 for a group of empty files only).
uint32_t GroupMethod(const std::vector<uint8_t>& data) {
  if (data.size() < SOLID_GROUP_HEADER_SIZE) return 0;
  SOLID_GROUP_HEADER header;
  std::memcpy(&header, data.data(), sizeof header);
  return header.dwMethod;
}

void Measure(const FileSet& files, uint64_t groupSize, Sizes& total) {
  for (const SolidGroupPlan& plan : PlanSolidGroups(files.sizes, groupSize)) {
    uint64_t x86 = 0;
    for (size_t i = plan.first; i < plan.first + plan.count; ++i)
      if (files.sizes[i] && StartsX86Executable(files.paths[i])) x86 += files.sizes[i];
    EncodedSolidGroup plain, filtered, ruled;
    std::thread always([&] { EncodeSolidGroup(files.paths, plan, Encoding(SolidX86Filter::kAlways), filtered); });
    std::thread byContent([&] { EncodeSolidGroup(files.paths, plan, Encoding(SolidX86Filter::kByContent), ruled); });
    EncodeSolidGroup(files.paths, plan, Encoding(SolidX86Filter::kNever), plain);
    always.join();
    byContent.join();
    for (const EncodedSolidGroup* group : {&plain, &filtered, &ruled}) {
      if (group->result == TARN_OK) continue;
      std::fprintf(stderr, "solid_filter_bench: %s\n", group->failure.c_str());
      total.failed = true;
      return;
    }
    total.without += plain.data.size();
    total.with += filtered.data.size();
    total.ruled += ruled.data.size();
    total.best += std::min(plain.data.size(), filtered.data.size());
    total.groups++;
    total.filtered += GroupMethod(ruled.data) == SOLID_METHOD_LZMA_X86;
    total.x86 += x86;
    total.bytes += plan.bytes;
  }
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t groupSize = 64u << 20;
  std::vector<std::string> sets;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("%s", kUsage);
      return 0;
    }
    if (std::strcmp(argv[i], "--solid-size") == 0) {
      const std::optional<uint64_t> size = i + 1 < argc ? GroupSizeOf(argv[++i]) : std::nullopt;
      if (!size) {
        std::fprintf(stderr, "solid_filter_bench: --solid-size needs a number of bytes from 0 to 4294967295\n%s",
                     kUsage);
        return kExitUsage;
      }
      groupSize = *size;
    } else if (std::strncmp(argv[i], "--", 2) == 0) {
      std::fprintf(stderr, "solid_filter_bench: unknown option %s\n%s", argv[i], kUsage);
      return kExitUsage;
    } else {
      sets.push_back(argv[i]);
    }
  }
  if (sets.empty()) {
    std::fprintf(stderr, "%s", kUsage);
    return kExitUsage;
  }
  // Every folder before the first figure: a slip in the last one is said at once.
  std::vector<std::vector<fsys::path>> folders;
  for (const std::string& set : sets) {
    std::optional<std::vector<fsys::path>> f = Folders(set);
    if (!f) return kExitUsage;
    folders.push_back(std::move(*f));
  }
  std::printf("%-40s %11s %6s %11s %11s %11s %9s %7s %5s %8s\n", "set", "bytes", "x86", "without", "with", "ruled",
              "saves", "saves%", "rule", "cost");
  std::printf("(ruled: as the writer codes it; rule: groups it filters, of all;"
              " cost: ruled over the smaller of without and with)\n");
  for (size_t i = 0; i < sets.size(); ++i) {
    FileSet files;
    if (!Collect(folders[i], files)) return kExitFailed;
    Sizes s;
    Measure(files, groupSize, s);
    if (s.failed) return kExitFailed;
    const int64_t saves = static_cast<int64_t>(s.without) - static_cast<int64_t>(s.with);
    std::printf("%-40s %11llu %5.1f%% %11llu %11llu %11llu %9lld %6.3f%% %2u/%-2u %8lld\n", sets[i].c_str(),
                static_cast<unsigned long long>(s.bytes), s.bytes ? 100.0 * s.x86 / s.bytes : 0.0,
                static_cast<unsigned long long>(s.without), static_cast<unsigned long long>(s.with),
                static_cast<unsigned long long>(s.ruled), static_cast<long long>(saves),
                s.without ? 100.0 * saves / s.without : 0.0, s.filtered, s.groups,
                static_cast<long long>(s.ruled) - static_cast<long long>(s.best));
  }
  return 0;
}
