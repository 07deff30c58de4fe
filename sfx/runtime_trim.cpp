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
// rare and short). In the stub they throw the one
// exception its job handles, std::bad_alloc: the job then fails, cleans up
// and reports a failure, as it does when memory runs out.
#include <windows.h>

#include <exception>
#include <new>

#include "sfx/worker/sfx_messages.h"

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
}  // namespace __cxxabiv1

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
