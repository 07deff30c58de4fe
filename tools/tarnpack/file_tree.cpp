/*
 * Turns one source path into the files, empty folders, warnings and problems of a WalkResult.
 * WalkSources works out the root's entry name and hands the root to a Walker, where Folder lists a
 * folder and passes each child to Entry, which filters it and calls Folder again or AddFile.
 * Results are appended, so several sources can share one WalkResult. A problem does not stop the
 * walk: the rest is still visited, and the caller has to look at the problems list afterwards.
 */
#include "tools/tarnpack/file_tree.h"

#include <algorithm>

#include "platform/file_handle.h"
#include "platform/fs.h"
#include "tools/tarnpack/name_pattern.h"
#include "tools/tarnpack/staged_output.h"

namespace fs = tarn::platform;

namespace tarnpack {
namespace {

// Keeps references to the options and the result, so both must outlive it.
class Walker {
 public:
  Walker(const WalkOptions& options, WalkResult& result) : m_options(options), m_result(result) {
    // Patterns go through EntryKey once here, and names go through it in Excluded, so both sides
    // are compared in the same form.
    for (const std::string& p : options.excludes) m_excludeKeys.push_back(EntryKey(p));
  }

  bool Excluded(const std::string& name) const {
    const std::string key = EntryKey(name);
    for (const std::string& p : m_excludeKeys)
      if (PatternSelects(p, key)) return true;
    return false;
  }

  // Compares resolved paths, so the output is recognised under another spelling or through a link.
  // Without output paths nothing is resolved.
  bool IsOutput(const std::string& path) const {
    if (m_options.outputPaths.empty()) return false;
    const std::string resolved = fs::ResolvedPath(path.c_str());
    return std::find(m_options.outputPaths.begin(), m_options.outputPaths.end(), resolved) != m_options.outputPaths.end();
  }

  void AddFile(const std::string& path, const std::string& name) {
    // The commit would put the package in its place: the file would be
    // neither kept nor packed.
    if (IsOutput(path)) {
      m_result.problems.push_back(
          {path, "is the output of this create (or one of its volumes), which would replace it: name an output "
                 "outside the sources, or leave this file out with --exclude"});
      return;
    }
    // Reading a pipe or a device would wait or never end.
    if (!fs::IsExistingFile(path.c_str())) {
      m_result.skipped.push_back({path, "skipped: not a regular file (a pipe, socket or device)"});
      return;
    }
    m_result.files.push_back({path, name});
  }

  // Walks a folder whose resolved path is `resolved`; name is its entry name.
  void Folder(const std::string& folder, const std::string& resolved, const std::string& name) {
    // A folder whose place cannot be resolved is walked: no loop can be proven.
    if (!resolved.empty() && std::find(m_stack.begin(), m_stack.end(), resolved) != m_stack.end()) {
      m_result.problems.push_back({folder, "a link here leads back into a folder above it (a loop)"});
      return;
    }
    std::vector<fs::FolderEntry> entries;
    if (!fs::FindMatching((folder + fs::PathSeparator() + "*.*").c_str(), entries)) {
      m_result.problems.push_back({folder, "cannot read the folder"});
      return;
    }
    // Holds for a folder that lists nothing at all; one whose children are all excluded leaves no
    // record. The top of a contents walk has an empty name, so there is nothing to record.
    if (entries.empty() && !name.empty()) {
      m_result.emptyFolders.push_back(name);
      return;
    }
    // Pushed after the early returns, so each push meets the pop below. The stack holds the
    // folders above the current one, not all visited ones: two links to the same folder side by
    // side are both walked, a link to a parent is a loop.
    m_stack.push_back(resolved);
    // The order in which a file system lists names varies; sorting makes the archive order
    // repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const fs::FolderEntry& a, const fs::FolderEntry& b) { return a.name < b.name; });
    for (const fs::FolderEntry& e : entries) {
      const std::string path = folder + fs::PathSeparator() + e.name;
      // Only POSIX names can hold one; in an entry name it would split the name into folders.
      if (e.name.find('\\') != std::string::npos) {
        m_result.problems.push_back({path, "the name contains a backslash, which Windows reads as a folder separator"});
        continue;
      }
      // In folder "app" the child "a.txt" becomes "app\a.txt"; at the top of a contents walk it
      // stays "a.txt".
      Entry(path, name.empty() ? e.name : name + "\\" + e.name, e.kind);
    }
    m_stack.pop_back();
  }

  // Exclusion comes first, so an excluded folder is not entered and an excluded link, output or
  // pipe raises no warning or problem.
  void Entry(const std::string& path, const std::string& name, fs::EntryKind kind) {
    if (Excluded(name)) return;
    if (kind == fs::EntryKind::Link) {
      if (!m_options.followLinks) {
        m_result.skipped.push_back({path, "skipped: a link (--no-follow)"});
        return;
      }
      // Resolved first: Windows reports a link's own attributes, not its target's.
      const std::string target = fs::ResolvedPath(path.c_str());
      const uint32_t attributes = target.empty() ? fs::FS_INVALID_ATTRIBUTES : fs::GetPathAttributes(target.c_str());
      if (attributes == fs::FS_INVALID_ATTRIBUTES) {
        m_result.skipped.push_back({path, "skipped: a link that leads nowhere"});
        return;
      }
      // From here on the link counts as what it leads to, but keeps its own path and entry name.
      kind = (attributes & fs::FS_ATTRIBUTE_DIRECTORY) ? fs::EntryKind::Folder : fs::EntryKind::File;
    }
    if (kind == fs::EntryKind::Folder && StagedOutput::IsStagingFolderName(name)) {
      m_result.skipped.push_back({path, "skipped: the working folder of an interrupted tarnpack create (delete it)"});
      return;
    }
    if (kind == fs::EntryKind::Folder) Folder(path, fs::ResolvedPath(path.c_str()), name);
    else AddFile(path, name);
  }

 private:
  const WalkOptions& m_options;
  WalkResult& m_result;
  std::vector<std::string> m_excludeKeys;
  std::vector<std::string> m_stack;  // resolved paths of the folders being walked
};

}  // namespace

void WalkSources(const std::string& root, const WalkOptions& options, WalkResult& result) {
  WalkSources(SourceRoot{root, std::nullopt, {}}, options, result);
}

void WalkSources(const SourceRoot& source, const WalkOptions& given, WalkResult& result) {
  const std::string& root = source.path;
  WalkOptions options = given;
  // Added to a copy, so the excludes of one source do not reach the next.
  options.excludes.insert(options.excludes.end(), source.excludes.begin(), source.excludes.end());
  std::string path = root;
  // Taken before the separators are stripped below, as it is the trailing one that asks for the
  // contents. A lone "/" does not count.
  const bool contents = path.size() > 1 && fs::IsPathSeparator(path.back());
  while (path.size() > 1 && fs::IsPathSeparator(path.back()) && !(path.size() == 3 && path[1] == ':')) path.pop_back();
  const uint32_t attributes = fs::GetPathAttributes(path.c_str());
  if (attributes == fs::FS_INVALID_ATTRIBUTES) {
    result.problems.push_back({root, fs::IsLink(path.c_str()) ? "a link that leads nowhere" : "no such file or folder"});
    return;
  }
  // Finds the last part of the path: "src/myapp" gives cut 4 and the name "myapp".
  size_t cut = path.size();
  while (cut > 0 && !fs::IsPathSeparator(path[cut - 1])) --cut;
  std::string last = path.substr(cut);
  // These parts name no folder of their own; with an empty name the children land at the top of
  // the archive.
  if (last == "." || last == ".." || last.empty() || (last.size() == 2 && last[1] == ':')) last.clear();
  if (!source.entryName && last.find('\\') != std::string::npos) {
    result.problems.push_back({root, "the name contains a backslash, which Windows reads as a folder separator"});
    return;
  }
  bool asContents = contents;
  // A given entry name overrides the one derived from the path: "app/" with the name "bin" stores
  // "bin\a.txt", and an empty name asks for the contents.
  if (source.entryName) {
    last = *source.entryName;
    asContents = last.empty();
    if (asContents && !(attributes & fs::FS_ATTRIBUTE_DIRECTORY)) {
      result.problems.push_back({root, "a file needs a non-empty entry name"});
      return;
    }
  }
  Walker walker(options, result);
  // The root goes straight to Folder or AddFile, so the excludes and the link rule in Entry apply
  // to what lies below it.
  if (attributes & fs::FS_ATTRIBUTE_DIRECTORY) {
    walker.Folder(path, fs::ResolvedPath(path.c_str()), asContents ? std::string() : last);
  } else if (contents) {
    result.problems.push_back({root, "is not a folder (a trailing separator names a folder's contents)"});
  } else {
    walker.AddFile(path, last);
  }
}

}  // namespace tarnpack
