// The reading side of the entry catalogue: loaded and checked at open.
#include "archive/structure/catalogue_store.h"

#include <cstring>

#include "archive/format/archive_header.h"
#include "archive/format/result_codes.h"
#include "archive/structure/block_frames.h"
#include "archive/structure/tarn_archive.h"
#include "archive/structure/tarn_descriptor.h"

namespace tarn::structure {

namespace {

// damage says what does not fit: TARN_ERR_DAMAGED_INDEX.
int Damage(std::string& damage, const char* what) {
  damage = what;
  return TARN_ERR_DAMAGED_INDEX;
}
int Damage(std::string& damage, const tarn::Status& what) {
  // A status built without words (the stub's) still marks the damage.
  damage = what.Message().empty() ? "the entry catalogue is damaged" : what.Message();
  return TARN_ERR_DAMAGED_INDEX;
}
// The start of a damage text that goes on with numbers.
tarn::Status Text(const char* start) { return tarn::Status::Failure(TARN_ERR_DAMAGED_INDEX, nullptr, start); }

// The catalogue's blocks, decoded back to back: exactly size bytes.
int ReadTable(CTarnDescriptor& stream, uint32_t size, std::vector<uint8_t>& table, std::string& damage) {
  constexpr tarn_codec::BlockLimits limits = tarn_codec::READER_BLOCK_LIMITS;
  std::vector<unsigned char> scratch(limits.Largest() + 2 * BLOCK_CODER_SLACK);
  std::vector<unsigned char> block(limits.Largest());
  int64_t at = CATALOGUE_HEADER_SIZE;
  while (at < stream.GetDataSize()) {
    uint32_t length = 0;
    const int result = ReadBlockFrame(stream, CATALOGUE_HEADER_SIZE, scratch.data(),
                                      static_cast<uint32_t>(scratch.size()), block.data(), limits, length);
    if (result == TARN_ERR_BAD_BLOCK) {
      Damage(damage, Text("the entry catalogue's block at ").Add(stream.GetDataPosition() + at).Add(" is damaged"));
      return result;
    }
    if (result != TARN_OK) return result;
    // Bounded by what the header declared, so a damaged catalogue cannot
    // make the table grow past it.
    if (length > size - table.size())
      return Damage(
          damage,
          Text("the entry catalogue's blocks hold more than the ").Add(int64_t{size}).Add(" bytes it declares"));
    table.insert(table.end(), block.begin(), block.begin() + length);
    stream.GetDataPointer(at);
  }
  if (table.size() == size) return TARN_OK;
  return Damage(damage, Text("the entry catalogue's blocks hold ")
                            .Add(static_cast<int64_t>(table.size()))
                            .Add(" of the ")
                            .Add(int64_t{size})
                            .Add(" bytes it declares"));
}

bool IsCatalogueSlot(const CTarnDescriptor& stream, std::string& damage) {
  if (stream.GetRecord().dwType == DESCRIPTOR_TYPE_CATALOGUE) return true;
  Damage(damage, "the last descriptor is not the entry catalogue the archive's version calls for");
  return false;
}

// The catalogue's header against the slots the archive has.
int CheckCatalogueHeader(const CATALOGUE_HEADER& header, uint32_t slotLimit, std::string& damage) {
  if (header.dwMagic != CATALOGUE_MAGIC) return Damage(damage, "the entry catalogue has no catalogue signature");
  if (header.dwEntryCount > slotLimit || header.dwTableSize > uint64_t{header.dwEntryCount} * CATALOGUE_ENTRY_MAX_SIZE)
    return Damage(damage, Text("the entry catalogue claims ")
                              .Add(int64_t{header.dwEntryCount})
                              .Add(" entries in ")
                              .Add(int64_t{header.dwTableSize})
                              .Add(" bytes, which the archive's ")
                              .Add(int64_t{slotLimit})
                              .Add(" descriptors cannot hold"));
  return TARN_OK;
}

// The catalogue's header and its table, from the catalogue's data.
int ReadCatalogue(CTarnDescriptor& stream, uint32_t slotLimit, CATALOGUE_HEADER& header, std::vector<uint8_t>& table,
                  std::string& damage) {
  if (!IsCatalogueSlot(stream, damage)) return TARN_ERR_DAMAGED_INDEX;
  if (stream.GetDataSize() < sizeof(header)) return Damage(damage, "the entry catalogue is shorter than its header");
  int result = stream.Read(&header, sizeof(header));
  if (result == TARN_OK) result = CheckCatalogueHeader(header, slotLimit, damage);
  if (result != TARN_OK) return result;
  return ReadTable(stream, header.dwTableSize, table, damage);
}

// The same from the packed index, which holds them uncoded; the slot then
// has no data.
int TakePackedCatalogue(const CTarnDescriptor& stream, const std::vector<uint8_t>& packed, uint32_t slotLimit,
                        CATALOGUE_HEADER& header, std::vector<uint8_t>& table, std::string& damage) {
  if (!IsCatalogueSlot(stream, damage)) return TARN_ERR_DAMAGED_INDEX;
  if (stream.GetDataSize() != 0)
    return Damage(damage, Text("the entry catalogue's descriptor holds ")
                              .Add(int64_t{stream.GetDataSize()})
                              .Add(" bytes, but its table is in the packed index"));
  if (packed.size() < sizeof(header)) return Damage(damage, "the entry catalogue is shorter than its header");
  std::memcpy(&header, packed.data(), sizeof(header));
  const int result = CheckCatalogueHeader(header, slotLimit, damage);
  if (result != TARN_OK) return result;
  if (header.dwTableSize != packed.size() - sizeof(header))
    return Damage(damage, Text("the packed index's entry catalogue holds ")
                              .Add(static_cast<int64_t>(packed.size() - sizeof(header)))
                              .Add(" bytes of a table it declares as ")
                              .Add(int64_t{header.dwTableSize}));
  table.assign(packed.begin() + sizeof(header), packed.end());
  return TARN_OK;
}

}  // namespace

// The catalogue is the chain's last descriptor and only that. Only writers
// that checksum every frame make archives of version 1.1. An entry keeps
// the catalogue's record when a Store fails.
CatalogueStore::CatalogueStore()
    : RecordStore(
          {ARCHIVE_VERSION_MINOR_COMPACT, DESCRIPTOR_TYPE_COMPACT_FILE, DESCRIPTOR_TYPE_CATALOGUE, 0, true, false}) {}

// The catalogue is the chain's last descriptor: its header, then blocks
// that decode to the table (or, under a packed index, the two uncoded in
// the index). Anything else is damage.
int CatalogueStore::Load(CTarnArchive& archive, std::string& damage) {
  const uint32_t blocks = archive.GetBlockCount();
  const uint32_t lastUsed = blocks ? archive.GetBlock(blocks - 1).GetUsed() : 0;
  if (lastUsed == 0 || lastUsed > DESCRIPTORS_PER_BLOCK)
    return Damage(damage, "the archive keeps its records in a catalogue but holds no descriptor for it");
  const uint32_t slotLimit = (blocks - 1) * DESCRIPTORS_PER_BLOCK + lastUsed;
  std::vector<uint8_t> table;
  CATALOGUE_HEADER header;
  std::memset(&header, 0, sizeof(header));
  {
    CTarnDescriptor stream(&archive);
    int result = stream.Open(blocks - 1, static_cast<unsigned char>(lastUsed - 1));
    if (result == TARN_ERR_DAMAGED_INDEX) return Damage(damage, "the entry catalogue's data lies outside the archive");
    const std::vector<uint8_t>* packed = archive.PackedCatalogue();
    if (result == TARN_OK)
      result = packed ? TakePackedCatalogue(stream, *packed, slotLimit, header, table, damage)
                      : ReadCatalogue(stream, slotLimit, header, table, damage);
    stream.Close();
    if (result != TARN_OK) return result;
  }
  if (!m_catalogue.DecodeTable(table.data(), table.size(), header.dwEntryCount, slotLimit, damage))
    return TARN_ERR_DAMAGED_INDEX;
  return TARN_OK;
}

int CatalogueStore::Find(CTarnArchive& archive, uint32_t id, unsigned char sub, const DESCRIPTOR&,
                          LONG_FILE_DATA& record) const {
  const LONG_FILE_DATA* kept = KeptRecord(id, sub);
  if (!kept)
    return archive.Report(tarn::Status::Failure(TARN_ERR_DAMAGED_INDEX, nullptr, "descriptor ")
                              .Add(int64_t{id})
                              .Add(".")
                              .Add(int64_t{sub})
                              .Add(" has no record in the catalogue"));
  record = *kept;
  return TARN_OK;
}

int CatalogueStore::Store(CTarnArchive& archive, CTarnDescriptor&, DESCRIPTOR&, const LONG_FILE_DATA&) {
  if (!archive.IsOpen()) return TARN_ERR_NOT_OPEN;
  if (archive.IsReadOnly()) return TARN_ERR_READ_ONLY;
  return archive.Report(TARN_ERR_APPEND_UNSUPPORTED,
                        "the records of an archive with an entry catalogue are fixed once it is written");
}

int CatalogueStore::Forget(CTarnArchive& archive, CTarnDescriptor&, const LONG_FILE_DATA&) {
  return archive.IsReadOnly() ? TARN_ERR_READ_ONLY : TARN_OK;
}

const char* CatalogueStore::CheckEntry(uint32_t id, unsigned char sub) const {
  if (KeptRecord(id, sub)) return nullptr;
  return " is a compact file that the entry catalogue holds no record for";
}

// Each record's slot was checked by CheckEntry or is no compact file: the
// counts tell which.
std::string CatalogueStore::CheckEntryCount(uint32_t entries) const {
  if (entries == Count()) return {};
  return Text("the entry catalogue holds ")
      .Add(int64_t{Count()})
      .Add(" records for ")
      .Add(int64_t{entries})
      .Add(" compact files")
      .Message();
}

}  // namespace tarn::structure
