// Arbitrary bytes as an entry catalogue's table: the first two bytes give
// the entry count (little-endian), the next four the slot limit, the rest
// is the table. A refused table leaves no entry and says why. A table that
// is read is written again, and that form reads back to the same records
// and writes to itself.
//
// The written form is not always the input: the format lets a writer leave
// a time equal to the write time unflagged (a zero difference), share less
// of the previous name than it could and pad a varint within its widest
// form; the reader takes all of these and the writer picks the shortest.
// So the written form is never longer than the input, and is its own
// fixed point.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/structure/entry_catalogue.h"

namespace {

constexpr size_t kParameterBytes = 6;
// Below this slot limit every slot's record is compared, not only the tables.
constexpr uint32_t kCompareEverySlotBelow = 4096;

void CheckSameRecords(const CEntryCatalogue& a, const CEntryCatalogue& b, uint32_t slotLimit) {
  if (a.Count() != b.Count()) __builtin_trap();
  if (slotLimit > kCompareEverySlotBelow) return;
  for (uint32_t slot = 0; slot < slotLimit; ++slot) {
    const LONG_FILE_DATA* x = a.Find(slot);
    const LONG_FILE_DATA* y = b.Find(slot);
    if ((x == nullptr) != (y == nullptr)) __builtin_trap();
    if (x != nullptr && memcmp(x, y, sizeof *x) != 0) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kParameterBytes) return 0;
  const uint32_t count = data[0] | (uint32_t{data[1]} << 8);
  uint32_t slotLimit = 0;
  memcpy(&slotLimit, data + 2, sizeof slotLimit);
  // The table in a buffer of its exact size, so any over-read is caught.
  const std::vector<uint8_t> table(data + kParameterBytes, data + size);

  CEntryCatalogue read;
  std::string problem;
  if (!read.DecodeTable(table.data(), table.size(), count, slotLimit, problem)) {
    if (problem.empty() || read.Count() != 0) __builtin_trap();
    return 0;
  }
  if (read.Count() != count) __builtin_trap();
  const std::vector<uint8_t> written = read.EncodeTable();
  if (written.size() > table.size()) __builtin_trap();

  CEntryCatalogue again;
  if (!again.DecodeTable(written.data(), written.size(), count, slotLimit, problem)) __builtin_trap();
  CheckSameRecords(read, again, slotLimit);
  if (again.EncodeTable() != written) __builtin_trap();
  return 0;
}
