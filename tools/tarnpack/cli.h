#pragma once
// The one option parser of every tarnpack command, with GNU conventions:
// --opt VALUE and --opt=VALUE, `--` ends the options, -h/--help only where
// it stands as an option, -q and -v on every command.
#include <CLI/CLI.hpp>

#include <string>

namespace tarnpack {

struct Command;

struct CommonOptions {
  bool help = false;
  bool quiet = false;    // errors only, no progress
  bool verbose = false;  // one line per entry
};

// A parser for one command with the common options registered.
class CommandLine {
 public:
  explicit CommandLine(const char* command);
  CLI::App& App() { return m_app; }
  const CommonOptions& Common() const { return m_common; }

  // An option that takes a value, repeated options collecting every value.
  CLI::Option* Text(const std::string& names, std::string& value, const std::string& what);
  CLI::Option* Texts(const std::string& names, std::vector<std::string>& values, const std::string& what);
  CLI::Option* Flag(const std::string& names, bool& value, const std::string& what);
  // The arguments that are no options, in order.
  CLI::Option* Positionals(std::vector<std::string>& values);

  // Parses argv (argv[0] is the command's name). Returns -1 to go on, else
  // the exit status: 0 after printing help, 2 after a usage error.
  int Parse(int argc, char** argv, void (*help)(std::FILE*));

 private:
  const char* m_command;
  CLI::App m_app;
  CommonOptions m_common;
};

// Threads when --jobs is not given: one per core.
int AllCores();

// Parses a whole decimal number in [min, max]; false for anything else.
bool ParseCount(const std::string& text, uint64_t min, uint64_t max, uint64_t& value);

}  // namespace tarnpack
