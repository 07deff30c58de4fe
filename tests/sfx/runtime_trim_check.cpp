// The stub's replacements of parts of the C++ runtime (sfx/worker/runtime_trim.cpp),
// built and linked the way the stub is (no exceptions). The process itself
// checks what returns (nothrow allocation, local statics guarded across
// threads) and then runs itself once per way the stub's run ends on a fault,
// checking the exit code and whether the job's clean-up ran. Exit code 0:
// all held; 10+ names the failing check.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "sfx/worker/runtime_trim.h"

namespace {

constexpr DWORD kFaultExit = 2;  // SFX_JOB_READ_FAILED, the stub's failure code
volatile size_t g_tooMuch = static_cast<size_t>(-1) - 4096;  // more than a 32-bit process has
void* volatile g_kept = nullptr;
const char* g_marker = nullptr;

// The job's clean-up in the children: leaves a marker file, using the heap
// (paths and lists, as the worker's does) after memory has run out.
void WriteMarker(void*) {
  std::string path = g_marker;
  std::vector<std::string> parts(64, path);
  HANDLE file = ::CreateFileA(parts.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

void AllocateTooMuch(void* = nullptr) { g_kept = ::operator new(g_tooMuch); }

DWORD WINAPI AllocateTooMuchThread(LPVOID) {
  AllocateTooMuch();
  return 0;
}

// One way of ending; returns only when the runtime failed to end the process.
int RunFault(const char* fault) {
  if (std::strcmp(fault, "terminate") == 0) std::terminate();
  if (std::strcmp(fault, "length") == 0) {
    std::vector<int> v;
    v.reserve(g_tooMuch);
  }
  if (std::strcmp(fault, "range") == 0) {
    std::vector<int> v(3);
    return v.at(static_cast<size_t>(g_tooMuch % 7 + 3));
  }
  if (std::strcmp(fault, "job") == 0) {
    tarn::sfx::OutOfMemoryScope scope(WriteMarker, nullptr);
    AllocateTooMuch();
  }
  if (std::strcmp(fault, "job-again") == 0) {  // the clean-up runs out as well
    tarn::sfx::OutOfMemoryScope scope(AllocateTooMuch, nullptr);
    AllocateTooMuch();
  }
  if (std::strcmp(fault, "other-thread") == 0) {  // not the job's thread: no clean-up
    tarn::sfx::OutOfMemoryScope scope(WriteMarker, nullptr);
    HANDLE thread = ::CreateThread(nullptr, 0, AllocateTooMuchThread, nullptr, 0, nullptr);
    ::WaitForSingleObject(thread, INFINITE);
  }
  if (std::strcmp(fault, "no-job") == 0) AllocateTooMuch();
  return 99;
}

struct FaultCase {
  const char* fault;
  bool cleanedUp;
};

const FaultCase kFaults[] = {
    {"terminate", false}, {"length", false},      {"range", false},  {"job", true},
    {"job-again", false}, {"other-thread", false}, {"no-job", false},
};

int RunChild(const char* self, const char* marker, const FaultCase& c) {
  ::DeleteFileA(marker);
  std::string cmd = std::string("\"") + self + "\" " + c.fault + " \"" + marker + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 20;
  ::CloseHandle(pi.hThread);
  DWORD code = 0;
  const bool ended = ::WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
  if (!ended) ::TerminateProcess(pi.hProcess, 1);
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hProcess);
  const bool marked = ::GetFileAttributesA(marker) != INVALID_FILE_ATTRIBUTES;
  ::DeleteFileA(marker);
  if (!ended) {
    std::printf("%s: did not end\n", c.fault);
    return 21;
  }
  if (code != kFaultExit) {
    std::printf("%s: exit code %lu, expected %lu\n", c.fault, code, kFaultExit);
    return 22;
  }
  if (marked != c.cleanedUp) {
    std::printf("%s: clean-up %s\n", c.fault, marked ? "ran" : "did not run");
    return 23;
  }
  return 0;
}

LONG g_constructed = 0;
struct Counted {
  Counted() {
    ::Sleep(20);
    ::InterlockedIncrement(&g_constructed);
  }
};

DWORD WINAPI TouchStatic(LPVOID) {
  static Counted once;
  return g_constructed == 1 ? 0 : 1;
}

int CheckInProcess() {
  if (::operator new(g_tooMuch, std::nothrow) != nullptr) return 10;
  if (new (std::nothrow) char[g_tooMuch] != nullptr) return 11;
  delete new std::string(100, 'x');
  HANDLE threads[4];
  for (HANDLE& t : threads) t = ::CreateThread(nullptr, 0, TouchStatic, nullptr, 0, nullptr);
  for (HANDLE t : threads) {
    DWORD code = 1;
    ::WaitForSingleObject(t, INFINITE);
    ::GetExitCodeThread(t, &code);
    ::CloseHandle(t);
    if (code != 0) return 12;
  }
  return g_constructed == 1 ? 0 : 13;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    g_marker = argv[2];
    return RunFault(argv[1]);
  }
  if (int failed = CheckInProcess()) return failed;
  char self[MAX_PATH];
  char folder[MAX_PATH];
  char marker[MAX_PATH];
  if (!::GetModuleFileNameA(nullptr, self, MAX_PATH) || !::GetTempPathA(MAX_PATH, folder) ||
      !::GetTempFileNameA(folder, "rtc", 0, marker))
    return 30;
  int failed = 0;
  for (const FaultCase& c : kFaults) {
    if (int result = RunChild(self, marker, c)) failed = result;
  }
  ::DeleteFileA(marker);
  return failed;
}
