#include "image/pe/pe_rewrite.h"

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

  PeOptionalHeader32 opt = layout.optional;
  const PeDataDirectory& resDir = opt.DataDirectory[kDirResource];
  // The section to rebuild must hold the resource tree from its first byte;
  // a section that shares the tree with other data is not ours to rewrite.
  int r = resDir.VirtualAddress != 0 ? layout.SectionOfRva(resDir.VirtualAddress) : -1;
  if (r < 0 || layout.sections[size_t(r)].VirtualAddress != resDir.VirtualAddress) {
    return PeStatus::CannotRewrite;
  }
  // A signature covers the file and lives after it by file offset; it would
  // be both invalid and misplaced.
  if (opt.DataDirectory[kDirSecurity].VirtualAddress != 0) return PeStatus::CannotRewrite;

  ApplyEditsToItems(&items, edits);

  std::vector<PeSectionHeader> sections = layout.sections;
  PeSectionHeader& rs = sections[size_t(r)];
  std::vector<uint8_t> content = BuildResourceSection(items, rs.VirtualAddress);
  const uint32_t fileAlign = opt.FileAlignment;
  const uint32_t sectAlign = opt.SectionAlignment;
  uint64_t headersEnd = uint64_t(layout.sectionTableOffset) + sections.size() * sizeof(PeSectionHeader);
  if (rs.PointerToRawData % fileAlign != 0 || rs.SizeOfRawData % fileAlign != 0 ||
      rs.SizeOfRawData == 0 || headersEnd > rs.PointerToRawData) {
    return PeStatus::CannotRewrite;
  }
  uint64_t newRaw = AlignUp(content.size(), fileAlign);
  uint64_t oldRawEnd = uint64_t(rs.PointerToRawData) + rs.SizeOfRawData;
  if (newRaw > 0x7FFFFFFF || image.size() + newRaw > 0x7FFFFFFF) return PeStatus::CannotRewrite;
  int64_t rawDelta = int64_t(newRaw) - int64_t(rs.SizeOfRawData);

  // Sections above the resources in memory: move them up when the new
  // section outgrows its room. Only a base-relocation section can move, since
  // nothing but its data directory refers to it.
  uint64_t newVirtualEnd = AlignUp(uint64_t(rs.VirtualAddress) + content.size(), sectAlign);
  uint32_t nextVa = 0xFFFFFFFF;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i != size_t(r) && sections[i].VirtualAddress > rs.VirtualAddress) {
      nextVa = std::min(nextVa, sections[i].VirtualAddress);
    }
  }
  uint32_t vaDelta = 0;
  if (nextVa != 0xFFFFFFFF && newVirtualEnd > nextVa) {
    vaDelta = static_cast<uint32_t>(AlignUp(newVirtualEnd - nextVa, sectAlign));
  }
  if (vaDelta != 0) {
    const PeDataDirectory& reloc = opt.DataDirectory[kDirBaseReloc];
    for (size_t i = 0; i < sections.size(); ++i) {
      const PeSectionHeader& s = sections[i];
      if (i == size_t(r) || s.VirtualAddress <= rs.VirtualAddress) continue;
      bool relocOnly = reloc.VirtualAddress == s.VirtualAddress && (s.Characteristics & kScnMemDiscardable) != 0;
      if (!relocOnly) return PeStatus::CannotRewrite;
    }
    // No other directory may point into what moves.
    for (uint32_t d = 0; d < kDataDirectoryCount; ++d) {
      if (d == kDirBaseReloc || d == kDirResource || opt.DataDirectory[d].VirtualAddress == 0) continue;
      if (opt.DataDirectory[d].VirtualAddress >= nextVa) return PeStatus::CannotRewrite;
    }
  }

  // Sections whose raw data lies after the resources move by rawDelta in the
  // file; raw data overlapping the resources' old raw range is not expected.
  for (size_t i = 0; i < sections.size(); ++i) {
    PeSectionHeader& s = sections[i];
    if (i == size_t(r) || (s.SizeOfRawData == 0 && s.PointerToRawData == 0)) continue;
    uint64_t start = s.PointerToRawData;
    uint64_t end = start + s.SizeOfRawData;
    if (start >= oldRawEnd) {
      s.PointerToRawData = static_cast<uint32_t>(int64_t(start) + rawDelta);
    } else if (s.SizeOfRawData != 0 && end > rs.PointerToRawData) {
      return PeStatus::CannotRewrite;
    }
  }
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i != size_t(r) && sections[i].VirtualAddress > rs.VirtualAddress) sections[i].VirtualAddress += vaDelta;
  }
  if (vaDelta != 0) opt.DataDirectory[kDirBaseReloc].VirtualAddress += vaDelta;

  // Debug records hold file offsets of their data; move those that follow.
  std::vector<std::pair<uint32_t, PeDebugDirectory>> debugRecords;
  const PeDataDirectory& dbg = opt.DataDirectory[kDirDebug];
  if (dbg.VirtualAddress != 0 && dbg.Size != 0) {
    uint32_t at = 0;
    if (dbg.Size % sizeof(PeDebugDirectory) != 0 ||
        !layout.RvaToOffset(dbg.VirtualAddress, dbg.Size, image.size(), &at) ||
        layout.SectionOfRva(dbg.VirtualAddress) == r) {
      return PeStatus::CannotRewrite;
    }
    for (uint32_t k = 0; k < dbg.Size / sizeof(PeDebugDirectory); ++k) {
      PeDebugDirectory rec{};
      std::memcpy(&rec, image.data() + at + k * sizeof rec, sizeof rec);
      if (rec.PointerToRawData >= oldRawEnd) {
        rec.PointerToRawData = static_cast<uint32_t>(int64_t(rec.PointerToRawData) + rawDelta);
      } else if (rec.PointerToRawData >= rs.PointerToRawData && rec.SizeOfData != 0) {
        return PeStatus::CannotRewrite;
      }
      uint64_t fileAt = uint64_t(at) + k * sizeof rec;
      if (fileAt >= oldRawEnd) fileAt = uint64_t(int64_t(fileAt) + rawDelta);
      debugRecords.emplace_back(static_cast<uint32_t>(fileAt), rec);
    }
  }

  rs.VirtualSize = static_cast<uint32_t>(content.size());
  rs.SizeOfRawData = static_cast<uint32_t>(newRaw);
  opt.DataDirectory[kDirResource].Size = static_cast<uint32_t>(content.size());
  opt.SizeOfInitializedData = static_cast<uint32_t>(
      std::max<int64_t>(0, int64_t(opt.SizeOfInitializedData) + rawDelta));
  uint64_t imageEnd = 0;
  for (const PeSectionHeader& s : sections) imageEnd = std::max<uint64_t>(imageEnd, uint64_t(s.VirtualAddress) + SpanOf(s));
  if (imageEnd > 0xFFFFFFFFull) return PeStatus::CannotRewrite;
  opt.SizeOfImage = static_cast<uint32_t>(AlignUp(imageEnd, sectAlign));
  PeFileHeader file = layout.file;
  if (file.PointerToSymbolTable >= oldRawEnd) {
    file.PointerToSymbolTable = static_cast<uint32_t>(int64_t(file.PointerToSymbolTable) + rawDelta);
  } else if (file.PointerToSymbolTable >= layout.sections[size_t(r)].PointerToRawData) {
    return PeStatus::CannotRewrite;
  }

  // Everything checked: assemble the new file.
  const uint32_t oldRawStart = layout.sections[size_t(r)].PointerToRawData;
  std::vector<uint8_t> out;
  out.reserve(image.size() + newRaw);
  out.insert(out.end(), image.begin(), image.begin() + oldRawStart);
  out.insert(out.end(), content.begin(), content.end());
  out.resize(oldRawStart + newRaw, 0);
  out.insert(out.end(), image.begin() + static_cast<ptrdiff_t>(oldRawEnd), image.end());
  Store(out, layout.peOffset + 4, file);
  Store(out, layout.optionalOffset, opt);
  for (size_t i = 0; i < sections.size(); ++i) Store(out, layout.sectionTableOffset + i * sizeof(PeSectionHeader), sections[i]);
  for (const auto& [at, rec] : debugRecords) Store(out, at, rec);
  uint32_t checksumAt = layout.optionalOffset + kOptCheckSumOffset;
  uint32_t checksum = ComputePeChecksum(out.data(), out.size(), checksumAt);
  Store(out, checksumAt, checksum);
  imagePtr->swap(out);
  return PeStatus::Ok;
}

}  // namespace tarn::pe
