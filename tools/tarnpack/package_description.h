#pragma once
// A package description file (TOML) for `tarnpack create --from FILE`.
// Its keys are create's long option names; each becomes that option's
// argument (--key=value, repeated for an array, --key for `true`), so an
// option registered for create works in the file without further code.
// `output` and `sources` stand for the arguments OUT and PATH.... Paths of
// the build host (output, sources, options typed FILE) are taken relative to
// the description file's folder.
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tarnpack/cli.h"
#include "tools/tarnpack/create_options.h"
#include "tools/tarnpack/file_tree.h"

namespace tarnpack {

struct PackageDescription {
  std::string output;                // empty when the file names none
  uint32_t outputLine = 0;
  std::vector<SourceRoot> sources;   // in the file's order
  std::vector<uint32_t> sourceLines; // the line of each source
  std::vector<std::string> options;  // argument words: "--key=value", "--flag"
  std::map<std::string, std::vector<uint32_t>> optionLines;  // "--key" -> the line of each of its values
  std::vector<DescriptionFault> faults;  // keys and values the options cannot take, in the file's order
};

// Reads `text`, the contents of the file `path`, against the options of
// `app` (a UTF-8 byte-order mark at its start is skipped). False with
// "PATH:LINE: reason" in `error` when it cannot be read as TOML at all (bad
// TOML, or past the limits of description_bounds.h). True otherwise, with a
// fault for each unknown key or value of the wrong type in
// description.faults and everything else taken.
bool ParsePackageDescription(std::string_view text, const std::string& path, const CLI::App& app,
                             PackageDescription& description, std::string& error);

// Parses create's command line into `o`. With --from, the description's
// options come first and the command line's after them: a single-valued
// option given in both takes the command line's value, a repeatable one
// (--exclude, --version-string) gets the file's values and then the command
// line's. A command-line OUT replaces `output`; command-line PATHs are
// added after `sources`. Returns -1 to go on, else the exit status.
int ParseCreateCommandLine(int argc, char** argv, void (*help)(std::FILE*), CreateOptions& o,
                           std::unique_ptr<CommandLine>& line);

}  // namespace tarnpack
