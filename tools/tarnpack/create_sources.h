#pragma once
// The files of a new archive and the checks made before anything is
// written: names Windows would not write as stored, duplicates, an
// application or licence that names no stored entry.
#include <string>
#include <vector>

#include "tools/tarnpack/file_tree.h"

namespace tarnpack {

// The source arguments with every @FILE replaced by the paths it lists (one
// per line; blank lines skipped). False with the reason for "-" or an
// unreadable list.
bool ExpandSources(const std::vector<std::string>& arguments, std::vector<std::string>& sources, std::string& error);

struct SourceSet {
  std::vector<SourceFile> files;
};

// The licence file as entry `entryName`; false (with a message) when it
// cannot be used, naming source files of that name when there are some.
bool AddLicense(const std::string& path, const char* entryName, const std::vector<SourceRoot>& sources,
                SourceSet& set);

// Walks every source; prints warnings (unless quiet) for what is left out
// and errors for what cannot be added. False when the archive cannot be
// built as asked.
bool CollectSources(const std::vector<SourceRoot>& sources, const WalkOptions& options, SourceSet& set, bool quiet);

// Every entry name as create may store it, and no two the same for
// Windows; false after a message for each fault.
bool CheckEntries(const std::vector<SourceFile>& files);

// `value` of `option` must name a stored entry (case ignored, / or \);
// false after a message naming the entries it may have meant.
bool CheckNamesEntry(const char* option, const std::string& value, const std::vector<SourceFile>& files);

}  // namespace tarnpack
