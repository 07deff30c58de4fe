// The stub's entry point when its image is packed (sfx/pack_stub.py): makes
// the packed sections writable, decodes the payload into them, applies
// their relocations, gives each section its own protection back and starts
// the stub (TarnSfxStart, sfx/main.cpp).
//
// It runs before the packed code and data exist: it lives in a section of
// its own (loader_section.ld), reaches the system only through the import
// address table (the system's loader has filled it), and calls nothing of
// the stub's but TarnSfxStart, after unpacking.
#include <windows.h>

#include "sfx/loader/stub_loader.h"
#include "sfx/loader/stub_loader_lzma.h"
#include "sfx/loader/stub_loader_x86.h"

// A payload that cannot be unpacked ends the run as an unreadable package
// does (SFX_JOB_READ_FAILED, sfx/protocol/sfx_messages.h), showing nothing.
#define TARN_LOADER_EXIT_CANNOT_READ 2u

// The image's first byte (the linker's symbol), as bytes of unknown extent.
extern uint8_t __ImageBase[];
void TarnSfxStart(void) __attribute__((noreturn));
void TarnSfxLoaderStart(void) __attribute__((noreturn));

// Filled by the packer. Read through Params(), which hides from the compiler
// what the pointer points at, so that the zeros it is linked with are never
// taken for its contents. An image left unpacked (imageStreamSize 0) starts
// the stub at once.
const TarnLoaderParams g_tarnLoaderParams = {TARN_LOADER_MARKER, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0}, {0}};

static const TarnLoaderParams* Params(void) {
  const TarnLoaderParams* p = &g_tarnLoaderParams;
  __asm__("" : "+r"(p));
  return p;
}

static void* LoaderAlloc(void* self, size_t size) {
  (void)self;
  return size != 0 ? VirtualAlloc(NULL, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE) : NULL;
}

static void LoaderFree(void* self, void* address) {
  (void)self;
  if (address != NULL) VirtualFree(address, 0, MEM_RELEASE);
}

static const ISzAlloc kLoaderAlloc = {LoaderAlloc, LoaderFree};

// One raw LZMA stream, decoded to exactly outSize bytes.
static BOOL DecodeStream(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize, const uint8_t* props) {
  SizeT outLen = outSize;
  SizeT inLen = inSize;
  ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
  SRes res = LzmaDecode(out, &outLen, in, &inLen, props, TARN_LOADER_PROPS_SIZE, LZMA_FINISH_END, &status,
                        (ISzAlloc*)&kLoaderAlloc);
  return res == SZ_OK && outLen == outSize &&
         (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK);
}

// Raw LZMA has no check of its own: a damaged payload may decode to the
// right length. The check covers the bytes as linked (filters undone).
#define TARN_FNV_OFFSET 2166136261u
#define TARN_FNV_PRIME 16777619u

static uint32_t Fnv1a(uint32_t hash, const uint8_t* bytes, size_t count) {
  while (count-- != 0) hash = (hash ^ *bytes++) * TARN_FNV_PRIME;
  return hash;
}

static uint32_t ReadU32(const uint8_t* at) {
  return (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) | ((uint32_t)at[3] << 24);
}

// Base-relocation blocks (a page's address, the block's size, then 16-bit
// entries: type in the top 4 bits, offset in the page). The packer writes
// only 32-bit fixups (type 3) and padding (type 0); every fixup must lie in
// the packed range.
static BOOL ApplyRelocations(uint8_t* base, const TarnLoaderParams* p, const uint8_t* blocks,
                             size_t size, uint32_t delta) {
  const uint32_t rangeStart = p->packedRva;
  const uint32_t rangeEnd = p->packedRva + p->packedSize;
  size_t at = 0;
  while (at < size) {
    if (size - at < 8) return FALSE;
    const uint32_t page = ReadU32(blocks + at);
    const uint32_t blockSize = ReadU32(blocks + at + 4);
    if (blockSize < 8 || blockSize % 2 != 0 || blockSize > size - at) return FALSE;
    for (size_t e = at + 8; e < at + blockSize; e += 2) {
      const uint32_t entry = (uint32_t)blocks[e] | ((uint32_t)blocks[e + 1] << 8);
      const uint32_t type = entry >> 12;
      if (type == IMAGE_REL_BASED_ABSOLUTE) continue;
      const uint32_t rva = page + (entry & 0xFFFu);
      if (type != IMAGE_REL_BASED_HIGHLOW || rva < rangeStart || rva > rangeEnd - 4) return FALSE;
      uint32_t* field = (uint32_t*)(base + rva);
      *field += delta;
    }
    at += blockSize;
  }
  return TRUE;
}

static DWORD ProtectionOf(DWORD characteristics) {
  const BOOL exec = (characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
  const BOOL read = (characteristics & IMAGE_SCN_MEM_READ) != 0;
  const BOOL write = (characteristics & IMAGE_SCN_MEM_WRITE) != 0;
  if (exec) return write ? PAGE_EXECUTE_READWRITE : read ? PAGE_EXECUTE_READ : PAGE_EXECUTE;
  if (write) return PAGE_READWRITE;
  return read ? PAGE_READONLY : PAGE_NOACCESS;
}

// Each packed section gets the protection its header asks for, as the
// system's loader would have given it.
static BOOL RestoreProtection(uint8_t* base, const TarnLoaderParams* p) {
  const IMAGE_NT_HEADERS32* nt = (const IMAGE_NT_HEADERS32*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  const uint32_t align = nt->OptionalHeader.SectionAlignment;
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (section->VirtualAddress < p->packedRva || section->VirtualAddress >= p->packedRva + p->packedSize) continue;
    const SIZE_T span = (section->Misc.VirtualSize + align - 1) & ~(SIZE_T)(align - 1);
    DWORD old = 0;
    if (span != 0 && !VirtualProtect(base + section->VirtualAddress, span, ProtectionOf(section->Characteristics), &old)) {
      return FALSE;
    }
  }
  return TRUE;
}

static BOOL ParamsFit(const TarnLoaderParams* p) {
  const uint32_t streams = p->imageStreamSize + p->relocStreamSize;
  // The image stream's output covers the payload it is decoded from.
  return p->imageSize <= p->packedSize && streams >= p->imageStreamSize && streams <= p->imageSize &&
         (p->filters & ~TARN_LOADER_FILTER_X86) == 0 && p->filteredSize <= p->imageSize &&
         p->relocSize <= p->packedSize;
}

static BOOL Unpack(void) {
  const TarnLoaderParams* p = Params();
  uint8_t* base = __ImageBase;
  uint8_t* packed = base + p->packedRva;
  DWORD old = 0;
  if (!ParamsFit(p) || !VirtualProtect(packed, p->packedSize, PAGE_READWRITE, &old)) return FALSE;
  // The payload lies where the image is decoded to: it is copied out first.
  const size_t streams = p->imageStreamSize + p->relocStreamSize;
  uint8_t* buffer = (uint8_t*)LoaderAlloc(NULL, streams + p->relocSize);
  if (buffer == NULL) return FALSE;
  TarnLoaderCopyBytes(buffer, packed, streams);
  uint8_t* relocs = buffer + streams;
  const uint8_t* props = p->props;
  BOOL ok = DecodeStream(packed, p->imageSize, buffer, p->imageStreamSize, props) &&
            (p->relocSize == 0 ||
             DecodeStream(relocs, p->relocSize, buffer + p->imageStreamSize, p->relocStreamSize, props));
  if (ok && (p->filters & TARN_LOADER_FILTER_X86) != 0) TarnLoaderX86Decode(packed, p->filteredSize, p->packedRva);
  ok = ok && Fnv1a(Fnv1a(TARN_FNV_OFFSET, packed, p->imageSize), relocs, p->relocSize) == p->checksum;
  const uint32_t delta = (uint32_t)(uintptr_t)base - p->linkedBase;
  if (ok && delta != 0) ok = ApplyRelocations(base, p, relocs, p->relocSize, delta);
  LoaderFree(NULL, buffer);
  return ok && RestoreProtection(base, p) && FlushInstructionCache(GetCurrentProcess(), packed, p->packedSize);
}

void TarnSfxLoaderStart(void) {
  if (Params()->imageStreamSize != 0 && !Unpack()) ExitProcess(TARN_LOADER_EXIT_CANNOT_READ);
  TarnSfxStart();
}
