#pragma once
// Walks the sources of a new archive: files and folders, recursively, in a
// stable order (each folder's names sorted bytewise), naming every file
// relative to the parent of the path it was found under.
#include <cstdint>
#include <string>
#include <vector>

namespace tarnpack {

struct SourceFile {
  std::string path;       // as the host opens it
  std::string entryName;  // backslashes for subfolders
};

struct WalkProblem {
  std::string path;
  std::string reason;
};

// Appends the files below (or at) root. Paths that cannot be read are
// reported in problems; links to folders are not followed.
void WalkSources(const std::string& root, std::vector<SourceFile>& files, std::vector<WalkProblem>& problems);

}  // namespace tarnpack
