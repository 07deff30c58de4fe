#pragma once
// A new archive is built inside a fresh folder beside its final place and
// moved there only when it is complete: a failed or killed create leaves the
// previous output (and its volumes) as they were, and never a short archive
// under the output's name. The folder is named for the process that owns it
// (".tarnpack-PID.tmp"), so that a later create can tell the folders of
// killed runs and remove them.
#include <string>
#include <utility>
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

  // Removes the staging folders of ended runs beside the output, then
  // creates this run's; false with the reason in *error.
  bool Prepare(std::string* error);
  // Where the archive is built (same file name as the output).
  const std::string& BuildPath() const { return m_buildPath; }
  // Moves the volumes, then the archive itself, over the final names (each
  // renamed over the file there, so no name is ever missing) and removes
  // volumes of an earlier set beyond the new ones. False with the reason in
  // *error (the earlier files are back in place, the new ones removed).
  bool Commit(std::string* error);

  // Whether the last part of name is a staging folder's (".tarnpack-PID.tmp"
  // or ".tarnpack-PID-N.tmp"); *owner, when given, gets PID.
  static bool IsStagingFolderName(const std::string& name, unsigned long* owner = nullptr);

  // Removes the staging folders in `folder` ("" for the working folder)
  // whose owner no longer runs; an earlier output that such a run had put
  // aside mid-commit goes back to its name first.
  static void RemoveStaleStaging(const std::string& folder);

  // Final paths of the output and of its volumes that exist now.
  static std::vector<std::string> ExistingOutputFiles(const std::string& output, bool package, bool volumes);

 private:
  // The volume files of an archive at `path` (volume 0 of a package first).
  static std::vector<std::string> VolumeFiles(const std::string& path, bool package);
  // Keeps the files at the volume names in the staging folder so that a
  // failed commit can put them back; false when one cannot be kept.
  bool KeepEarlierVolumes(const std::vector<std::string>& targets, size_t count);
  // False when a volume could not go back: the staging folder is then kept.
  bool PutBackEarlierVolumes();
  // PutBackEarlierVolumes, as a note for a failed commit's message.
  std::string PutBackNote();
  void RemoveStaged();

  std::string m_output;
  bool m_package;
  bool m_volumes;
  std::string m_folder;
  std::string m_buildPath;
  std::vector<std::pair<std::string, std::string>> m_kept;  // (final name, its copy in the staging folder)
};

}  // namespace tarnpack
