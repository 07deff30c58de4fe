// tarnpack: builds, lists, tests and extracts TarnKit packages and archives.
#include "tools/tarnpack/command.h"

#include "tools/tarnpack/stub_image.h"
#include "platform/host_text.h"
#include "platform/prompt.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace tarnpack {
namespace {

// A static inside the function is built on first use, so a CommandRegistrar constructed before
// main finds the list ready, whatever order static objects are initialised in.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

void PrintOverview(std::FILE* out) {
  std::fprintf(out,
               "usage: tarnpack COMMAND [options] ...\n"
               "\n"
               "Builds, inspects and unpacks TarnKit self-extracting packages and archives.\n"
               "\n"
               "Commands:\n");
  // Commands are listed in the order they were registered.
  for (const Command& c : Registry()) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
  std::fprintf(out,
               "\n"
               "Options of every command: -h/--help, -q/--quiet (errors only), -v/--verbose\n"
               "(one line per entry); --opt VALUE or --opt=VALUE; -- ends the options.\n"
               "Run 'tarnpack COMMAND --help' for the options of a command.\n"
               "'tarnpack --version' shows the version, the build and the stub it carries.\n"
               "Exit status: 0 success, 1 partly failed, 2 failed or bad usage.\n");
}

void PrintVersion() {
  std::printf("tarnpack %s\nbuild: %s\n", TARNPACK_VERSION, TARNPACK_BUILD);
  const size_t stub = BuiltInStubSize();
  if (stub) std::printf("stub: built in, %zu bytes\n", stub);
  else std::printf("stub: none built in (create needs --stub FILE)\n");
}

}  // namespace

// Stores a copy, so the Command passed in may be a temporary.
CommandRegistrar::CommandRegistrar(const Command& command) { Registry().push_back(command); }

// Takes a printf format and returns the exit status, so a caller can write "return
// UsageError(...)". A null command leaves the command name out and points to the general help.
int UsageError(const char* command, const char* fmt, ...) {
  std::fprintf(stderr, "tarnpack%s%s: ", command ? " " : "", command ? command : "");
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  if (command)
    std::fprintf(stderr, "\nTry 'tarnpack %s --help'.\n", command);
  else
    std::fprintf(stderr, "\nTry 'tarnpack --help'.\n");
  return EXIT_FAILED;
}

}  // namespace tarnpack

int main(int argc, char** argv) {
  using namespace tarnpack;
  // Names and texts are UTF-8 inside tarnpack on every host (on Windows the
  // wide system calls underneath), whatever the system's code page.
  tarn::platform::UseUtf8HostText();
  std::vector<std::string> arguments = tarn::platform::HostArguments(argc, argv);
  std::vector<char*> pointers;
  // The pointers lead into the strings of arguments, so that vector must not change from here on
  // and has to live until the command returns.
  for (std::string& a : arguments) pointers.push_back(a.data());
  // Keeps the convention that argv ends with a null pointer; argc is taken from arguments and does
  // not count it.
  pointers.push_back(nullptr);
  argc = static_cast<int>(arguments.size());
  argv = pointers.data();
  // A missing command is an error, so the usage text goes to stderr; when asked for with --help it
  // goes to stdout with success.
  if (argc < 2) {
    PrintOverview(stderr);
    return EXIT_FAILED;
  }
  const char* first = argv[1];
  if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
    PrintOverview(stdout);
    return EXIT_OK;
  }
  if (std::strcmp(first, "--version") == 0) {
    PrintVersion();
    return EXIT_OK;
  }
  for (const Command& c : Registry()) {
    // The command sees its own name as argv[0]: "tarnpack list a" arrives as "list a" with argc 2.
    if (std::strcmp(c.name, first) == 0) return c.run(argc - 1, argv + 1);
  }
  return UsageError(nullptr, "unknown command '%s'", argv[1]);
}
