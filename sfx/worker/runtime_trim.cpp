// Parts of the C++ runtime the stub replaces with smaller ones: its size is
// the fixed overhead of every package. Linked into tarnsfx.exe only, which
// is built without exceptions: nothing in it throws, so it carries no
// exception support (unwinder, personality, unwind records: about 45 KiB).
//
// What would throw does this instead (sfx/worker/runtime_trim.h): a failed
// allocation and the standard containers' error helpers (length, range and
// argument errors) end the run with the job's failure code, after the job's
// clean-up; terminate() ends the process the same way and shows nothing
// (the runtime's own names the exception on stderr with its symbol
// demangler, for a console the stub does not have). The guards of local
// statics come from the runtime's thread library; here they are one
// recursive critical section (the first initialisation of a local static is
// rare and short). tests/sfx/runtime_trim_check.cpp runs each of them.
#include <windows.h>

#include <cstdlib>
#include <exception>
#include <new>

#include "sfx/protocol/sfx_messages.h"
#include "sfx/worker/runtime_trim.h"

namespace {
[[noreturn]] void TerminateQuietly() noexcept {
  // Never claims success, shows nothing (a silent run has nobody to read it).
  ::TerminateProcess(::GetCurrentProcess(), SFX_JOB_READ_FAILED);
  for (;;) {
  }
}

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
  return 1;  // the caller initialises, then releases
}

void __cxa_guard_release(long long* guard) {
  __atomic_store_n(reinterpret_cast<char*>(guard), 1, __ATOMIC_RELEASE);
  ::LeaveCriticalSection(&g_guardLock);
}
}

// The runtime's terminate() comes with its exception support (personality,
// unwinder) and its default handler with the symbol demangler.
namespace std {
void terminate() noexcept { TerminateQuietly(); }
}  // namespace std

// Out of memory: the job's clean-up when it was set for this thread, then
// the end of the process (sfx/worker/runtime_trim.h).
namespace {
// Enough for the clean-up's paths and lists.
constexpr size_t kReserveBytes = 256 * 1024;

tarn::sfx::OutOfMemoryCleanUp g_cleanUp = nullptr;
void* g_cleanUpContext = nullptr;
DWORD g_cleanUpThread = 0;
void* g_reserve = nullptr;
LONG g_outOfMemory = 0;
}  // namespace

namespace tarn::sfx {
OutOfMemoryScope::OutOfMemoryScope(OutOfMemoryCleanUp cleanUp, void* context) {
  g_reserve = std::malloc(kReserveBytes);
  g_cleanUpContext = context;
  g_cleanUp = cleanUp;
  g_cleanUpThread = ::GetCurrentThreadId();
}

OutOfMemoryScope::~OutOfMemoryScope() {
  g_cleanUpThread = 0;
  g_cleanUp = nullptr;
  std::free(g_reserve);
  g_reserve = nullptr;
}

void OutOfMemory() noexcept {
  const DWORD self = ::GetCurrentThreadId();
  if (::InterlockedExchange(&g_outOfMemory, 1) != 0) {
    // Again on the thread that cleans up: no more memory to do it with. On
    // any other thread: the clean-up under way ends the process.
    if (self != g_cleanUpThread) {
      for (;;) ::Sleep(INFINITE);
    }
    TerminateQuietly();
  }
  if (g_cleanUp != nullptr && self == g_cleanUpThread) {
    std::free(g_reserve);
    g_reserve = nullptr;
    g_cleanUp(g_cleanUpContext);
  }
  TerminateQuietly();
}
}  // namespace tarn::sfx

// Allocation through the C runtime's heap; a failure never returns (the
// stub has no exception to report it by). The nothrow forms still return
// null, for the callers that check.
void* operator new(std::size_t size) {
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  tarn::sfx::OutOfMemory();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

// The standard containers' and strings' error helpers: a length beyond what
// can be allocated, an index out of range and the like. In the stub every
// one of them is a request the heap could not meet, or a fault: the run ends
// as when memory runs out.
namespace std {
void __throw_bad_alloc() { tarn::sfx::OutOfMemory(); }
void __throw_bad_array_new_length() { tarn::sfx::OutOfMemory(); }
void __throw_bad_cast() { tarn::sfx::OutOfMemory(); }
void __throw_bad_typeid() { tarn::sfx::OutOfMemory(); }
void __throw_bad_exception() { tarn::sfx::OutOfMemory(); }
void __throw_bad_function_call() { tarn::sfx::OutOfMemory(); }
void __throw_logic_error(const char*) { tarn::sfx::OutOfMemory(); }
void __throw_domain_error(const char*) { tarn::sfx::OutOfMemory(); }
void __throw_invalid_argument(const char*) { tarn::sfx::OutOfMemory(); }
void __throw_length_error(const char*) { tarn::sfx::OutOfMemory(); }
void __throw_out_of_range(const char*) { tarn::sfx::OutOfMemory(); }
void __throw_out_of_range_fmt(const char*, ...) { tarn::sfx::OutOfMemory(); }
void __throw_runtime_error(const char*) { tarn::sfx::OutOfMemory(); }
void __throw_range_error(const char*) { tarn::sfx::OutOfMemory(); }
void __throw_overflow_error(const char*) { tarn::sfx::OutOfMemory(); }
void __throw_underflow_error(const char*) { tarn::sfx::OutOfMemory(); }
void __throw_system_error(int) { tarn::sfx::OutOfMemory(); }
}  // namespace std
