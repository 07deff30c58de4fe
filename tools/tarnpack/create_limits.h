#pragma once
// How large an archive the format lets `create` build, and the refusals
// that follow from it: before anything is written when the input sizes
// already prove the limit would be passed, and a clear message when a
// write fails at the limit.
#include <cstdint>
#include <string>
#include <vector>

namespace tarnpack {

struct ArchiveLimit {
  uint64_t bytes;      // highest archive end position
  const char* reason;  // where the limit comes from
};

// A package in one file keeps its archive in the image's container, whose
// offsets and sizes are signed 32-bit file positions: 2 GiB. A plain
// archive and the volumes of a spanned package use 32-bit positions: 4 GiB.
ArchiveLimit LimitFor(bool package, bool spanned);

// The fewest archive bytes the files can take, however well they compress:
// each block of each file needs its frame and at least one byte, and each
// file its record unless the records are compact (a catalogue's share of a
// file can be a byte or two).
uint64_t LeastArchiveBytes(const std::vector<uint64_t>& fileSizes, bool compactRecords);

// The refusal for inputs that cannot fit, naming the file or the total;
// empty when they may fit. `paths` and `fileSizes` run in parallel.
std::string CheckInputSizes(const std::vector<std::string>& paths, const std::vector<uint64_t>& fileSizes,
                            const ArchiveLimit& limit, bool compactRecords);

// The message for a write that failed with the archive ending at `end`:
// the limit's, when the failure came from it; empty otherwise.
std::string LimitFailure(int64_t end, const ArchiveLimit& limit);

}  // namespace tarnpack
