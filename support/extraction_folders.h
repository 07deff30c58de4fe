#pragma once
// The folders below one extraction destination, as one run finds and makes
// them. Every folder an entry's path crosses must be a real folder: a link
// (symbolic link, junction), a file or a special file in the way refuses
// the entry, so nothing is written outside the destination. Each folder is
// looked at once per run; the ones the run created are remembered, so that
// files in them need no existence checks and clean-up knows what to remove.
#include <string>
#include <unordered_set>
#include <vector>

class CExtractionFolders {
 public:
  CExtractionFolders() = default;
  explicit CExtractionFolders(const std::string& destination) { Reset(destination); }

  // Starts over for a destination (created by the caller beforehand; it may
  // itself be a link the user chose).
  void Reset(const std::string& destination);
  const std::string& Destination() const { return m_destination; }

  // Makes sure every folder of path below the destination is a real folder,
  // creating the missing ones with the helpers' access rules. path is the
  // destination joined with an entry name (JoinEntryPath); the last
  // component is the file and is not touched. Null when all is well,
  // otherwise the reason in English. newFolder (may be null) tells whether
  // the file's own folder was created by this run.
  const char* PrepareFolders(const std::string& path, bool* newFolder = nullptr);

  // The folders this run created, outermost first, with a trailing separator.
  const std::vector<std::string>& CreatedFolders() const { return m_created; }

 private:
  std::string m_destination;  // with a trailing separator
  std::unordered_set<std::string> m_verified;
  std::unordered_set<std::string> m_createdSet;
  std::vector<std::string> m_created;
};
