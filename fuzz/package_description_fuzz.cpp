// A package description comes from the user's repository: parse arbitrary
// text as one, and check that what it yields is always a command line that
// create's own parser takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// tarnpack is an executable; the sources the reader needs are compiled in.
#include "tools/tarnpack/cli.cpp"
#include "tools/tarnpack/create_faults.cpp"
#include "tools/tarnpack/create_options.cpp"
#include "tools/tarnpack/description_bounds.cpp"
#include "tools/tarnpack/input_file.cpp"
#include "tools/tarnpack/package_description.cpp"

namespace tarnpack {
// main.cpp's message printer, silenced.
int UsageError(const char*, const char*, ...) { return EXIT_FAILED; }
}  // namespace tarnpack

namespace {
void NoHelp(std::FILE*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnpack;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CreateOptions options;
  CommandLine line("create");
  RegisterCreateOptions(line, options);
  PackageDescription d;
  std::string error;
  if (!ParsePackageDescription(text, "fuzz/package.toml", line.App(), d, error)) {
    if (error.rfind("fuzz/package.toml:", 0) != 0) std::abort();  // every fault names the file
    return 0;
  }
  if (d.sources.size() != d.sourceLines.size()) std::abort();
  for (const DescriptionFault& f : d.faults)
    if (f.line == 0 || f.reason.empty()) std::abort();  // every fault has its line
  for (const auto& [flag, lines] : d.optionLines)
    for (uint32_t line : lines)
      if (line == 0) std::abort();
  for (const SourceRoot& s : d.sources)
    if (s.path.rfind("fuzz/", 0) != 0 && !IsAbsolute(s.path)) std::abort();  // relative to the file

  std::vector<std::string> words{"create"};
  words.insert(words.end(), d.options.begin(), d.options.end());
  bool quiet = false, verbose = false;
  for (const std::string& w : d.options) {
    quiet = quiet || w == "--quiet";
    verbose = verbose || w == "--verbose";
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  CreateOptions again;
  CommandLine reparse("create");
  RegisterCreateOptions(reparse, again);
  const int parsed = reparse.Parse(static_cast<int>(argv.size()), argv.data(), NoHelp);
  if (parsed != -1 && !(quiet && verbose)) std::abort();
  if (!again.arguments.empty()) std::abort();  // no value may fall out as an argument
  return 0;
}
