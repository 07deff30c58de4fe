#pragma once
// Starting the packaged application and waiting for it. The Win32 build
// creates processes and falls back to the shell's "open" action; other hosts
// have no packaged application to start and report failure.
#include <cstddef>
#include <string>

namespace tarn::platform {

// An opaque process handle (a Win32 HANDLE); null when there is none.
using ProcessHandle = void*;

// The longest command line the system accepts for a new process, in
// characters without the terminating NUL. Longer lines are refused, never cut.
constexpr std::size_t kMaxCommandLineChars = 32766;

// The command line for path and parameters: the path in double quotes, then
// the parameters, with one blank between them when both are there. Either may
// be null. Returns false (and leaves out empty) when the line would be longer
// than kMaxCommandLineChars.
bool BuildCommandLine(const char* path, const char* params, std::string& out);

// What to start and how. Each text may be null.
struct LaunchOptions {
  const char* path = nullptr;    // the program or document
  const char* folder = nullptr;  // its working folder; null: the caller's
  const char* params = nullptr;  // its parameters
  bool wait = false;    // wait for the process to end
  bool hidden = false;  // start it with its window hidden
  bool shell = false;   // go straight to the shell's "open" action
};

// Starts options.path: first by process creation from the command line,
// unless options.shell is set; then, or when that fails, through the shell's
// "open" action. *process receives the handle (may be null after the shell
// route when the document went to a program that was already running);
// *exitCode, when given, the exit code (259, still active, without wait).
// Returns 1 when a process was started by either route, 0 when both failed
// or the command line is too long.
int LaunchProcess(const LaunchOptions& options, ProcessHandle* process, unsigned long* exitCode = nullptr);

// Waits up to ms milliseconds for the process to end; true when it has ended.
bool WaitForProcessEnd(ProcessHandle process, unsigned long ms);

// The exit code of an ended process; false while it runs, for null, or when
// it cannot be read.
bool ReadProcessExitCode(ProcessHandle process, unsigned long* exitCode);

// Releases a handle LaunchProcess gave out; nothing for null.
void CloseProcessHandle(ProcessHandle process);

// Full path of the running program's own file; empty when it cannot be read.
std::string OwnModulePath();

// The current directory as the system reports it; empty on failure.
std::string CurrentDirectoryPath();

// The process's whole command line as the system gives it, program included.
std::string ProcessCommandLine();

// The running process's id, and whether a process of that id is running
// on this host now (a process ended or never started: false; one that may
// not be examined counts as running).
unsigned long CurrentProcessId();
bool IsProcessRunning(unsigned long id);

// The file version from a file's version resource, most significant 32-bit
// half first; 0 when the file has none or it cannot be read. A null path
// names the running program's own file.
unsigned long long ReadFileVersion(const char* path);

}  // namespace tarn::platform
