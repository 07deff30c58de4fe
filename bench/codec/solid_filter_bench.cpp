// The x86 branch filter of solid groups, measured: every argument's files
// (a folder, or folders joined by '+', taken as one set; files in path
// order) are cut into groups as `tarnpack create --method lzma` cuts them
// and each group is coded as it codes them (preset 9e), once without the
// filter and once with it. Prints the share of x86 executable bytes, both
// sizes, what the filter saves, which one the writer's rule takes and what
// the rule costs against the smaller of the two. Figures only.
//
// Usage: solid_filter_bench SET... [--solid-size N]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

FileSet Collect(const std::string& set) {
  FileSet files;
  std::vector<std::string> paths;
  size_t from = 0;
  for (;;) {
    const size_t plus = set.find('+', from);
    const fsys::path folder = set.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
    for (const auto& e : fsys::recursive_directory_iterator(folder))
      if (e.is_regular_file() && !e.is_symlink()) paths.push_back(e.path().string());
    if (plus == std::string::npos) break;
    from = plus + 1;
  }
  std::sort(paths.begin(), paths.end());
  for (const std::string& p : paths) {
    files.paths.push_back(p);
    files.sizes.push_back(fsys::file_size(p));
  }
  return files;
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
  uint64_t without = 0, with = 0, ruled = 0, x86 = 0, bytes = 0;
  unsigned groups = 0, filtered = 0;  // and of them, those the rule filters
  bool failed = false;
};

void Measure(const FileSet& files, uint64_t groupSize, Sizes& total) {
  for (const SolidGroupPlan& plan : PlanSolidGroups(files.sizes, groupSize)) {
    uint64_t x86 = 0;
    for (size_t i = plan.first; i < plan.first + plan.count; ++i)
      if (files.sizes[i] && StartsX86Executable(files.paths[i])) x86 += files.sizes[i];
    EncodedSolidGroup plain, filtered;
    std::thread other([&] { EncodeSolidGroup(files.paths, plan, Encoding(SolidX86Filter::kAlways), filtered); });
    EncodeSolidGroup(files.paths, plan, Encoding(SolidX86Filter::kNever), plain);
    other.join();
    if (plain.result != TARN_OK || filtered.result != TARN_OK) {
      std::fprintf(stderr, "solid_filter_bench: %s\n", (plain.result ? plain : filtered).failure.c_str());
      total.failed = true;
      return;
    }
    total.without += plain.data.size();
    total.with += filtered.data.size();
    const bool pays = X86FilterPays(x86, plan.bytes);
    total.ruled += pays ? filtered.data.size() : plain.data.size();
    total.groups++;
    total.filtered += pays;
    total.x86 += x86;
    total.bytes += plan.bytes;
  }
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t groupSize = 64u << 20;
  std::vector<std::string> sets;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--solid-size") == 0 && i + 1 < argc) groupSize = std::strtoull(argv[++i], nullptr, 10);
    else sets.push_back(argv[i]);
  }
  if (sets.empty()) {
    std::fprintf(stderr, "usage: solid_filter_bench SET... [--solid-size N]\n");
    return 2;
  }
  std::printf("%-40s %11s %6s %11s %11s %9s %7s %5s %8s\n", "set", "bytes", "x86", "without", "with", "saves",
              "saves%", "rule", "cost");
  std::printf("(rule: groups the writer filters, of all; cost: its bytes over the smaller of without and with)\n");
  for (const std::string& set : sets) {
    Sizes s;
    Measure(Collect(set), groupSize, s);
    if (s.failed) return 1;
    const int64_t saves = static_cast<int64_t>(s.without) - static_cast<int64_t>(s.with);
    const uint64_t best = std::min(s.without, s.with);
    std::printf("%-40s %11llu %5.1f%% %11llu %11llu %9lld %6.3f%% %2u/%-2u %8llu\n", set.c_str(),
                static_cast<unsigned long long>(s.bytes), s.bytes ? 100.0 * s.x86 / s.bytes : 0.0,
                static_cast<unsigned long long>(s.without), static_cast<unsigned long long>(s.with),
                static_cast<long long>(saves), s.without ? 100.0 * saves / s.without : 0.0,
                s.filtered, s.groups,
                static_cast<unsigned long long>(s.ruled - best));
  }
  return 0;
}
