// The package container: locating it, its directory, and each container's
// table of open entries with their read caches.
#include "archive/media/rda_container.h"

#include <cctype>
#include <cstring>
#include <new>

#include "archive/format/result_codes.h"
#include "platform/crt_file.h"

using tarn::platform::CrtClose;
using tarn::platform::CrtLength;
using tarn::platform::CrtMode;
using tarn::platform::CrtOpen;
using tarn::platform::CrtRead;
using tarn::platform::CrtSeek;
using tarn::platform::CrtWrite;

namespace {

constexpr uint32_t kCacheEmpty = 0xFFFFFFFFu;
constexpr uint32_t kLocateReadSize = 28;
constexpr uint32_t kLocatorEnd = RDA_LOCATOR_OFFSET + 2;
constexpr char kCtrlZ = 0x1A;

// The state behind one handle. dwSize is the live size and entry keeps the size found at opening;
// RDAclose compares the two to decide whether the directory must be updated.
struct RdaSlot {
  bool inUse;
  uint32_t dwBlock;            // directory block holding the entry
  int nIndex;                  // the entry's index in that block
  RDA_DIRECTORY_ENTRY entry;   // as it was when opened
  uint32_t dwPosition;
  uint32_t dwSize;
  uint32_t dwCacheStart;       // kCacheEmpty when the cache holds nothing
  uint32_t dwCacheLength;
  char cache[RDA_CACHE_SIZE];
};

}  // namespace

// Each container owns its table, so that containers opened on different
// threads never see each other's entries, positions or caches.
struct RdaTable {
  RdaSlot slots[RDA_MAX_OPEN];
};

void RdaTableDeleter::operator()(RdaTable* table) const { delete table; }

namespace {

// Both tests are needed: a failed seek in RDAattach sets fd to -1 but can leave the table in
// place.
bool IsOpen(const RDA_FILE* c) { return c && c->fd >= 0 && c->table; }

RdaSlot* SlotFor(const RDA_FILE* c, int handle) {
  if (!c || !c->table || handle < 0 || handle >= RDA_MAX_OPEN || !c->table->slots[handle].inUse)
    return nullptr;
  return &c->table->slots[handle];
}

// Seeks to the container offset and moves exactly count bytes. 0, -1 for a
// short transfer or an offset the format cannot address, or the seek's
// error number.
int ReadAt(const RDA_FILE* c, uint64_t offset, void* buffer, uint32_t count) {
  if (offset >= RDA_POSITION_LIMIT) return -1;
  int error = CrtSeek(c->fd, static_cast<int64_t>(c->dwBase) + static_cast<int64_t>(offset));
  if (error != 0) return error;
  return CrtRead(c->fd, buffer, count) == static_cast<int32_t>(count) ? 0 : -1;
}

int WriteAt(const RDA_FILE* c, uint64_t offset, const void* data, uint32_t count) {
  if (offset >= RDA_POSITION_LIMIT) return -1;
  int error = CrtSeek(c->fd, static_cast<int64_t>(c->dwBase) + static_cast<int64_t>(offset));
  if (error != 0) return error;
  return CrtWrite(c->fd, data, count) == static_cast<int32_t>(count) ? 0 : -1;
}

// The file's length measured from the container's base; -1 when unknown.
int64_t ContainerLength(const RDA_FILE* c) {
  int64_t length = CrtLength(c->fd);
  if (length < 0 || length < static_cast<int64_t>(c->dwBase)) return -1;
  return length - c->dwBase;
}

// A chain longer than the file can hold blocks loops back on itself.
uint64_t MaxChainLength(const RDA_FILE* c) {
  // Used as a step budget by the directory walks. An unknown length gives 0, so a walk stops
  // before its first block.
  int64_t length = ContainerLength(c);
  return length < 0 ? 0 : static_cast<uint64_t>(length) / RDA_DIRECTORY_BLOCK_SIZE + 1;
}

int ReadHeader(const RDA_FILE* c, RDA_HEADER* header) {
  int result = ReadAt(c, 0, header, sizeof(*header));
  if (result != 0) return result;
  return header->dwSignature == RDA_SIGNATURE ? 0 : -1;
}

// The signature test catches a chain link that points at something other than a directory block.
int ReadBlock(const RDA_FILE* c, uint32_t offset, RDA_DIRECTORY_BLOCK* block) {
  int result = ReadAt(c, offset, block, sizeof(*block));
  if (result != 0) return result;
  return block->dwSignature == RDA_DIR_SIGNATURE ? 0 : -1;
}

// The payload name itself serves as the search pattern, so it must hold none of the characters
// that Match treats specially.
bool HasPatternCharacter(const char* name) {
  for (const char* p = name; *p; ++p)
    if (std::strchr("?*[]!`\\/", *p) || *p == kCtrlZ) return true;
  return false;
}

bool HeaderIsValid(const char* bytes) {
  RDA_HEADER header;
  std::memcpy(&header, bytes, sizeof(header));
  return header.dwSignature == RDA_SIGNATURE && header.dwVersion == RDA_VERSION &&
         header.dwFormat == RDA_FORMAT;
}

int Lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// Length of a pattern set starting at '[': index just past its ']', or 0
// when it is not closed.
size_t SetLength(const char* p) {
  // For "[a-c]x" this gives 5, the offset of the 'x'. The first ']' closes the set, even directly
  // after '[' or '!', so a set cannot contain ']'.
  size_t i = 1;
  if (p[i] == '!') ++i;
  for (; p[i]; ++i)
    if (p[i] == ']') return i + 1;
  return 0;
}

bool InSet(const char* set, size_t length, char c) {
  size_t i = 1;
  const size_t end = length - 1;  // set[end] is the closing ']'
  bool negate = set[i] == '!';
  if (negate) ++i;
  int lc = Lower(c);
  bool found = false;
  while (i < end) {
    // A '-' makes a range only with a character on both sides inside the set: "[a-c]" covers a to
    // c, while "[a-]" accepts 'a' or '-'. An empty set finds nothing, so "[!]" accepts any one
    // character.
    if (i + 2 < end && set[i + 1] == '-') {
      if (lc >= Lower(set[i]) && lc <= Lower(set[i + 2])) found = true;
      i += 3;
    } else {
      if (Lower(set[i]) == lc) found = true;
      ++i;
    }
  }
  return found != negate;
}

// Each case consumes its part of the pattern and recurses on the rest, and a match must use up the
// whole name. Letters compare without regard to case.
bool Match(const char* p, const char* n) {
  switch (*p) {
    case '\0':
      return *n == '\0';
    case '?':
      return *n != '\0' && Match(p + 1, n + 1);
    case '*':
      // Tries the longest run first and ends with the empty one, so "a*" also matches "a".
      for (size_t len = std::strlen(n) + 1; len-- > 0;)
        if (Match(p + 1, n + len)) return true;
      return false;
    // Like '*', but the run cannot go past the first dot. Followed by ".txt" it matches "a.txt"
    // but not "a.b.txt", which "*.txt" does match.
    case kCtrlZ: {
      const char* dot = std::strchr(n, '.');
      size_t most = dot ? static_cast<size_t>(dot - n) : std::strlen(n);
      for (size_t len = most + 1; len-- > 0;)
        if (Match(p + 1, n + len)) return true;
      return false;
    }
    case '[': {
      size_t length = SetLength(p);
      if (length == 0 || *n == '\0') return false;
      return InSet(p, length, *n) && Match(p + length, n + 1);
    }
    case '`':
      return p[1] != '\0' && *n != '\0' && Lower(p[1]) == Lower(*n) && Match(p + 2, n + 1);
    case '!':
      // Negates all of the remaining pattern, not one character: "!a*" matches the names that do
      // not start with 'a'.
      return !Match(p + 1, n);
    default:
      return *n != '\0' && Lower(*p) == Lower(*n) && Match(p + 1, n + 1);
  }
}

}  // namespace

// Accepts a container at offset 0 or one reached through the locator word of an "MZ" image. On
// failure c->fd becomes -1 but the descriptor is not closed; that stays with the caller, as
// RDAopenfile shows.
int RDAattach(int fd, RDA_FILE* c) {
  if (!c) return -1;
  if (!c->table) c->table.reset(new (std::nothrow) RdaTable);
  if (!c->table) {
    c->fd = -1;
    return -1;
  }
  // Handles from an earlier attach are dropped here without storing their sizes, so a container
  // still open needs RDAdetach first.
  for (RdaSlot& slot : c->table->slots) slot.inUse = false;
  c->fd = fd;
  c->dwBase = 0;
  char bytes[kLocateReadSize] = {};
  int error = CrtSeek(fd, 0);
  if (error != 0) {
    c->fd = -1;
    return error;
  }
  int32_t got = CrtRead(fd, bytes, kLocateReadSize);
  bool found = false;
  if (got >= static_cast<int32_t>(RDA_HEADER_SIZE) && std::memcmp(bytes, "RDAF", 4) == 0) {
    found = HeaderIsValid(bytes);
  } else if (got >= static_cast<int32_t>(kLocatorEnd) && bytes[0] == 'M' && bytes[1] == 'Z') {
    uint16_t word;
    std::memcpy(&word, bytes + RDA_LOCATOR_OFFSET, sizeof(word));
    // The word counts 1024-byte units: 5 means the container starts at 5120. The largest word,
    // 65535, gives 67107840, which still fits 32 bits.
    uint32_t base = static_cast<uint32_t>(word) * RDA_IMAGE_ALIGNMENT;
    int64_t length = CrtLength(fd);
    // A base past the end of the file is refused rather than followed.
    if (word != 0 && length >= 0 && static_cast<int64_t>(base) + RDA_HEADER_SIZE <= length) {
      error = CrtSeek(fd, base);
      if (error != 0) {
        c->fd = -1;
        return error;
      }
      std::memset(bytes, 0, sizeof(bytes));
      got = CrtRead(fd, bytes, kLocateReadSize);
      if (got >= static_cast<int32_t>(RDA_HEADER_SIZE)) {
        found = HeaderIsValid(bytes);
        // From here on ReadAt and WriteAt add this base, so the offsets stored inside the
        // container are relative to its header.
        c->dwBase = base;
      }
    }
  }
  if (!found) {
    c->fd = -1;
    c->dwBase = 0;
    c->table.reset();
    return -1;
  }
  return 0;
}

// A failed read-write open falls back to read-only, so success does not promise that RDAcreat or
// RDAwrite will work. When both opens fail, the error of the second is returned.
int RDAopenfile(const char* path, int readOnly, RDA_FILE* c) {
  if (!path || !c) return -1;
  int error = 0;
  int fd = -1;
  if (!readOnly) fd = CrtOpen(path, CrtMode::ReadWrite, &error);
  if (fd < 0) fd = CrtOpen(path, CrtMode::ReadOnly, &error);
  if (fd < 0) {
    c->fd = -1;
    return error;
  }
  int result = RDAattach(fd, c);
  if (result != 0) {
    CrtClose(fd);
    c->fd = -1;
  }
  return result;
}

void RDAdetach(RDA_FILE* c) {
  if (!c || c->fd < 0) return;
  // Entries must be closed while the descriptor is still open, because RDAclose may write a
  // changed size to the directory. Those results are not passed on; a caller that needs them
  // closes its handles first.
  if (c->table)
    for (int handle = 0; handle < RDA_MAX_OPEN; ++handle)
      if (c->table->slots[handle].inUse) RDAclose(c, handle);
  CrtClose(c->fd);
  c->fd = -1;
  c->table.reset();
}

int RDAfindfirst(RDA_FILE* c, RDA_FIND* f) {
  if (!IsOpen(c) || !f || std::strlen(RDA_PAYLOAD_NAME) >= RDA_ENTRY_NAME_SIZE) return -1;
  RDA_HEADER header;
  int result = ReadHeader(c, &header);
  if (result != 0) return result;
  std::memset(f->szPattern, 0, sizeof(f->szPattern));
  std::memcpy(f->szPattern, RDA_PAYLOAD_NAME, std::strlen(RDA_PAYLOAD_NAME));
  f->dwBlock = header.dwFirstBlock;
  // RDAfindnext starts at nIndex + 1, so -1 makes it begin with entry 0.
  f->nIndex = -1;
  return RDAfindnext(c, f);
}

int RDAfindnext(RDA_FILE* c, RDA_FIND* f) {
  // A dwBlock of 0 marks an empty directory or a finished search, so calling again after the end
  // keeps returning -1.
  if (!IsOpen(c) || !f || f->dwBlock == 0) return -1;
  // The extra byte keeps the text terminated even when it fills the whole field; the entry name
  // below gets the same treatment.
  char pattern[RDA_ENTRY_NAME_SIZE + 1] = {};
  std::memcpy(pattern, f->szPattern, RDA_ENTRY_NAME_SIZE);
  uint64_t budget = MaxChainLength(c);
  RDA_DIRECTORY_BLOCK block;
  while (budget-- > 0) {
    int result = ReadBlock(c, f->dwBlock, &block);
    if (result != 0) return result;
    for (int i = f->nIndex + 1; i < static_cast<int>(RDA_ENTRIES_PER_BLOCK); ++i) {
      char name[RDA_ENTRY_NAME_SIZE + 1] = {};
      std::memcpy(name, block.aEntries[i].szName, RDA_ENTRY_NAME_SIZE);
      if (name[0] && RDApatternok(pattern) && RDAmatch(pattern, name)) {
        // f stays on the entry found, so the next call resumes just after it in the same block.
        f->nIndex = i;
        return 0;
      }
    }
    f->dwBlock = block.dwNextBlock;
    f->nIndex = -1;
    if (f->dwBlock == 0) return -1;
  }
  f->dwBlock = 0;  // the chain loops
  return -1;
}

// On success block holds the directory block and *index the payload's place in it. Any failure of
// the search, a seek error included, comes back as -1.
int RDAfindpayload(RDA_FILE* c, uint32_t* blockOffset, int* index, RDA_DIRECTORY_BLOCK* block) {
  if (!blockOffset || !index || !block || HasPatternCharacter(RDA_PAYLOAD_NAME)) return -1;
  RDA_FIND f;
  if (RDAfindfirst(c, &f) != 0) return -1;
  *blockOffset = f.dwBlock;
  *index = f.nIndex;
  return ReadBlock(c, f.dwBlock, block);
}

int RDAopen(RDA_FILE* c) {
  if (!IsOpen(c)) return -1;
  uint32_t blockOffset = 0;
  int index = -1;
  RDA_DIRECTORY_BLOCK block;
  if (RDAfindpayload(c, &blockOffset, &index, &block) != 0) return -1;
  const RDA_DIRECTORY_ENTRY& entry = block.aEntries[index];
  // Data that starts beyond the end of the file, or offsets the format
  // cannot address, are refused rather than followed.
  int64_t length = ContainerLength(c);
  // A start exactly at the end of the file is allowed: an entry that RDAcreat has just made has no
  // data yet and begins there.
  if (length < 0 || entry.dwDataOffset >= RDA_POSITION_LIMIT || entry.dwSize >= RDA_POSITION_LIMIT ||
      static_cast<int64_t>(entry.dwDataOffset) > length)
    return -1;
  // The lowest free slot becomes the handle. With all 20 in use the result is -1.
  for (int handle = 0; handle < RDA_MAX_OPEN; ++handle) {
    RdaSlot& slot = c->table->slots[handle];
    if (slot.inUse) continue;
    slot.inUse = true;
    slot.dwBlock = blockOffset;
    slot.nIndex = index;
    slot.entry = entry;
    slot.dwPosition = 0;
    slot.dwSize = entry.dwSize;
    slot.dwCacheStart = kCacheEmpty;
    slot.dwCacheLength = 0;
    return handle;
  }
  return -1;
}

int RDAcreat(RDA_FILE* c) {
  if (!IsOpen(c) || HasPatternCharacter(RDA_PAYLOAD_NAME) ||
      std::strlen(RDA_PAYLOAD_NAME) >= RDA_ENTRY_NAME_SIZE)
    return -1;
  RDA_FIND f;
  int found = RDAfindfirst(c, &f);
  if (found == 0) return -1;  // the payload exists already
  // A positive value is a seek's error number. -1 means not found but also covers bad blocks, so
  // the walk below checks each block it reads again.
  if (found > 0) return found;

  RDA_HEADER header;
  int result = ReadHeader(c, &header);
  if (result != 0) return result;

  RDA_DIRECTORY_BLOCK block;
  uint32_t blockOffset = 0;
  int index = -1;
  uint32_t lastOffset = 0;
  RDA_DIRECTORY_BLOCK last;
  uint64_t budget = MaxChainLength(c);
  // Looks for the first unused entry. When one is found, block still holds its directory block,
  // ready to be changed and written back at blockOffset.
  for (uint32_t offset = header.dwFirstBlock; offset != 0 && index < 0; offset = block.dwNextBlock) {
    if (budget-- == 0) return -1;  // the chain loops
    result = ReadBlock(c, offset, &block);
    if (result != 0) return result;
    for (int i = 0; i < static_cast<int>(RDA_ENTRIES_PER_BLOCK); ++i) {
      if (block.aEntries[i].szName[0] == '\0') {
        blockOffset = offset;
        index = i;
        break;
      }
    }
    lastOffset = offset;
    // Kept because block is cleared for a new directory block when no entry is free, and the old
    // last block must then be linked to it.
    last = block;
  }

  if (index < 0) {
    int64_t end = ContainerLength(c);
    if (end < 0 || end + RDA_DIRECTORY_BLOCK_SIZE >= RDA_POSITION_LIMIT) return -1;
    std::memset(&block, 0, sizeof(block));
    block.dwSignature = RDA_DIR_SIGNATURE;
    blockOffset = static_cast<uint32_t>(end);
    // The new block is written before anything points to it. If this write fails, the existing
    // chain is still intact.
    result = WriteAt(c, blockOffset, &block, sizeof(block));
    if (result != 0) return result;
    // An empty directory has no last block, so the header takes the link instead.
    if (lastOffset == 0) {
      header.dwFirstBlock = blockOffset;
      result = WriteAt(c, 0, &header, sizeof(header));
    } else {
      last.dwNextBlock = blockOffset;
      result = WriteAt(c, lastOffset, &last, sizeof(last));
    }
    if (result != 0) return result;
    index = 0;
  }

  // Measured again, since a directory block added above has moved the end of the file. The
  // payload's data starts after it.
  int64_t end = ContainerLength(c);
  if (end < 0 || end >= RDA_POSITION_LIMIT) return -1;
  RDA_DIRECTORY_ENTRY& entry = block.aEntries[index];
  std::memset(&entry, 0, sizeof(entry));
  std::memcpy(entry.szName, RDA_PAYLOAD_NAME, std::strlen(RDA_PAYLOAD_NAME));
  entry.wKind = RDA_ENTRY_KIND;
  entry.dwDataOffset = static_cast<uint32_t>(end);
  result = WriteAt(c, blockOffset, &block, sizeof(block));
  if (result != 0) return result;
  return RDAopen(c);
}

int RDAread(RDA_FILE* c, int handle, void* buffer, uint32_t count) {
  RdaSlot* slot = SlotFor(c, handle);
  if (!IsOpen(c) || !slot || (!buffer && count)) return -1;
  if (slot->dwPosition >= slot->dwSize) return 0;
  // Cut to what is left: at position 9000 of 10000, a request for 5000 bytes gives 1000. The cut
  // size, not the requested one, decides whether the cache is bypassed.
  uint32_t n = count < slot->dwSize - slot->dwPosition ? count : slot->dwSize - slot->dwPosition;
  char* out = static_cast<char*>(buffer);
  uint64_t dataStart = slot->entry.dwDataOffset;
  if (n >= RDA_DIRECT_READ_MIN) {
    if (ReadAt(c, dataStart + slot->dwPosition, out, n) != 0) return -1;
    slot->dwPosition += n;
    return static_cast<int>(n);
  }
  uint32_t copied = 0;
  while (copied < n) {
    uint32_t pos = slot->dwPosition;
    // With bytes 0 to 8191 cached and the position at 8000, a read of 500 copies 192 bytes here,
    // refills from 8192 and copies the other 308 on the next round.
    if (slot->dwCacheStart != kCacheEmpty && pos >= slot->dwCacheStart &&
        pos - slot->dwCacheStart < slot->dwCacheLength) {
      uint32_t inWindow = slot->dwCacheLength - (pos - slot->dwCacheStart);
      uint32_t piece = n - copied < inWindow ? n - copied : inWindow;
      std::memcpy(out + copied, slot->cache + (pos - slot->dwCacheStart), piece);
      copied += piece;
      slot->dwPosition += piece;
      continue;
    }
    uint32_t fill = slot->dwSize - pos < RDA_CACHE_SIZE ? slot->dwSize - pos : RDA_CACHE_SIZE;
    // Nothing left to fill the cache with: what was copied is the answer,
    // never another round of the loop.
    if (fill == 0) return static_cast<int>(copied);
    // Marked empty before the read, because a failed read may already have overwritten part of the
    // cache.
    slot->dwCacheStart = kCacheEmpty;
    if (ReadAt(c, dataStart + pos, slot->cache, fill) != 0) return -1;
    slot->dwCacheStart = pos;
    slot->dwCacheLength = fill;
  }
  return static_cast<int>(n);
}

int RDAwrite(RDA_FILE* c, int handle, const void* data, uint32_t count) {
  RdaSlot* slot = SlotFor(c, handle);
  if (!IsOpen(c) || !slot || (!data && count)) return -1;
  // The cached bytes may be about to change, so the next small read must fetch them again.
  slot->dwCacheStart = kCacheEmpty;
  int64_t length = ContainerLength(c);
  if (length < 0) return -1;
  uint64_t dataStart = slot->entry.dwDataOffset;
  // An entry can grow only while its data ends exactly at the end of the file; elsewhere growth
  // would run over whatever follows.
  bool endsAtEnd = static_cast<int64_t>(dataStart + slot->dwSize) == length;
  // Added in 64 bits so that a large position plus count cannot wrap. With size 100, position 50
  // and count 80 the new end is 130, and the entry grows to 130.
  uint64_t newEnd = static_cast<uint64_t>(slot->dwPosition) + count;
  uint32_t size = slot->dwSize;
  if (newEnd > size) {
    if (!endsAtEnd || dataStart + newEnd >= RDA_POSITION_LIMIT) return -1;
    size = static_cast<uint32_t>(newEnd);
  }
  // For an entry that is not last, a zero-length write changes nothing.
  if (count == 0 && !endsAtEnd) return 0;
  if (WriteAt(c, dataStart + slot->dwPosition, data, count) != 0) return -1;
  slot->dwPosition += count;
  // A zero-length write into the last entry cuts it at the position.
  slot->dwSize = count == 0 ? slot->dwPosition : size;
  return static_cast<int>(count);
}

int RDAlseek(RDA_FILE* c, int handle, uint32_t position) {
  RdaSlot* slot = SlotFor(c, handle);
  if (!slot) return -1;
  if (position > slot->dwSize) {
    // Only handle k may seek past its end: the last one in the unbroken run of used slots from
    // slot 0. With slots 0, 1 and 3 in use k is 1, so handle 3 is refused.
    int k = 0;
    while (k + 1 < RDA_MAX_OPEN && c->table->slots[k + 1].inUse) ++k;
    if (handle != k) return -1;
  }
  // A position the format cannot address also rewinds the entry to 0, unlike the refusal above,
  // which leaves the position alone.
  if (position >= RDA_POSITION_LIMIT) {
    slot->dwPosition = 0;
    return -1;
  }
  slot->dwPosition = position;
  return static_cast<int>(position);
}

int RDAclose(RDA_FILE* c, int handle) {
  RdaSlot* slot = SlotFor(c, handle);
  if (!IsOpen(c) || !slot) return -1;
  int result = 0;
  if (slot->dwSize != slot->entry.dwSize) {
    RDA_DIRECTORY_BLOCK block;
    // The block is read afresh so that changes made to its other entries since opening are kept;
    // just this entry's size is replaced.
    result = ReadBlock(c, slot->dwBlock, &block);
    if (result == 0) {
      block.aEntries[slot->nIndex].dwSize = slot->dwSize;
      result = WriteAt(c, slot->dwBlock, &block, sizeof(block));
    }
  }
  // The slot is freed even when the size could not be stored, so the result is the caller's one
  // sign of that and the close cannot be retried.
  slot->inUse = false;
  return result;
}

int64_t RDAsize(const RDA_FILE* c, int handle) {
  const RdaSlot* slot = SlotFor(c, handle);
  // The live size, including growth that the directory does not show until RDAclose.
  return slot ? int64_t{slot->dwSize} : -1;
}

int RDAisopen(const RDA_FILE* c, int handle) { return SlotFor(c, handle) != nullptr; }

int RDApatternok(const char* pattern) {
  if (!pattern) return 0;
  for (const char* p = pattern; *p; ++p) {
    // Both characters act on what follows them, so neither may end the pattern: "a`" is refused.
    if ((*p == '!' || *p == '`') && p[1] == '\0') return 0;
    if (*p == '`') {
      // Skips the quoted character, so "`[" is accepted although no set is closed.
      ++p;
    } else if (*p == '[') {
      size_t length = SetLength(p);
      if (length == 0) return 0;
      // Stops on the ']' itself, and the loop's own step then moves past it.
      p += length - 1;
    }
  }
  return 1;
}

int RDAmatch(const char* pattern, const char* name) {
  if (!pattern || !name) return 0;
  return Match(pattern, name) ? 1 : 0;
}

int RDAstartimage(const char* path) {
  int error = 0;
  int fd = CrtOpen(path, CrtMode::ReadWrite, &error);
  if (fd < 0) return TARN_ERR_SOURCE_OPEN;
  int result = TARN_OK;
  int64_t length = CrtLength(fd);
  // Rounds up to the next unit: 5000 becomes 5120 and the locator word 5, which RDAattach turns
  // back into 5120. The results are used only after the length checks below have passed.
  int64_t rounded = (length + RDA_IMAGE_ALIGNMENT - 1) / RDA_IMAGE_ALIGNMENT * RDA_IMAGE_ALIGNMENT;
  uint16_t word = static_cast<uint16_t>(rounded / RDA_IMAGE_ALIGNMENT);
  // The zero dwFirstBlock means no directory yet; RDAcreat adds the first block.
  RDA_HEADER header = {RDA_SIGNATURE, RDA_VERSION, 0, 0, RDA_FORMAT};
  static const char kZero = 0;
  if (length < 0) {
    result = TARN_ERR_SOURCE_OPEN;
  } else if (length < static_cast<int64_t>(kLocatorEnd) ||
             rounded / RDA_IMAGE_ALIGNMENT > 0xFFFF) {
    // Too small to carry the locator word, or too large for it to point past.
    result = TARN_ERR_SETUP;
  } else if (rounded != length && CrtSeek(fd, rounded - 1) != 0) {
    result = TARN_ERR_SOURCE_OPEN;
  } else if (rounded != length && CrtWrite(fd, &kZero, 1) != 1) {
    result = TARN_ERR_WRITE;
  } else if (CrtSeek(fd, RDA_LOCATOR_OFFSET) != 0) {
    result = TARN_ERR_SOURCE_OPEN;
  } else if (CrtWrite(fd, &word, sizeof(word)) != sizeof(word)) {
    result = TARN_ERR_WRITE;
  } else if (CrtSeek(fd, rounded) != 0) {
    result = TARN_ERR_SOURCE_OPEN;
  } else if (CrtWrite(fd, &header, sizeof(header)) != sizeof(header)) {
    result = TARN_ERR_WRITE;
  }
  CrtClose(fd);
  return result;
}
