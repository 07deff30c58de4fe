#include "platform/process.h"
#include "platform/win32/system_library.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

namespace tarn::platform {

namespace {

void WaitUntilEnded(HANDLE process, DWORD step) {
  while (WaitForSingleObject(process, step) == WAIT_TIMEOUT) {
  }
}

// A path buffer that grows until the system's answer fits.
template <typename Fn>
std::string ReadGrowing(Fn fn) {
  std::vector<char> buffer(MAX_PATH + 1);
  for (int tries = 0; tries < 8; ++tries) {
    DWORD n = fn(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2 > n + 1 ? buffer.size() * 2 : n + 1);
  }
  return std::string();
}

}  // namespace

namespace {

WORD ShowCommand(const LaunchOptions& options) { return static_cast<WORD>(options.hidden ? SW_HIDE : SW_SHOWNORMAL); }

// After a start: waits when asked, reads the exit code when asked for, and
// hands the handle out or closes it.
void FinishStart(HANDLE started, const LaunchOptions& options, DWORD waitStep, ProcessHandle* process,
                 unsigned long* exitCode) {
  if (started != nullptr) {
    if (options.wait) WaitUntilEnded(started, waitStep);
    if (exitCode != nullptr) {
      DWORD code = STILL_ACTIVE;
      GetExitCodeProcess(started, &code);
      *exitCode = code;
    }
  }
  if (process != nullptr) {
    *process = started;
  } else if (started != nullptr) {
    CloseHandle(started);
  }
}

// Process creation from the command line; null when it failed.
HANDLE StartByCreation(const std::string& line, const LaunchOptions& options) {
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = ShowCommand(options);
  // CreateProcessA may write into the command line, so it gets a copy.
  std::vector<char> mutableLine(line.begin(), line.end());
  mutableLine.push_back('\0');
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, options.folder, &startup,
                      &info))
    return nullptr;
  CloseHandle(info.hThread);
  return info.hProcess;
}

// The shell's "open" action. False when it failed; *started may be null
// after a success (the document went to a program that was already running).
bool StartByShell(const LaunchOptions& options, HANDLE* started) {
  SHELLEXECUTEINFOA exec{};
  exec.cbSize = sizeof(exec);
  exec.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  exec.lpVerb = "open";
  exec.lpFile = options.path;
  exec.lpParameters = options.params;
  exec.lpDirectory = options.folder;
  exec.nShow = ShowCommand(options);
  if (!ShellExecuteExA(&exec)) return false;
  *started = exec.hProcess;
  return true;
}

}  // namespace

int LaunchProcess(const LaunchOptions& options, ProcessHandle* process, unsigned long* exitCode) {
  if (process != nullptr) *process = nullptr;
  std::string line;
  if (!BuildCommandLine(options.path, options.params, line)) return 0;

  if (!options.shell) {
    if (HANDLE started = StartByCreation(line, options)) {
      FinishStart(started, options, 1000, process, exitCode);
      return 1;
    }
  }
  if (options.path == nullptr) return 0;
  HANDLE started = nullptr;
  if (!StartByShell(options, &started)) return 0;
  FinishStart(started, options, INFINITE, process, exitCode);
  return 1;
}

bool WaitForProcessEnd(ProcessHandle process, unsigned long ms) {
  if (process == nullptr) return true;
  return WaitForSingleObject(static_cast<HANDLE>(process), ms) != WAIT_TIMEOUT;
}

bool ReadProcessExitCode(ProcessHandle process, unsigned long* exitCode) {
  DWORD code = STILL_ACTIVE;
  if (process == nullptr || !GetExitCodeProcess(static_cast<HANDLE>(process), &code)) return false;
  // STILL_ACTIVE (259) is also a code a process may end with: ask the handle.
  if (code == STILL_ACTIVE && WaitForSingleObject(static_cast<HANDLE>(process), 0) == WAIT_TIMEOUT) return false;
  *exitCode = code;
  return true;
}

void CloseProcessHandle(ProcessHandle process) {
  if (process != nullptr) CloseHandle(static_cast<HANDLE>(process));
}

unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

bool IsProcessRunning(unsigned long id) {
  if (id == 0) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

std::string OwnModulePath() {
  return ReadGrowing([](char* b, DWORD n) {
    DWORD r = GetModuleFileNameA(nullptr, b, n);
    // A cut-off name comes back as exactly n characters: ask again, larger.
    return r >= n ? n : r;
  });
}

std::string CurrentDirectoryPath() {
  return ReadGrowing([](char* b, DWORD n) { return GetCurrentDirectoryA(n, b); });
}

std::string ProcessCommandLine() {
  const char* line = GetCommandLineA();
  return line != nullptr ? std::string(line) : std::string();
}

unsigned long long ReadFileVersion(const char* path) {
  std::string own;
  if (path == nullptr) {
    own = OwnModulePath();
    if (own.empty()) return 0;
    path = own.c_str();
  }
  // The version functions are loaded from the system folder at run time
  // rather than imported, so no version.dll beside the package is used.
  using SizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
  HMODULE library = LoadSystemLibrary("version.dll");
  if (library == nullptr) return 0;
  auto getSize = reinterpret_cast<SizeFn>(reinterpret_cast<void*>(GetProcAddress(library, "GetFileVersionInfoSizeA")));
  auto getInfo = reinterpret_cast<InfoFn>(reinterpret_cast<void*>(GetProcAddress(library, "GetFileVersionInfoA")));
  auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(library, "VerQueryValueA")));
  if (getSize == nullptr || getInfo == nullptr || query == nullptr) return 0;
  DWORD ignored = 0;
  DWORD size = getSize(path, &ignored);
  if (size == 0) return 0;
  std::vector<unsigned char> block(size);
  if (!getInfo(path, 0, size, block.data())) return 0;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedLen = 0;
  if (!query(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedLen) ||
      fixed == nullptr || fixedLen < sizeof(VS_FIXEDFILEINFO)) {
    return 0;
  }
  return (static_cast<unsigned long long>(fixed->dwFileVersionMS) << 32) | fixed->dwFileVersionLS;
}

}  // namespace tarn::platform
