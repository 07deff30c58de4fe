#include "platform/process.h"
#include "platform/win32/system_library.h"
#include "platform/win32/wide_text.h"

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
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (int tries = 0; tries < 8; ++tries) {
    DWORD n = fn(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) return HostFromWide(std::wstring(buffer.data(), n));
    buffer.resize(buffer.size() * 2 > n + 1 ? buffer.size() * 2 : n + 1);
  }
  return std::string();
}

}  // namespace

namespace {

// A process's current folder holds at most MAX_PATH - 1 characters: a
// longer one is given in its short form where the volume has one (empty,
// the caller's folder, when that does not fit either).
std::wstring StartablePath(const char* path) {
  if (path == nullptr || *path == '\0') return {};
  const std::wstring wide = WideFromHost(path);
  if (wide.size() < MAX_PATH - 1) return wide;
  const std::wstring full = SystemPath(path);
  std::wstring shortForm(GetShortPathNameW(full.c_str(), nullptr, 0), L'\0');
  const DWORD n = shortForm.empty() ? 0
                                    : GetShortPathNameW(full.c_str(), shortForm.data(),
                                                        static_cast<DWORD>(shortForm.size()));
  if (n == 0 || n >= shortForm.size()) return {};
  shortForm.resize(n);
  // The current folder takes no "\\?\" form.
  if (shortForm.rfind(L"\\\\?\\", 0) == 0 && shortForm.size() > 5 && shortForm[5] == L':') shortForm.erase(0, 4);
  return shortForm.size() < MAX_PATH - 1 ? shortForm : std::wstring();
}

// The program's path as the start takes it: past MAX_PATH in its short
// form, or where the volume has none in its "\\?\" form.
std::string ProgramForStart(const char* path) {
  if (path == nullptr) return {};
  const std::wstring startable = StartablePath(path);
  return HostFromWide(startable.empty() ? SystemPath(path) : startable);
}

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

// Process creation from the command line; null when it failed. A long
// program path is named on its own as well: the system's search of the
// command line stops at MAX_PATH.
HANDLE StartByCreation(const std::string& line, const std::string& program, const LaunchOptions& options) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = ShowCommand(options);
  // CreateProcessW may write into the command line, so it gets a copy.
  std::wstring mutableLine = WideFromHost(line);
  const std::wstring folder = StartablePath(options.folder);
  PROCESS_INFORMATION info{};
  const bool named = options.path != nullptr && WideFromHost(options.path).size() >= MAX_PATH - 1;
  const std::wstring application = named ? WideFromHost(program) : std::wstring();
  const wchar_t* name = named ? application.c_str() : nullptr;
  if (!CreateProcessW(name, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
    // Some systems refuse a long program in a long folder's short form:
    // then it starts in the caller's folder rather than not at all.
    const bool longFolder = options.folder != nullptr && WideFromHost(options.folder).size() >= MAX_PATH - 1;
    if (!named || !longFolder) return nullptr;
    mutableLine = WideFromHost(line);
    if (!CreateProcessW(name, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      return nullptr;
    }
  }
  CloseHandle(info.hThread);
  return info.hProcess;
}

// The shell's "open" action. False when it failed; *started may be null
// after a success (the document went to a program that was already running).
bool StartByShell(const LaunchOptions& options, HANDLE* started) {
  const std::wstring file = WideFromHost(ProgramForStart(options.path)), params = WideFromHost(options.params);
  const std::wstring folder = StartablePath(options.folder);
  SHELLEXECUTEINFOW exec{};
  exec.cbSize = sizeof(exec);
  exec.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  exec.lpVerb = L"open";
  exec.lpFile = file.c_str();
  exec.lpParameters = options.params != nullptr ? params.c_str() : nullptr;
  exec.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  exec.nShow = ShowCommand(options);
  if (!ShellExecuteExW(&exec)) return false;
  *started = exec.hProcess;
  return true;
}

}  // namespace

int LaunchProcess(const LaunchOptions& options, ProcessHandle* process, unsigned long* exitCode) {
  if (process != nullptr) *process = nullptr;
  std::string line;
  const std::string program = ProgramForStart(options.path);
  if (!BuildCommandLine(options.path ? program.c_str() : nullptr, options.params, line)) return 0;

  if (!options.shell) {
    if (HANDLE started = StartByCreation(line, program, options)) {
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
  return ReadGrowing([](wchar_t* b, DWORD n) {
    DWORD r = GetModuleFileNameW(nullptr, b, n);
    // A cut-off name comes back as exactly n characters: ask again, larger.
    return r >= n ? n : r;
  });
}

std::string CurrentDirectoryPath() {
  return ReadGrowing([](wchar_t* b, DWORD n) { return GetCurrentDirectoryW(n, b); });
}

std::string ProcessCommandLine() {
  const wchar_t* line = GetCommandLineW();
  return line != nullptr ? HostFromWide(line) : std::string();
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
  using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
  HMODULE library = LoadSystemLibrary("version.dll");
  if (library == nullptr) return 0;
  auto getSize = reinterpret_cast<SizeFn>(reinterpret_cast<void*>(GetProcAddress(library, "GetFileVersionInfoSizeW")));
  auto getInfo = reinterpret_cast<InfoFn>(reinterpret_cast<void*>(GetProcAddress(library, "GetFileVersionInfoW")));
  auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(library, "VerQueryValueW")));
  if (getSize == nullptr || getInfo == nullptr || query == nullptr) return 0;
  DWORD ignored = 0;
  const WidePath wide(path);
  DWORD size = getSize(wide, &ignored);
  if (size == 0) return 0;
  std::vector<unsigned char> block(size);
  if (!getInfo(wide, 0, size, block.data())) return 0;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedLen = 0;
  if (!query(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLen) ||
      fixed == nullptr || fixedLen < sizeof(VS_FIXEDFILEINFO)) {
    return 0;
  }
  return (static_cast<unsigned long long>(fixed->dwFileVersionMS) << 32) | fixed->dwFileVersionLS;
}

}  // namespace tarn::platform
