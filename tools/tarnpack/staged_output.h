#pragma once
// A new archive is built inside a fresh folder beside its final place and
// moved there only when it is complete: a failed or killed create leaves the
// previous output (and its volumes) as they were, and never a short archive
// under the output's name.
#include <string>
#include <vector>

namespace tarnpack {

class StagedOutput {
 public:
  // output: the final path; package: a package (its volumes are name.0,
  // name.1, ... beside it) rather than a plain archive (name.1, ...);
  // volumes: whether volume files are written at all.
  StagedOutput(const std::string& output, bool package, bool volumes);
  ~StagedOutput();  // removes whatever is still staged
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Creates the staging folder; false with the reason in *error.
  bool Prepare(std::string* error);
  // Where the archive is built (same file name as the output).
  const std::string& BuildPath() const { return m_buildPath; }
  // Moves the volumes, then the archive itself, over the final names and
  // removes volumes of an earlier set beyond the new ones. False with the
  // reason in *error (the files not yet moved are removed).
  bool Commit(std::string* error);

  // Whether the last part of name is a staging folder's (".tarnpack-N.tmp").
  static bool IsStagingFolderName(const std::string& name);

  // Final paths of the output and of its volumes that exist now.
  static std::vector<std::string> ExistingOutputFiles(const std::string& output, bool package, bool volumes);

 private:
  // The volume files of an archive at `path` (volume 0 of a package first).
  static std::vector<std::string> VolumeFiles(const std::string& path, bool package);
  void RemoveStaged();

  std::string m_output;
  bool m_package;
  bool m_volumes;
  std::string m_folder;
  std::string m_buildPath;
};

}  // namespace tarnpack
