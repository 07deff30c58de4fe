// tarnpack: builds, lists, tests and extracts TarnKit packages and archives.
#include "tools/tarnpack/command.h"

#include "platform/host_text.h"
#include "platform/prompt.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace tarnpack {
namespace {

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
  for (const Command& c : Registry()) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
  std::fprintf(out,
               "\n"
               "Run 'tarnpack COMMAND --help' for the options of a command.\n"
               "Exit status: 0 success, 1 partly failed, 2 failed or bad usage.\n");
}

}  // namespace

CommandRegistrar::CommandRegistrar(const Command& command) { Registry().push_back(command); }

bool IsHelpFlag(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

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
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  argc = static_cast<int>(arguments.size());
  argv = pointers.data();
  // A command-line tool never stops to ask for a volume: a missing or wrong
  // one fails the command with its code.
  tarn::platform::SetActivePrompt(&tarn::platform::DecliningPrompt());
  if (argc < 2) {
    PrintOverview(stderr);
    return EXIT_FAILED;
  }
  if (IsHelpFlag(argv[1])) {
    PrintOverview(stdout);
    return EXIT_OK;
  }
  for (const Command& c : Registry()) {
    if (std::strcmp(c.name, argv[1]) != 0) continue;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--") == 0) break;
      if (IsHelpFlag(argv[i])) {
        c.help(stdout);
        return EXIT_OK;
      }
    }
    return c.run(argc - 1, argv + 1);
  }
  return UsageError(nullptr, "unknown command '%s'", argv[1]);
}
