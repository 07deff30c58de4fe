#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <climits>
#include <vector>

namespace tarn::platform {

// Packages run on Windows only; a host without them starts nothing.
int LaunchProcess(const LaunchOptions&, ProcessHandle* process, unsigned long*) {
  if (process != nullptr) *process = nullptr;
  return 0;
}

bool WaitForProcessEnd(ProcessHandle, unsigned long) { return true; }

bool ReadProcessExitCode(ProcessHandle, unsigned long*) { return false; }

void CloseProcessHandle(ProcessHandle) {}

unsigned long CurrentProcessId() { return static_cast<unsigned long>(::getpid()); }

bool IsProcessRunning(unsigned long id) {
  // 0 and values past pid_t would name a process group or wrap.
  if (id == 0 || id > static_cast<unsigned long>(INT_MAX)) return false;
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

std::string OwnModulePath() {
  std::vector<char> buffer(PATH_MAX + 1);
  // readlink writes no terminating NUL, so the string is built from the returned count.
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

std::string CurrentDirectoryPath() {
  std::vector<char> buffer(PATH_MAX + 1);
  return getcwd(buffer.data(), buffer.size()) != nullptr ? std::string(buffer.data()) : std::string();
}

std::string ProcessCommandLine() { return std::string(); }

unsigned long long ReadFileVersion(const char*) { return 0; }

}  // namespace tarn::platform
