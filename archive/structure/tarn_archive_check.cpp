// The slots of an opened archive against each other: what every slot says
// must fit the archive's version, its catalogue and the other slots, or no
// reader could tell a lost or swapped entry from a sound one.
#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/format/result_codes.h"
#include "archive/structure/index_checksums.h"
#include "archive/structure/tarn_archive.h"

using tarn::structure::RecordStore;

namespace {

std::string Number(int64_t value) { return std::to_string(value); }

std::string SlotName(uint32_t block, unsigned sub) { return "descriptor " + Number(block) + "." + Number(sub); }

// A run of the archive that one thing takes: a block of the chain, an
// entry's data, or the header and sub-header before the first block.
struct Extent {
  int64_t start;
  int64_t end;
  uint32_t block;  // kNoSlot for what is no entry
  unsigned sub;
};
constexpr uint32_t kNoSlot = UINT32_MAX;
// The sub of an extent that is no entry's: the packed index's record.
constexpr unsigned kPackedIndex = 1;

std::string ExtentName(const Extent& extent) {
  if (extent.block != kNoSlot) return SlotName(extent.block, extent.sub) + "'s data";
  if (extent.start == 0) return "the archive header";
  return (extent.sub == kPackedIndex ? "the packed index at " : "the descriptor block at ") + Number(extent.start);
}

// Damage text when two extents overlap; empty when none do.
std::string FirstOverlap(std::vector<Extent>& extents) {
  std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.start < b.start; });
  for (size_t i = 1; i < extents.size(); ++i) {
    const Extent& previous = extents[i - 1];
    const Extent& next = extents[i];
    if (next.start < previous.end)
      return ExtentName(next) + " at " + Number(next.start) + " overlaps " + ExtentName(previous) + " (" +
             Number(previous.start) + " to " + Number(previous.end) + ")";
  }
  return {};
}

}  // namespace

// Every slot of the chain: its type is one the version knows; every file
// entry has its record where the store keeps it (in an archive of compact
// records the compact files and the catalogue's records pair one to one);
// no entry's data overlaps another's, a descriptor block or the header.
// Anything else is damage, with the first thing found.
int CTarnArchive::CheckSlots() {
  const RecordStore& records = *m_records;
  const int64_t length = m_media.GetKnownLength();
  std::vector<Extent> extents;
  extents.push_back({0, FIRST_BLOCK_POSITION, kNoSlot, 0});
  // A packed chain takes no room in the archive but its record's.
  if (m_bPacked) extents.push_back({m_packedPosition, m_packedPosition + m_packedSize, kNoSlot, kPackedIndex});
  std::vector<unsigned char> bytes(DESCRIPTOR_BLOCK_SIZE);
  uint32_t files = 0;
  // Told last, so that what the other checks find is named first.
  uint32_t firstUnsealed = kNoSlot;
  for (uint32_t b = 0; b < m_index.size(); ++b) {
    const CDescriptorBlock& block = m_index[b];
    if (!m_bPacked) extents.push_back({block.GetPosition(), block.GetPosition() + DESCRIPTOR_BLOCK_SIZE, kNoSlot, 0});
    if (block.GetUsed() > DESCRIPTORS_PER_BLOCK)
      return Damaged("descriptor block " + Number(b) + " counts " + Number(block.GetUsed()) + " descriptors, more than " +
                     Number(DESCRIPTORS_PER_BLOCK));
    const uint32_t slotBytes = block.GetUsed() * DESCRIPTOR_SIZE;
    if (slotBytes == 0) {
      if (firstUnsealed == kNoSlot && !tarn::index::BlockChecksumHolds(block.GetHeader(), bytes.data()))
        firstUnsealed = b;
      continue;
    }
    const int read = ReadIndex(block.SlotPosition(0), reinterpret_cast<char*>(bytes.data()), slotBytes);
    if (read != TARN_OK) return Unreadable(read, "cannot read the descriptors");
    if (firstUnsealed == kNoSlot && !tarn::index::BlockChecksumHolds(block.GetHeader(), bytes.data()))
      firstUnsealed = b;
    for (unsigned s = 0; s < block.GetUsed(); ++s) {
      DESCRIPTOR slot;
      std::memcpy(&slot, bytes.data() + s * DESCRIPTOR_SIZE, sizeof(slot));
      const bool last = b + 1 == m_index.size() && s + 1 == block.GetUsed();
      if (!records.IsKnownSlotType(slot.dwType, last))
        return Damaged(SlotName(b, s) + " has type " + Number(slot.dwType) + ", which an archive of version 1." +
                       Number(records.VersionMinor()) + " does not hold " + records.SlotPlace(last));
      if (slot.dwType == DESCRIPTOR_TYPE_DELETED) continue;
      if (slot.dwType == records.EntryType()) {
        ++files;
        const char* missing = records.CheckEntry(b, static_cast<unsigned char>(s));
        if (missing) return Damaged(SlotName(b, s) + missing);
      }
      if (slot.llDataPosition < 0 ||
          (length >= 0 && (slot.llDataPosition > length || int64_t{slot.dwDataSize} > length - slot.llDataPosition)))
        return Damaged(SlotName(b, s) + "'s data (" + Number(slot.dwDataSize) + " bytes at " +
                       Number(slot.llDataPosition) + ") lies outside the archive");
      if (slot.dwDataSize != 0)
        extents.push_back({slot.llDataPosition, slot.llDataPosition + slot.dwDataSize, b, s});
    }
  }
  const std::string count = records.CheckEntryCount(files);
  if (!count.empty()) return Damaged(count);
  const std::string overlap = FirstOverlap(extents);
  if (!overlap.empty()) return Damaged(overlap);
  if (firstUnsealed != kNoSlot)
    return Damaged("descriptor block " + Number(firstUnsealed) + "'s checksum does not match its descriptors");
  return TARN_OK;
}
