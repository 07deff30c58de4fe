#pragma once
// The files of a new archive and the checks made before anything is
// written: names Windows would not write as stored, duplicates, an
// application or licence that names no stored entry. Each fault goes to
// the run's CreateFaults, placed at the line or option that caused it.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/tarnpack/create_faults.h"
#include "tools/tarnpack/file_tree.h"

namespace tarnpack {

// The source arguments with every @FILE replaced by the paths it lists (one
// per line; blank lines skipped). False with the reason for "-" or a list
// that is no readable regular file.
bool ExpandSources(const std::vector<std::string>& arguments, std::vector<std::string>& sources, std::string& error);

struct SourceSet {
  std::vector<SourceFile> files;
};

// The licence file as entry `entryName` (named at `line` of a description;
// 0: the command line); false (with a fault) when it cannot be used, naming
// source files of that name when there are some.
bool AddLicense(const std::string& path, const char* entryName, uint32_t line, const std::vector<SourceRoot>& sources,
                SourceSet& set, CreateFaults& faults);

// Walks every source; prints warnings (unless quiet) for what is left out
// and adds a fault for what cannot be added, at the line of its source
// (places.sourceLines for the described ones, which come first). False when
// the archive cannot be built as asked.
bool CollectSources(const std::vector<SourceRoot>& sources, const WalkOptions& options, SourceSet& set, bool quiet,
                    CreateFaults& faults, const OptionPlaces& places);

// Every entry name as create may store it, and no two the same for
// Windows; false after a fault for each.
bool CheckEntries(const std::vector<SourceFile>& files, CreateFaults& faults);

// `value` of `option` must name a stored entry (case ignored, / or \);
// false after a fault naming the entries it may have meant.
bool CheckNamesEntry(const char* option, const std::string& value, const std::vector<SourceFile>& files,
                     CreateFaults& faults);

}  // namespace tarnpack
