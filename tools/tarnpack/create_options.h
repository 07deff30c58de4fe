#pragma once
// Everything `tarnpack create` is told on its command line. A new option is
// one field here and one line in RegisterCreateOptions; a description file
// (--from) takes it as a key of the same name with no further code. An
// option whose value is a file on the build host is marked
// ->type_name("FILE"), so that a description file names it relative to itself.
#include <cstdint>
#include <string>
#include <vector>

#include "image/package_image.h"
#include "tools/tarnpack/create_faults.h"
#include "tools/tarnpack/file_tree.h"

namespace tarnpack {

class CommandLine;

struct CreateOptions {
  std::vector<std::string> arguments;  // OUT, then the sources (@FILE lists expanded later)
  bool plain = false;
  std::string stub;
  std::vector<std::string> versionStrings;  // NAME=VALUE, in order
  std::string run, params, extractTo, info, ask, license;
  bool showOptions = false, cleanUp = false, shellOpen = false, hideNames = false, overwriteAll = false;
  std::string volumeSize;  // checked after parsing
  std::string jobs;  // empty: all cores
  std::string level = "standard", method = "tarn";
  std::string records;  // empty: chosen by the method
  std::string solidSize;  // --method lzma: bytes per solid group; empty: the default
  std::string codepage, mtime;
  tarn::image::PackageOptionWords deploy;
  std::vector<std::string> excludes;
  bool noFollow = false;
  std::string from;                          // a package description file
  std::vector<SourceRoot> describedSources;  // its sources, walked before the command line's
  std::vector<DescriptionFault> describedFaults;  // what it holds that no option takes
  OptionPlaces places;                       // where each value was written
};

void RegisterCreateOptions(CommandLine& line, CreateOptions& o);

}  // namespace tarnpack
