#pragma once
// Subcommands of tarnpack register themselves here; main() dispatches.
#include <cstdio>

namespace tarnpack {

// Exit codes shared by every command.
enum ExitCode : int {
  EXIT_OK = 0,        // the job was done in full
  EXIT_PARTIAL = 1,   // done, but some entries or files failed
  EXIT_FAILED = 2,    // could not be done: unreadable input, bad usage
};

struct Command {
  const char* name;
  const char* summary;                 // one line for `tarnpack --help`
  int (*run)(int argc, char** argv);   // argv[0] is the command name
  void (*help)(std::FILE* out);        // `tarnpack NAME --help`
};

// Registers a command at static-initialisation time.
struct CommandRegistrar {
  explicit CommandRegistrar(const Command& command);
};

// Prints "tarnpack: <message>" and a pointer to --help; returns EXIT_FAILED.
int UsageError(const char* command, const char* fmt, ...);

}  // namespace tarnpack
