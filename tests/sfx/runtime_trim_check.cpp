// The stub's replacements of the C++ runtime's exception support
// (sfx/runtime_trim.cpp: unwind-record lookup, per-thread exception state,
// error helpers), linked the way the stub links them. Each check throws
// through frames of its own and must land in its handler; a lookup that
// misses a frame ends the process through the quiet terminate handler (exit
// code 2), so any exit code but 0 is a failure. Exit codes 10+ name the
// check that caught the wrong thing.
#include <windows.h>

#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

int g_destroyed = 0;
unsigned g_uncaughtInDestructor = 0;

struct Guard {
  ~Guard() {
    ++g_destroyed;
    g_uncaughtInDestructor = static_cast<unsigned>(std::uncaught_exceptions());
  }
};

[[gnu::noinline]] void ThrowInt(int depth) {
  Guard g;
  if (depth == 0) throw 42;
  ThrowInt(depth - 1);
}

[[gnu::noinline]] void ThrowString() { throw std::string("message thread fault"); }

void* volatile g_kept = nullptr;
volatile size_t g_tooMuch = static_cast<size_t>(-1) - 4096;  // more than a 32-bit process has

[[gnu::noinline]] void AllocateTooMuch(size_t size) { g_kept = ::operator new(size); }

[[gnu::noinline]] int RethrowNested() {
  try {
    try {
      ThrowInt(2);
    } catch (int) {
      try {
        ThrowString();
      } catch (const std::string&) {
      }
      throw;  // the int again, after a nested throw and catch
    }
  } catch (int value) {
    return value;
  }
  return 0;
}

DWORD WINAPI ThrowMany(LPVOID) {
  for (int i = 0; i < 2000; ++i) {
    try {
      ThrowInt(i % 5);
    } catch (int) {
      continue;
    }
    return 1;
  }
  return 0;
}

int Check() {
  try {
    ThrowInt(5);
    return 10;
  } catch (int value) {
    if (value != 42) return 11;
  }
  if (g_destroyed != 6 || g_uncaughtInDestructor != 1) return 12;

  try {
    ThrowString();
    return 13;
  } catch (const std::string& text) {
    if (text != "message thread fault") return 14;
  }

  try {
    AllocateTooMuch(g_tooMuch);
    return 15;
  } catch (const std::bad_alloc&) {
  }

  // The containers' range errors throw bad_alloc in the stub.
  try {
    std::vector<int> v(3);
    return v.at(7);
  } catch (const std::bad_alloc&) {
  }

  if (RethrowNested() != 42) return 16;
  if (std::uncaught_exceptions() != 0) return 17;

  // Threads throwing at once, each with its own exception state.
  HANDLE threads[4];
  for (HANDLE& t : threads) t = ::CreateThread(nullptr, 0, ThrowMany, nullptr, 0, nullptr);
  for (HANDLE t : threads) {
    DWORD code = 1;
    ::WaitForSingleObject(t, INFINITE);
    ::GetExitCodeThread(t, &code);
    ::CloseHandle(t);
    if (code != 0) return 18;
  }
  return 0;
}

}  // namespace

int main() { return Check(); }
