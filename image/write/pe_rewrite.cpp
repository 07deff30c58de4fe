#include "image/write/pe_rewrite.h"

#include <algorithm>
#include <cstring>

#include "image/pe/pe_image.h"
#include "image/pe/pe_resources.h"

namespace tarn::pe {

namespace {

uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) & ~(a - 1); }

template <typename T>
void Store(std::vector<uint8_t>& out, size_t at, const T& value) {
  std::memcpy(out.data() + at, &value, sizeof(T));
}

uint32_t SpanOf(const PeSectionHeader& s) { return s.VirtualSize != 0 ? s.VirtualSize : s.SizeOfRawData; }

constexpr uint32_t kNoSection = 0xFFFFFFFF;
constexpr uint64_t kMaxFileSize = 0x7FFFFFFF;

// Everything a rebuild of the resource section changes, worked out and
// checked before the first byte of the new file is written.
struct SectionRewrite {
  size_t index = 0;                // the resource section
  uint32_t oldRawStart = 0;        // its raw data in the old file
  uint64_t oldRawEnd = 0;
  std::vector<uint8_t> content;    // its new contents
  uint64_t newRaw = 0;             // their raw size, file-aligned
  int64_t rawDelta = 0;            // how far what follows moves in the file
  uint32_t nextVa = kNoSection;    // first section above it in memory
  uint32_t vaDelta = 0;            // how far those move in memory
  PeFileHeader file{};
  PeOptionalHeader32 opt{};
  std::vector<PeSectionHeader> sections;
  // Debug records with file offsets, at their place in the new file.
  std::vector<std::pair<uint32_t, PeDebugDirectory>> debugRecords;

  PeSectionHeader& Resources() { return sections[index]; }
  bool Moves(size_t i) const { return i != index && sections[i].VirtualAddress > sections[index].VirtualAddress; }
};

// The section to rebuild must hold the resource tree from its first byte;
// a section that shares the tree with other data is not ours to rewrite. A
// signature covers the file and lives after it by file offset; it would be
// both invalid and misplaced.
PeStatus FindResourceSection(const PeLayout& layout, SectionRewrite* plan) {
  const PeDataDirectory& resDir = layout.optional.DataDirectory[kDirResource];
  int found = resDir.VirtualAddress != 0 ? layout.SectionOfRva(resDir.VirtualAddress) : -1;
  if (found < 0 || layout.sections[size_t(found)].VirtualAddress != resDir.VirtualAddress) {
    return PeStatus::CannotRewrite;
  }
  if (layout.optional.DataDirectory[kDirSecurity].VirtualAddress != 0) return PeStatus::CannotRewrite;
  plan->index = size_t(found);
  plan->file = layout.file;
  plan->opt = layout.optional;
  plan->sections = layout.sections;
  plan->oldRawStart = layout.sections[plan->index].PointerToRawData;
  return PeStatus::Ok;
}

// The new contents' size in the file, and how far later raw data moves.
PeStatus PlanRawSize(const PeLayout& layout, size_t imageSize, SectionRewrite* plan) {
  const PeSectionHeader& rs = plan->Resources();
  const uint32_t fileAlign = plan->opt.FileAlignment;
  uint64_t headersEnd = uint64_t(layout.sectionTableOffset) + plan->sections.size() * sizeof(PeSectionHeader);
  if (rs.PointerToRawData % fileAlign != 0 || rs.SizeOfRawData % fileAlign != 0 ||
      rs.SizeOfRawData == 0 || headersEnd > rs.PointerToRawData) {
    return PeStatus::CannotRewrite;
  }
  plan->newRaw = AlignUp(plan->content.size(), fileAlign);
  plan->oldRawEnd = uint64_t(rs.PointerToRawData) + rs.SizeOfRawData;
  if (plan->newRaw > kMaxFileSize || imageSize + plan->newRaw > kMaxFileSize) return PeStatus::CannotRewrite;
  plan->rawDelta = int64_t(plan->newRaw) - int64_t(rs.SizeOfRawData);
  return PeStatus::Ok;
}

// Sections above the resources in memory: move them up when the new
// section outgrows its room. Only a base-relocation section can move, since
// nothing but its data directory refers to it.
PeStatus PlanVirtualMove(SectionRewrite* plan) {
  const PeSectionHeader& rs = plan->Resources();
  const uint32_t sectAlign = plan->opt.SectionAlignment;
  uint64_t newVirtualEnd = AlignUp(uint64_t(rs.VirtualAddress) + plan->content.size(), sectAlign);
  for (size_t i = 0; i < plan->sections.size(); ++i) {
    if (plan->Moves(i)) plan->nextVa = std::min(plan->nextVa, plan->sections[i].VirtualAddress);
  }
  if (plan->nextVa != kNoSection && newVirtualEnd > plan->nextVa) {
    plan->vaDelta = static_cast<uint32_t>(AlignUp(newVirtualEnd - plan->nextVa, sectAlign));
  }
  if (plan->vaDelta == 0) return PeStatus::Ok;
  const PeDataDirectory& reloc = plan->opt.DataDirectory[kDirBaseReloc];
  for (size_t i = 0; i < plan->sections.size(); ++i) {
    const PeSectionHeader& s = plan->sections[i];
    if (!plan->Moves(i)) continue;
    bool relocOnly = reloc.VirtualAddress == s.VirtualAddress && (s.Characteristics & kScnMemDiscardable) != 0;
    if (!relocOnly) return PeStatus::CannotRewrite;
  }
  // No other directory may point into what moves.
  for (uint32_t d = 0; d < kDataDirectoryCount; ++d) {
    if (d == kDirBaseReloc || d == kDirResource || plan->opt.DataDirectory[d].VirtualAddress == 0) continue;
    if (plan->opt.DataDirectory[d].VirtualAddress >= plan->nextVa) return PeStatus::CannotRewrite;
  }
  return PeStatus::Ok;
}

// Sections whose raw data lies after the resources move by rawDelta in the
// file; raw data overlapping the resources' old raw range is not expected.
// Those above them in memory move by vaDelta.
PeStatus MoveOtherSections(SectionRewrite* plan) {
  const PeSectionHeader& rs = plan->Resources();
  for (size_t i = 0; i < plan->sections.size(); ++i) {
    PeSectionHeader& s = plan->sections[i];
    if (i == plan->index || (s.SizeOfRawData == 0 && s.PointerToRawData == 0)) continue;
    uint64_t start = s.PointerToRawData;
    uint64_t end = start + s.SizeOfRawData;
    if (start >= plan->oldRawEnd) {
      s.PointerToRawData = static_cast<uint32_t>(int64_t(start) + plan->rawDelta);
    } else if (s.SizeOfRawData != 0 && end > rs.PointerToRawData) {
      return PeStatus::CannotRewrite;
    }
  }
  for (size_t i = 0; i < plan->sections.size(); ++i) {
    if (plan->Moves(i)) plan->sections[i].VirtualAddress += plan->vaDelta;
  }
  if (plan->vaDelta != 0) plan->opt.DataDirectory[kDirBaseReloc].VirtualAddress += plan->vaDelta;
  return PeStatus::Ok;
}

// Debug records hold file offsets of their data; move those that follow.
PeStatus MoveDebugRecords(const std::vector<uint8_t>& image, const PeLayout& layout, SectionRewrite* plan) {
  const PeDataDirectory& dbg = plan->opt.DataDirectory[kDirDebug];
  if (dbg.VirtualAddress == 0 || dbg.Size == 0) return PeStatus::Ok;
  uint32_t at = 0;
  if (dbg.Size % sizeof(PeDebugDirectory) != 0 ||
      !layout.RvaToOffset(dbg.VirtualAddress, dbg.Size, image.size(), &at) ||
      layout.SectionOfRva(dbg.VirtualAddress) == int(plan->index)) {
    return PeStatus::CannotRewrite;
  }
  for (uint32_t k = 0; k < dbg.Size / sizeof(PeDebugDirectory); ++k) {
    PeDebugDirectory rec{};
    std::memcpy(&rec, image.data() + at + k * sizeof rec, sizeof rec);
    if (rec.PointerToRawData >= plan->oldRawEnd) {
      rec.PointerToRawData = static_cast<uint32_t>(int64_t(rec.PointerToRawData) + plan->rawDelta);
    } else if (rec.PointerToRawData >= plan->oldRawStart && rec.SizeOfData != 0) {
      return PeStatus::CannotRewrite;
    }
    uint64_t fileAt = uint64_t(at) + k * sizeof rec;
    if (fileAt >= plan->oldRawEnd) fileAt = uint64_t(int64_t(fileAt) + plan->rawDelta);
    plan->debugRecords.emplace_back(static_cast<uint32_t>(fileAt), rec);
  }
  return PeStatus::Ok;
}

// The resource section's sizes, the image sizes and the symbol table's place.
PeStatus UpdateHeaders(SectionRewrite* plan) {
  PeSectionHeader& rs = plan->Resources();
  PeOptionalHeader32& opt = plan->opt;
  rs.VirtualSize = static_cast<uint32_t>(plan->content.size());
  rs.SizeOfRawData = static_cast<uint32_t>(plan->newRaw);
  opt.DataDirectory[kDirResource].Size = static_cast<uint32_t>(plan->content.size());
  opt.SizeOfInitializedData = static_cast<uint32_t>(
      std::max<int64_t>(0, int64_t(opt.SizeOfInitializedData) + plan->rawDelta));
  uint64_t imageEnd = 0;
  for (const PeSectionHeader& s : plan->sections) {
    imageEnd = std::max<uint64_t>(imageEnd, uint64_t(s.VirtualAddress) + SpanOf(s));
  }
  if (imageEnd > 0xFFFFFFFFull) return PeStatus::CannotRewrite;
  opt.SizeOfImage = static_cast<uint32_t>(AlignUp(imageEnd, opt.SectionAlignment));
  PeFileHeader& file = plan->file;
  if (file.PointerToSymbolTable >= plan->oldRawEnd) {
    file.PointerToSymbolTable = static_cast<uint32_t>(int64_t(file.PointerToSymbolTable) + plan->rawDelta);
  } else if (file.PointerToSymbolTable >= plan->oldRawStart) {
    return PeStatus::CannotRewrite;
  }
  return PeStatus::Ok;
}

// The new file: the old bytes around the new section, the changed headers
// and records, and the checksum over it all.
std::vector<uint8_t> AssembleImage(const std::vector<uint8_t>& image, const PeLayout& layout,
                                   const SectionRewrite& plan) {
  std::vector<uint8_t> out;
  out.reserve(image.size() + plan.newRaw);
  out.insert(out.end(), image.begin(), image.begin() + plan.oldRawStart);
  out.insert(out.end(), plan.content.begin(), plan.content.end());
  out.resize(plan.oldRawStart + plan.newRaw, 0);
  out.insert(out.end(), image.begin() + static_cast<ptrdiff_t>(plan.oldRawEnd), image.end());
  Store(out, layout.peOffset + 4, plan.file);
  Store(out, layout.optionalOffset, plan.opt);
  for (size_t i = 0; i < plan.sections.size(); ++i) {
    Store(out, layout.sectionTableOffset + i * sizeof(PeSectionHeader), plan.sections[i]);
  }
  for (const auto& [at, rec] : plan.debugRecords) Store(out, at, rec);
  uint32_t checksumAt = layout.optionalOffset + kOptCheckSumOffset;
  uint32_t checksum = ComputePeChecksum(out.data(), out.size(), checksumAt);
  Store(out, checksumAt, checksum);
  return out;
}

}  // namespace

PeStatus ReplaceResource(std::vector<uint8_t>* imagePtr, uint16_t type, uint16_t id, uint16_t language,
                         const std::vector<uint8_t>& data) {
  ResourceEdit edit;
  edit.type = type;
  edit.id = id;
  edit.language = language;
  edit.data = data;
  return ApplyResourceEdits(imagePtr, {edit});
}

void ApplyEditsToItems(std::vector<ResourceItem>* itemsPtr, const std::vector<ResourceEdit>& edits) {
  std::vector<ResourceItem>& items = *itemsPtr;
  for (const ResourceEdit& edit : edits) {
    auto found = std::find_if(items.begin(), items.end(), [&](const ResourceItem& it) {
      return it.type == ResourceKey::Id(edit.type) && it.name == ResourceKey::Id(edit.id) &&
             it.language == edit.language;
    });
    if (edit.remove) {
      if (found != items.end()) items.erase(found);
    } else if (found != items.end()) {
      found->data = edit.data;
    } else {
      ResourceItem item;
      item.type = ResourceKey::Id(edit.type);
      item.name = ResourceKey::Id(edit.id);
      item.language = edit.language;
      item.data = edit.data;
      items.push_back(std::move(item));
    }
  }

}

PeStatus ApplyResourceEdits(std::vector<uint8_t>* imagePtr, const std::vector<ResourceEdit>& edits) {
  const std::vector<uint8_t>& image = *imagePtr;
  PeLayout layout;
  PeStatus status = ParsePe32(image, &layout);
  if (status != PeStatus::Ok) return status;
  std::vector<ResourceItem> items;
  status = ReadResourceTree(image.data(), image.size(), layout, &items);
  if (status != PeStatus::Ok) return status;
  SectionRewrite plan;
  status = FindResourceSection(layout, &plan);
  if (status != PeStatus::Ok) return status;

  ApplyEditsToItems(&items, edits);
  plan.content = BuildResourceSection(items, plan.Resources().VirtualAddress);
  status = PlanRawSize(layout, image.size(), &plan);
  if (status == PeStatus::Ok) status = PlanVirtualMove(&plan);
  if (status == PeStatus::Ok) status = MoveOtherSections(&plan);
  if (status == PeStatus::Ok) status = MoveDebugRecords(image, layout, &plan);
  if (status == PeStatus::Ok) status = UpdateHeaders(&plan);
  if (status != PeStatus::Ok) return status;

  // Everything checked: assemble the new file.
  std::vector<uint8_t> out = AssembleImage(image, layout, plan);
  imagePtr->swap(out);
  return PeStatus::Ok;
}

}  // namespace tarn::pe
