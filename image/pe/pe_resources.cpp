#include "image/pe/pe_resources.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace tarn::pe {

namespace {

// Bounds for outside trees: a real image has a few hundred leaves; these keep
// a crafted tree from making us walk or copy billions of entries.
constexpr size_t kMaxLeaves = 20000;
constexpr size_t kMaxEntriesVisited = 200000;
constexpr uint32_t kMaxNameChars = 1024;

class TreeReader {
 public:
  TreeReader(const uint8_t* image, size_t size, const PeLayout& layout, uint32_t rootRva)
      : image_(image), size_(size), layout_(layout), rootRva_(rootRva) {}

  PeStatus Walk(std::vector<ResourceItem>* items) {
    items_ = items;
    ResourceItem path;
    return WalkDirectory(0, 0, &path);
  }

 private:
  bool Read(uint32_t treeOffset, void* out, uint32_t length) {
    uint64_t rva = uint64_t(rootRva_) + treeOffset;
    if (rva > 0xFFFFFFFFull) return false;
    uint32_t fileOffset = 0;
    if (!layout_.RvaToOffset(static_cast<uint32_t>(rva), length, size_, &fileOffset)) return false;
    std::memcpy(out, image_ + fileOffset, length);
    return true;
  }

  bool ReadKey(uint32_t raw, ResourceKey* key) {
    if ((raw & kResourceHighBit) == 0) {
      if (raw > 0xFFFF) return false;
      *key = ResourceKey::Id(static_cast<uint16_t>(raw));
      return true;
    }
    uint32_t offset = raw & ~kResourceHighBit;
    uint16_t length = 0;
    if (!Read(offset, &length, 2) || length > kMaxNameChars) return false;
    std::u16string name(length, u'\0');
    if (length != 0 && !Read(offset + 2, name.data(), uint32_t(length) * 2)) return false;
    key->isName = true;
    key->id = 0;
    key->name = std::move(name);
    return true;
  }

  // Level 0: types, 1: names, 2: languages (whose entries point at data).
  PeStatus WalkDirectory(uint32_t offset, int level, ResourceItem* path) {
    PeResourceDirectory dir{};
    if (!Read(offset, &dir, sizeof dir)) return PeStatus::Malformed;
    uint32_t count = uint32_t(dir.NumberOfNamedEntries) + dir.NumberOfIdEntries;
    for (uint32_t i = 0; i < count; ++i) {
      if (++visited_ > kMaxEntriesVisited) return PeStatus::Malformed;
      PeResourceDirectoryEntry entry{};
      if (!Read(offset + sizeof dir + i * sizeof entry, &entry, sizeof entry)) return PeStatus::Malformed;
      bool isDirectory = (entry.OffsetToData & kResourceHighBit) != 0;
      uint32_t target = entry.OffsetToData & ~kResourceHighBit;
      if (level < 2) {
        ResourceKey key;
        if (!isDirectory || !ReadKey(entry.Name, &key)) return PeStatus::Malformed;
        (level == 0 ? path->type : path->name) = key;
        PeStatus status = WalkDirectory(target, level + 1, path);
        if (status != PeStatus::Ok) return status;
        continue;
      }
      if (isDirectory || entry.Name > 0xFFFF) return PeStatus::Malformed;
      PeResourceDataEntry data{};
      if (!Read(target, &data, sizeof data)) return PeStatus::Malformed;
      if (items_->size() >= kMaxLeaves) return PeStatus::Malformed;
      uint32_t fileOffset = 0;
      if (data.Size != 0 && !layout_.RvaToOffset(data.OffsetToData, data.Size, size_, &fileOffset)) {
        return PeStatus::Malformed;
      }
      ResourceItem item;
      item.type = path->type;
      item.name = path->name;
      item.language = static_cast<uint16_t>(entry.Name);
      item.codePage = data.CodePage;
      item.data.assign(image_ + fileOffset, image_ + fileOffset + data.Size);
      items_->push_back(std::move(item));
    }
    return PeStatus::Ok;
  }

  const uint8_t* image_;
  size_t size_;
  const PeLayout& layout_;
  uint32_t rootRva_;
  std::vector<ResourceItem>* items_ = nullptr;
  size_t visited_ = 0;
};

// Named keys first, ordered by their text; then ids, ascending.
bool KeyLess(const ResourceKey& a, const ResourceKey& b) {
  if (a.isName != b.isName) return a.isName;
  if (!a.isName) return a.id < b.id;
  return a.name < b.name;
}

struct KeyOrder {
  bool operator()(const ResourceKey& a, const ResourceKey& b) const { return KeyLess(a, b); }
};

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) { std::memcpy(out.data() + at, &v, 2); }
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }
size_t Align(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }

}  // namespace

PeStatus ReadResourceTree(const uint8_t* image, size_t size, const PeLayout& layout,
                          std::vector<ResourceItem>* items) {
  items->clear();
  const PeDataDirectory& dir = layout.optional.DataDirectory[kDirResource];
  if (dir.VirtualAddress == 0) return PeStatus::Ok;
  TreeReader reader(image, size, layout, dir.VirtualAddress);
  PeStatus status = reader.Walk(items);
  if (status != PeStatus::Ok) items->clear();
  return status;
}

PeStatus FindResourceBytes(const uint8_t* image, size_t size, uint16_t type, uint16_t id,
                           int language, std::vector<uint8_t>* data) {
  PeLayout layout;
  PeStatus status = ParsePe32(image, size, &layout);
  if (status != PeStatus::Ok) return status;
  std::vector<ResourceItem> items;
  status = ReadResourceTree(image, size, layout, &items);
  if (status != PeStatus::Ok) return status;
  for (ResourceItem& item : items) {
    if (item.type == ResourceKey::Id(type) && item.name == ResourceKey::Id(id) &&
        (language == kAnyLanguage || item.language == language)) {
      *data = std::move(item.data);
      return PeStatus::Ok;
    }
  }
  return PeStatus::NotFound;
}

std::vector<uint8_t> BuildResourceSection(const std::vector<ResourceItem>& items, uint32_t sectionRva) {
  using LangMap = std::map<uint16_t, const ResourceItem*>;
  using NameMap = std::map<ResourceKey, LangMap, KeyOrder>;
  std::map<ResourceKey, NameMap, KeyOrder> tree;
  for (const ResourceItem& item : items) tree[item.type][item.name][item.language] = &item;

  constexpr size_t kDir = sizeof(PeResourceDirectory);
  constexpr size_t kEntry = sizeof(PeResourceDirectoryEntry);
  // Sizes of each region, computed before anything is written.
  size_t dirBytes = kDir + tree.size() * kEntry;
  size_t leafCount = 0;
  size_t nameBytes = 0;
  auto nameSize = [](const ResourceKey& k) { return k.isName ? 2 + 2 * k.name.size() : 0; };
  for (const auto& [type, names] : tree) {
    dirBytes += kDir + names.size() * kEntry;
    nameBytes += nameSize(type);
    for (const auto& [name, langs] : names) {
      dirBytes += kDir + langs.size() * kEntry;
      nameBytes += nameSize(name);
      leafCount += langs.size();
    }
  }
  size_t dataEntriesAt = dirBytes;
  size_t namesAt = dataEntriesAt + leafCount * sizeof(PeResourceDataEntry);
  size_t dataAt = Align(namesAt + nameBytes, 8);
  size_t total = dataAt;
  for (const auto& [type, names] : tree)
    for (const auto& [name, langs] : names)
      for (const auto& [lang, item] : langs) total = Align(total + item->data.size(), 8);

  std::vector<uint8_t> out(total, 0);
  size_t nextDir = kDir + tree.size() * kEntry;  // type-level directories follow the root
  size_t nextName = namesAt;
  size_t nextLeaf = dataEntriesAt;
  size_t nextData = dataAt;

  auto writeDirHeader = [&](size_t at, const auto& children) {
    uint16_t named = 0, ids = 0;
    for (const auto& child : children) (child.first.isName ? named : ids)++;
    Put16(out, at + 12, named);
    Put16(out, at + 14, ids);
  };
  auto keyField = [&](const ResourceKey& key) -> uint32_t {
    if (!key.isName) return key.id;
    size_t at = nextName;
    Put16(out, at, static_cast<uint16_t>(key.name.size()));
    std::memcpy(out.data() + at + 2, key.name.data(), key.name.size() * 2);
    nextName += nameSize(key);
    return static_cast<uint32_t>(at) | kResourceHighBit;
  };

  // Breadth first: the root, then every type directory, then every name directory.
  writeDirHeader(0, tree);
  std::vector<std::pair<size_t, const NameMap*>> typeDirs;
  size_t slot = kDir;
  for (const auto& [type, names] : tree) {
    Put32(out, slot, keyField(type));
    Put32(out, slot + 4, static_cast<uint32_t>(nextDir) | kResourceHighBit);
    typeDirs.emplace_back(nextDir, &names);
    nextDir += kDir + names.size() * kEntry;
    slot += kEntry;
  }
  std::vector<std::pair<size_t, const LangMap*>> nameDirs;
  for (const auto& [at, names] : typeDirs) {
    writeDirHeader(at, *names);
    size_t entry = at + kDir;
    for (const auto& [name, langs] : *names) {
      Put32(out, entry, keyField(name));
      Put32(out, entry + 4, static_cast<uint32_t>(nextDir) | kResourceHighBit);
      nameDirs.emplace_back(nextDir, &langs);
      nextDir += kDir + langs.size() * kEntry;
      entry += kEntry;
    }
  }
  for (const auto& [at, langs] : nameDirs) {
    Put16(out, at + 14, static_cast<uint16_t>(langs->size()));
    size_t entry = at + kDir;
    for (const auto& [lang, item] : *langs) {
      Put32(out, entry, lang);
      Put32(out, entry + 4, static_cast<uint32_t>(nextLeaf));
      Put32(out, nextLeaf, sectionRva + static_cast<uint32_t>(nextData));
      Put32(out, nextLeaf + 4, static_cast<uint32_t>(item->data.size()));
      Put32(out, nextLeaf + 8, item->codePage);
      if (!item->data.empty()) std::memcpy(out.data() + nextData, item->data.data(), item->data.size());
      nextLeaf += sizeof(PeResourceDataEntry);
      nextData = Align(nextData + item->data.size(), 8);
      entry += kEntry;
    }
  }
  return out;
}

}  // namespace tarn::pe
