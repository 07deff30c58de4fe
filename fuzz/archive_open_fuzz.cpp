// Arbitrary bytes as a plain archive file: open it, list every entry, read
// every block of every entry. Nothing may read or write outside its buffers,
// loop forever or leak, whatever the table of contents claims.
//
// Input byte 0 selects the form: odd = the bytes are the whole file; even =
// a valid volume header and archive header come first and the rest of the
// input is everything from the sub-header on, so that the fuzzer spends its
// time on the descriptor chain and the entries. In the even form bit 1 of
// byte 0 makes the header say version 1.1, so that the chain's last
// descriptor is read as the entry catalogue and entries as compact ones.
// Bit 2 of byte 0 (even form) makes it a version 1.3 archive whose chain is
// sealed in one packed record, opened as a solid-group reader opens it:
// byte 1 gives the chain's blocks (1 to 4), bytes 2-3 the catalogue's
// length (little-endian, at most what is left), then come the chain (short
// blocks filled with zeros), the catalogue and the archive's body after
// the sub-header; the record is packed from them and appended, and the
// sub-header names it. Bit 3 keeps the chain's next-block links as given;
// without it they are set to the ones a sound chain has, so that the
// fuzzer spends its time on the slots and the catalogue.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/compression/block_methods.h"
#include "archive/format/result_codes.h"
#include "archive/structure/block_checksum.h"
#include "archive/structure/long_file_descriptor.h"
#include "archive/structure/packed_index.h"
#include "archive/structure/tarn_archive.h"
#include "archive/structure/tarn_find_file.h"

namespace {

const std::string& TempPath() {
  static const std::string path = "/tmp/archive_open_fuzz." + std::to_string(getpid()) + ".tarn";
  return path;
}

bool WriteFile(const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(TempPath().c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

constexpr uint8_t kWholeFile = 1;
constexpr uint8_t kCompact = 2;
constexpr uint8_t kPacked = 4;
constexpr uint8_t kLinksAsGiven = 8;
constexpr size_t kPackedFormHead = 4;  // form, blocks, catalogue length
constexpr uint32_t kMostPackedBlocks = 4;

void AppendHeaders(std::vector<uint8_t>& file, uint32_t minor) {
  const uint8_t volume[12] = {0xF1, 0x00, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0};
  file.insert(file.end(), volume, volume + sizeof(volume));
  ARCHIVE_HEADER header;
  std::memset(&header, 0, sizeof(header));
  header.dwSignature = ARCHIVE_SIGNATURE;
  header.dwVersionMajor = ARCHIVE_VERSION_MAJOR;
  header.dwVersionMinor = minor;
  const uint8_t* h = reinterpret_cast<const uint8_t*>(&header);
  file.insert(file.end(), h, h + sizeof(header));
}

// The packed form (bit 2): headers, a sub-header naming the record, the
// body, the record. Empty when the pieces cannot be packed.
std::vector<uint8_t> BuildPackedFile(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file;
  if (size < kPackedFormHead) return file;
  const uint32_t blocks = 1 + data[1] % kMostPackedBlocks;
  const size_t rest = size - kPackedFormHead;
  const size_t chainGiven = std::min(rest, size_t{blocks} * DESCRIPTOR_BLOCK_SIZE);
  const size_t catalogueLength = std::min(rest - chainGiven, size_t{data[2]} | size_t{data[3]} << 8);
  const uint8_t* p = data + kPackedFormHead;
  std::vector<uint8_t> chain(p, p + chainGiven);
  chain.resize(size_t{blocks} * DESCRIPTOR_BLOCK_SIZE, 0);
  if (!(data[0] & kLinksAsGiven))
    for (uint32_t i = 0; i < blocks; ++i) {
      const int64_t next = i + 1 == blocks ? 0 : int64_t{i + 1} * DESCRIPTOR_BLOCK_SIZE;
      std::memcpy(chain.data() + size_t{i} * DESCRIPTOR_BLOCK_SIZE + offsetof(DESCRIPTOR_BLOCK_HEADER, llNextBlock),
                  &next, sizeof(next));
    }
  p += chainGiven;
  const std::vector<uint8_t> catalogue(p, p + catalogueLength);
  p += catalogueLength;
  std::vector<uint8_t> record;
  if (!tarn::structure::PackIndex(chain, catalogue, record).IsOk()) return file;

  AppendHeaders(file, ARCHIVE_VERSION_MINOR_PACKED_INDEX);
  const size_t body = static_cast<size_t>(data + size - p);
  SUB_HEADER sub;
  std::memset(&sub, 0, sizeof(sub));
  sub.dwBlockCount = 0;
  sub.llLastBlockPosition = FIRST_BLOCK_POSITION + static_cast<int64_t>(body);
  sub.llDataEnd = sub.llLastBlockPosition;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(&sub);
  file.insert(file.end(), s, s + sizeof(sub));
  file.insert(file.end(), p, data + size);
  file.insert(file.end(), record.begin(), record.end());
  return file;
}

std::vector<uint8_t> BuildFile(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file;
  if (size == 0) return file;
  if (data[0] & kWholeFile) return std::vector<uint8_t>(data + 1, data + size);
  if (data[0] & kPacked) return BuildPackedFile(data, size);
  AppendHeaders(file, (data[0] & kCompact) ? ARCHIVE_VERSION_MINOR_COMPACT : ARCHIVE_VERSION_MINOR);
  file.insert(file.end(), data + 1, data + size);
  return file;
}

void ReadEntry(CTarnArchive& archive, uint32_t id, unsigned char sub, std::vector<uint8_t>& buffer) {
  CLongFileDescriptor entry(&archive);
  if (entry.Open(id, sub) != TARN_OK) return;
  LONG_FILE_DATA info;
  if (entry.GetFileInfo(&info) != TARN_OK) std::abort();
  if (strnlen(info.szFileName, sizeof(info.szFileName)) >= sizeof(info.szFileName)) std::abort();
  // A compact entry's record is the catalogue's, and its data is its blocks.
  if (entry.GetRecord().dwType == DESCRIPTOR_TYPE_COMPACT_FILE) {
    const LONG_FILE_DATA* record = archive.FindCompactRecord(id, sub);
    if (!record || std::memcmp(record, &info, sizeof(info)) != 0 || entry.GetRecordSize() != 0) std::abort();
  } else if (entry.GetRecordSize() != LONG_FILE_DATA_SIZE) {
    std::abort();
  }
  uint32_t dataSize = 0;
  entry.GetFileDataSize(dataSize);
  uint32_t last = 0;
  for (unsigned blocks = 0;; ++blocks) {
    uint32_t pointer = 0;
    entry.GetFilePointer(pointer);
    if (pointer >= dataSize) break;
    if (blocks && pointer <= last) std::abort();  // every block moves forward
    last = pointer;
    uint32_t length = 0;
    // Vary the capacity so that the size checks are exercised both ways;
    // every third block with the limits extraction applies to each kind.
    constexpr tarn_codec::BlockLimits limits = tarn_codec::READER_BLOCK_LIMITS;
    const bool byKind = blocks % 3 == 2;
    uint32_t capacity = byKind ? limits.Largest() : (blocks & 1) ? static_cast<uint32_t>(buffer.size()) : 4096;
    DATA_BLOCK_HEADER frame;
    const bool framed = entry.Read(&frame, sizeof(frame)) == TARN_OK;
    entry.SetFilePointer(pointer);
    const int read = byKind ? entry.ReadCompressedBlock(buffer.data(), limits, length)
                            : entry.ReadCompressedBlock(buffer.data(), capacity, length);
    if (read != TARN_OK) break;
    if (length > capacity) std::abort();
    if (byKind && framed && frame.dwCompressed != 1 && length > limits.stored) std::abort();
    // A block taken as sound under a checksum frame matches its checksum.
    if (!framed) std::abort();
    if (frame.dwMagic == DATA_BLOCK_MAGIC_CHECKSUM && BlockChecksum(buffer.data(), length) != frame.dwReserved)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file = BuildFile(data, size);
  if ((file.empty() && size > 0) || !WriteFile(file)) return 0;
  std::vector<uint8_t> buffer(65536);
  {
    CTarnArchive archive;
    archive.AcceptSolidGroups(size > 0 && (data[0] & (kWholeFile | kPacked)) == kPacked);
    if (archive.OpenArchiveFile(TempPath().c_str(), 1) == TARN_OK) {
      // An opened index is a chain that ends where the count says, its
      // blocks apart from each other.
      const uint32_t count = archive.GetBlockCount();
      if (count > 0 && archive.GetBlock(count - 1).GetNextBlock() != 0) std::abort();
      for (uint32_t i = 0; i < count && i < 64; ++i)
        for (uint32_t j = i + 1; j < count && j < 64; ++j) {
          const int64_t a = archive.GetBlock(i).GetPosition(), b = archive.GetBlock(j).GetPosition();
          if ((a > b ? a - b : b - a) < DESCRIPTOR_BLOCK_SIZE) std::abort();
        }
      int64_t position = 0;
      for (uint32_t id = 0; id < archive.GetBlockCount() && id < 4; ++id)
        for (unsigned sub : {0u, 1u, 127u, 128u, 255u})
          if (archive.GetDescriptorOffset(id, static_cast<unsigned char>(sub), position) == TARN_OK && sub >= 128)
            std::abort();

      // A catalogue holds no more entries than there are descriptors, and
      // only an archive of version 1.1 has one.
      const uint32_t slots = count ? (count - 1) * DESCRIPTORS_PER_BLOCK + archive.GetBlock(count - 1).GetUsed() : 0;
      if (archive.GetCatalogueCount() > slots) std::abort();
      if (!archive.HasCompactRecords() && archive.GetCatalogueCount() != 0) std::abort();

      CTarnFindFile find(&archive);
      unsigned found = 0;
      for (int r = find.FindFirstFileA(nullptr); r == TARN_OK; r = find.FindNextFileA()) {
        if (++found > archive.GetBlockCount() * 128u) std::abort();  // each slot once at most
        if (strnlen(find.m_szFoundName, sizeof(find.m_szFoundName)) >= sizeof(find.m_szFoundName)) std::abort();
        ReadEntry(archive, find.m_dwFoundId, find.m_bFoundSub, buffer);
        if (found == 1) {
          CLongFileDescriptor byName(&archive);
          byName.Open(find.m_szFoundName);
        }
      }
      archive.Close();
    }
  }
  std::remove(TempPath().c_str());
  return 0;
}
