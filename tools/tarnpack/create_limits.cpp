/*
 * Works out size limits for a new archive and words the refusals. LimitFor picks the limit that
 * the other checks take as an argument. CheckInputSizes compares it with the lower bound from
 * LeastArchiveBytes, and LimitFailure judges afterwards where a failed write ended. An empty
 * string means no objection.
 */
#include "tools/tarnpack/create_limits.h"

#include <cstdio>

#include "archive/format/file_entry_records.h"
#include "packager/file_packager.h"

namespace tarnpack {

namespace {
// A file entry's size field is 32 bits wide.
constexpr uint64_t kFileSizeLimit = 0xFFFFFFFFull;
// A write counts as stopped by the limit when the archive ended within this
// much of it: one more block frame and the descriptor bookkeeping.
constexpr uint64_t kLimitMargin = 4 * (PACKAGER_ADD_BLOCK_SIZE + DATA_BLOCK_HEADER_SIZE) + 64 * 1024;

// The exact count follows because two decimals hide small differences: 2147483648 gives "2.00 GiB
// (2147483648 bytes)".
std::string Size(uint64_t bytes) {
  const double gib = static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0);
  char text[64];
  std::snprintf(text, sizeof(text), "%.2f GiB (%llu bytes)", gib, static_cast<unsigned long long>(bytes));
  return text;
}
}  // namespace

// bytes is the last position allowed, one below the round figure, which is why messages print
// limit.bytes + 1.
ArchiveLimit LimitFor(bool package, bool spanned) {
  if (package && !spanned)
    return {0x7FFFFFFFull,
            "a package in one file keeps its archive in the image's container, whose offsets are signed 32-bit "
            "(2 GiB); --volume-size spans larger packages over volume files"};
  return {0xFFFFFFFFull, "the archive format's offsets are 32-bit (4 GiB)"};
}

uint64_t LeastArchiveBytes(const std::vector<uint64_t>& fileSizes, bool compactRecords) {
  const uint64_t record = compactRecords ? 0 : LONG_FILE_DATA_SIZE;
  uint64_t total = 0;
  for (uint64_t size : fileSizes) {
    // Rounds up: an empty file needs no block, and one byte more than a full block needs two.
    const uint64_t blocks = (size + PACKAGER_ADD_BLOCK_SIZE - 1) / PACKAGER_ADD_BLOCK_SIZE;
    total += blocks * (DATA_BLOCK_HEADER_SIZE + 1) + record;
  }
  return total;
}

std::string CheckInputSizes(const std::vector<std::string>& paths, const std::vector<uint64_t>& fileSizes,
                            const ArchiveLimit& limit, bool compactRecords) {
  // Runs before the total so that a single oversized file is named by its path.
  for (size_t i = 0; i < fileSizes.size() && i < paths.size(); ++i) {
    if (fileSizes[i] > kFileSizeLimit)
      return paths[i] + ": " + Size(fileSizes[i]) +
             ": files of 4 GiB or more cannot be stored (the format's file sizes are 32-bit)";
  }
  const uint64_t least = LeastArchiveBytes(fileSizes, compactRecords);
  if (least > limit.bytes)
    return "the files need at least " + Size(least) + " of archive, more than the " + Size(limit.bytes + 1) +
           " limit: " + limit.reason;
  return std::string();
}

std::string LimitFailure(int64_t end, const ArchiveLimit& limit) {
  // A negative end means no position is known and must be ruled out before the unsigned cast. The
  // margin is added to end, since taking it from a small limit could wrap.
  if (end < 0 || static_cast<uint64_t>(end) + kLimitMargin < limit.bytes) return std::string();
  return "the archive reached the " + Size(limit.bytes + 1) + " limit after " + Size(static_cast<uint64_t>(end)) +
         ": " + limit.reason;
}

}  // namespace tarnpack
