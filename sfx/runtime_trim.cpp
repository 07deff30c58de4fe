// Parts of the C++ runtime the stub replaces with smaller ones: its size is
// the fixed overhead of every package. Linked into tarnsfx.exe only.
//
// The default terminate handler names the exception on stderr and so pulls
// in the symbol demangler; the stub has no console to print it to. The
// runtime's error helpers (length, range and argument errors of the
// standard containers) build exceptions that carry strings of the old
// string implementation and a printf engine. And the guards of local
// statics come from the runtime's thread library; here they are one
// recursive critical section (the first initialisation of a local static is
// rare and short). The exception support keeps its per-thread state in one
// Win32 TLS slot instead of emulated thread-local storage, and finds unwind
// records by a plain search of the stub's one record section instead of the
// runtime's sorted tables for any number of modules
// (tests/sfx/runtime_trim_check.cpp throws through them). The error
// helpers throw the one
// exception its job handles, std::bad_alloc: the job then fails, cleans up
// and reports a failure, as it does when memory runs out.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

#include "sfx/protocol/sfx_messages.h"

namespace {
[[noreturn]] void TerminateQuietly() noexcept {
  // Never claims success, shows nothing (a silent run has nobody to read it).
  ::TerminateProcess(::GetCurrentProcess(), SFX_JOB_READ_FAILED);
  for (;;) {
  }
}

[[noreturn]] void ThrowBadAlloc() { throw std::bad_alloc(); }

INIT_ONCE g_guardOnce = INIT_ONCE_STATIC_INIT;
CRITICAL_SECTION g_guardLock;

BOOL CALLBACK InitGuardLock(PINIT_ONCE, PVOID, PVOID*) {
  ::InitializeCriticalSection(&g_guardLock);
  return TRUE;
}

void EnterGuardLock() {
  ::InitOnceExecuteOnce(&g_guardOnce, InitGuardLock, nullptr, nullptr);
  ::EnterCriticalSection(&g_guardLock);
}

// The first byte of a guard says "initialised".
bool GuardDone(const long long* guard) {
  return __atomic_load_n(reinterpret_cast<const char*>(guard), __ATOMIC_ACQUIRE) != 0;
}
}  // namespace

extern "C" {
int __cxa_guard_acquire(long long* guard) {
  if (GuardDone(guard)) return 0;
  EnterGuardLock();
  if (GuardDone(guard)) {
    ::LeaveCriticalSection(&g_guardLock);
    return 0;
  }
  return 1;  // the caller initialises, then releases (or aborts)
}

void __cxa_guard_release(long long* guard) {
  __atomic_store_n(reinterpret_cast<char*>(guard), 1, __ATOMIC_RELEASE);
  ::LeaveCriticalSection(&g_guardLock);
}

void __cxa_guard_abort(long long*) { ::LeaveCriticalSection(&g_guardLock); }
}

namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = TerminateQuietly;

// Each thread's record of the exceptions it is handling (the C++ ABI's
// layout). The runtime keeps it in emulated thread-local storage, which
// brings its own TLS machinery; here it is one Win32 TLS slot. A thread
// gets its record the first time it throws or catches; the few bytes are
// not given back when it ends (the stub starts a handful of threads).
struct __cxa_eh_globals {
  void* caughtExceptions;
  unsigned int uncaughtExceptions;
};
}  // namespace __cxxabiv1

namespace {
INIT_ONCE g_ehSlotOnce = INIT_ONCE_STATIC_INIT;
DWORD g_ehSlot = TLS_OUT_OF_INDEXES;

BOOL CALLBACK AllocEhSlot(PINIT_ONCE, PVOID, PVOID*) {
  g_ehSlot = ::TlsAlloc();
  return g_ehSlot != TLS_OUT_OF_INDEXES;
}
}  // namespace

extern "C" __cxxabiv1::__cxa_eh_globals* __cxa_get_globals() noexcept {
  if (!::InitOnceExecuteOnce(&g_ehSlotOnce, AllocEhSlot, nullptr, nullptr)) TerminateQuietly();
  auto* globals = static_cast<__cxxabiv1::__cxa_eh_globals*>(::TlsGetValue(g_ehSlot));
  if (globals == nullptr) {
    globals = static_cast<__cxxabiv1::__cxa_eh_globals*>(
        ::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(__cxxabiv1::__cxa_eh_globals)));
    if (globals == nullptr || !::TlsSetValue(g_ehSlot, globals)) TerminateQuietly();
  }
  return globals;
}

extern "C" __cxxabiv1::__cxa_eh_globals* __cxa_get_globals_fast() noexcept { return __cxa_get_globals(); }

// Finding the unwind record of a code address. The runtime's version sorts
// the records of every registered module into search tables (10 KiB); the
// stub has one module with one record section, registered by the start-up
// code, and searches it from the start: a throw is rare and its unwinding
// looks up a few frames.
namespace {
const unsigned char* g_frames = nullptr;
void* g_frameObject = nullptr;

// Pointer encodings of the records (the format's DW_EH_PE_* values).
constexpr unsigned char kEncOmit = 0xFF;
constexpr unsigned char kEncFormatMask = 0x0F;
constexpr unsigned char kEncPcRel = 0x10;
constexpr unsigned char kEncAbsPtr = 0x00, kEncULeb = 0x01, kEncU2 = 0x02, kEncU4 = 0x03, kEncSLeb = 0x09,
                        kEncS2 = 0x0A, kEncS4 = 0x0B;

uintptr_t ReadLeb(const unsigned char*& p, bool isSigned) {
  uintptr_t value = 0;
  unsigned shift = 0;
  unsigned char byte;
  do {
    byte = *p++;
    value |= static_cast<uintptr_t>(byte & 0x7F) << shift;
    shift += 7;
  } while (byte & 0x80);
  if (isSigned && shift < 8 * sizeof(value) && (byte & 0x40)) value |= ~uintptr_t{0} << shift;
  return value;
}

// Reads one encoded value; false for an encoding the stub's records do not
// use (the lookup then finds nothing, as for code without records).
bool ReadEncoded(const unsigned char*& p, unsigned char encoding, uintptr_t* value) {
  const unsigned char* const at = p;
  uintptr_t v = 0;
  switch (encoding & kEncFormatMask) {
    case kEncAbsPtr:
    case kEncU4: std::memcpy(&v, p, 4); p += 4; break;
    case kEncS4: { int32_t s; std::memcpy(&s, p, 4); v = static_cast<uintptr_t>(s); p += 4; break; }
    case kEncU2: { uint16_t u; std::memcpy(&u, p, 2); v = u; p += 2; break; }
    case kEncS2: { int16_t s; std::memcpy(&s, p, 2); v = static_cast<uintptr_t>(s); p += 2; break; }
    case kEncULeb: v = ReadLeb(p, false); break;
    case kEncSLeb: v = ReadLeb(p, true); break;
    default: return false;
  }
  const unsigned char application = encoding & 0x70;
  if (application == kEncPcRel) v += reinterpret_cast<uintptr_t>(at);
  else if (application != 0) return false;
  *value = v;
  return true;
}

// The encoding of the code addresses in the FDEs of a CIE ('R' of its
// augmentation; absolute pointers without one).
bool FdeEncoding(const unsigned char* cie, unsigned char* encoding) {
  const unsigned char* p = cie + 8;
  const unsigned char version = *p++;
  const char* augmentation = reinterpret_cast<const char*>(p);
  p += std::strlen(augmentation) + 1;
  ReadLeb(p, false);  // code alignment
  ReadLeb(p, true);   // data alignment
  if (version == 1) ++p;
  else ReadLeb(p, false);  // return address register
  *encoding = kEncAbsPtr;
  if (augmentation[0] != 'z') return augmentation[0] == '\0';
  ReadLeb(p, false);  // augmentation data length
  for (const char* a = augmentation + 1; *a; ++a) {
    if (*a == 'R') {
      *encoding = *p++;
    } else if (*a == 'L') {
      ++p;
    } else if (*a == 'P') {
      const unsigned char personality = *p++;
      uintptr_t ignored;
      if (!ReadEncoded(p, personality & 0x7F, &ignored)) return false;
    } else if (*a != 'S' && *a != 'B') {
      return false;
    }
  }
  return true;
}

struct EhBases {  // the unwinder's dwarf_eh_bases
  void* tbase;
  void* dbase;
  void* func;
};
}  // namespace

extern "C" {
void __register_frame_info(const void* begin, void* object) {
  g_frames = static_cast<const unsigned char*>(begin);
  g_frameObject = object;
}

void* __deregister_frame_info(const void*) {
  g_frames = nullptr;
  return g_frameObject;
}

const void* _Unwind_Find_FDE(void* pc, EhBases* bases) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(pc);
  for (const unsigned char* record = g_frames; record != nullptr;) {
    uint32_t length;
    std::memcpy(&length, record, 4);
    if (length == 0 || length == 0xFFFFFFFFu) break;  // end (no 64-bit records here)
    uint32_t cieOffset;
    std::memcpy(&cieOffset, record + 4, 4);
    if (cieOffset != 0) {
      const unsigned char* cie = record + 4 - cieOffset;
      unsigned char encoding;
      const unsigned char* p = record + 8;
      uintptr_t begin, range;
      if (FdeEncoding(cie, &encoding) && encoding != kEncOmit && ReadEncoded(p, encoding, &begin) &&
          ReadEncoded(p, encoding & kEncFormatMask, &range) && begin != 0 && address - begin < range) {
        bases->tbase = nullptr;
        bases->dbase = nullptr;
        bases->func = reinterpret_cast<void*>(begin);
        return record;
      }
    }
    record += 4 + length;
  }
  return nullptr;
}
}

namespace __gnu_cxx {
void __verbose_terminate_handler() { TerminateQuietly(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() { ThrowBadAlloc(); }
void __throw_bad_array_new_length() { ThrowBadAlloc(); }
void __throw_bad_cast() { ThrowBadAlloc(); }
void __throw_bad_typeid() { ThrowBadAlloc(); }
void __throw_bad_exception() { ThrowBadAlloc(); }
void __throw_logic_error(const char*) { ThrowBadAlloc(); }
void __throw_domain_error(const char*) { ThrowBadAlloc(); }
void __throw_invalid_argument(const char*) { ThrowBadAlloc(); }
void __throw_length_error(const char*) { ThrowBadAlloc(); }
void __throw_out_of_range(const char*) { ThrowBadAlloc(); }
void __throw_out_of_range_fmt(const char*, ...) { ThrowBadAlloc(); }
void __throw_runtime_error(const char*) { ThrowBadAlloc(); }
void __throw_range_error(const char*) { ThrowBadAlloc(); }
void __throw_overflow_error(const char*) { ThrowBadAlloc(); }
void __throw_underflow_error(const char*) { ThrowBadAlloc(); }
}  // namespace std
