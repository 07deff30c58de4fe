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

int LaunchProcess(const char* path, const char* folder, const char* params,
                  ProcessHandle* process, bool wait, unsigned long* exitCode,
                  bool hidden, bool shell) {
  if (process != nullptr) *process = nullptr;
  std::string line;
  if (!BuildCommandLine(path, params, line)) return 0;

  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(hidden ? SW_HIDE : SW_SHOWNORMAL);

  if (!shell) {
    // CreateProcessA may write into the command line, so it gets a copy.
    std::vector<char> mutableLine(line.begin(), line.end());
    mutableLine.push_back('\0');
    PROCESS_INFORMATION info{};
    if (CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       folder, &startup, &info)) {
      CloseHandle(info.hThread);
      if (wait) WaitUntilEnded(info.hProcess, 1000);
      if (exitCode != nullptr) {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info.hProcess, &code);
        *exitCode = code;
      }
      if (process != nullptr) {
        *process = info.hProcess;
      } else {
        CloseHandle(info.hProcess);
      }
      return 1;
    }
  }

  if (path == nullptr) return 0;
  SHELLEXECUTEINFOA exec{};
  exec.cbSize = sizeof(exec);
  exec.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  exec.lpVerb = "open";
  exec.lpFile = path;
  exec.lpParameters = params;
  exec.lpDirectory = folder;
  exec.nShow = hidden ? SW_HIDE : SW_SHOWNORMAL;
  if (!ShellExecuteExA(&exec)) return 0;
  if (exec.hProcess != nullptr) {
    if (wait) WaitUntilEnded(exec.hProcess, INFINITE);
    if (exitCode != nullptr) {
      DWORD code = STILL_ACTIVE;
      GetExitCodeProcess(exec.hProcess, &code);
      *exitCode = code;
    }
  }
  if (process != nullptr) {
    *process = exec.hProcess;
  } else if (exec.hProcess != nullptr) {
    CloseHandle(exec.hProcess);
  }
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
