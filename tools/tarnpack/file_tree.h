#pragma once
// Walks the sources of a new archive: files and folders, recursively, in a
// stable order (each folder's names sorted bytewise). A file is named
// relative to the parent of the path it was found under; a folder written
// with a trailing separator ("myapp/") gives its contents, named relative to
// the folder itself.
//
// Links: a link to a file is stored as the file it leads to; a link to a
// folder is followed, unless it leads back into a folder being walked (a
// loop: refused); a dangling link is skipped with a warning. With
// followLinks off every link is skipped with a warning. Pipes, sockets and
// devices, and working folders left by a killed create, are skipped with a
// warning too; a POSIX name holding a backslash is refused.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnpack {

struct SourceFile {
  std::string path;       // as the host opens it
  std::string entryName;  // backslashes for subfolders
  uint32_t line = 0;      // the description file's line that names its source; 0: the command line
};

struct WalkProblem {
  std::string path;
  std::string reason;
};

struct WalkOptions {
  bool followLinks = true;
  std::vector<std::string> excludes;   // glob patterns on entry names
  std::vector<std::string> outputPaths;  // resolved paths refused when met (the existing output and its volumes)
};

struct WalkResult {
  std::vector<SourceFile> files;
  std::vector<std::string> emptyFolders;  // entry names of folders without any entry
  std::vector<WalkProblem> skipped;       // left out, with a warning
  std::vector<WalkProblem> problems;      // the archive cannot be built as asked
};

// One source as a description file names it: when entryName is given, the
// root takes that entry name in place of its last part ("" for a folder:
// its contents at the top); its excludes apply below this root alone.
struct SourceRoot {
  std::string path;
  std::optional<std::string> entryName;
  std::vector<std::string> excludes;
};

void WalkSources(const std::string& root, const WalkOptions& options, WalkResult& result);
void WalkSources(const SourceRoot& root, const WalkOptions& options, WalkResult& result);

}  // namespace tarnpack
