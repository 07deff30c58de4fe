#pragma once
// Writes files into an archive of solid groups (the archive made with
// SetSolidGroups): the groups are coded on worker threads, a window of them
// at a time, and written strictly in order by the calling thread, so the
// archive is the same for any number of threads.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "packager/write/solid_groups.h"

class CTarnArchive;

struct SolidFile {
  std::string path;
  std::string name;   // the entry name
  uint64_t size = 0;  // as the walk found it, for planning the groups
};

struct SolidWriteSettings {
  uint64_t groupSize = 0;
  int jobs = 1;
  uint64_t latestStoredTime = 0;  // as CFilePackager::SetLatestStoredTime
  SolidEncoding encoding;
};

// Called on the writing thread after each file is in the archive.
using SolidProgress = std::function<void(const SolidFile& file)>;

class SolidWriter {
 public:
  SolidWriter(CTarnArchive& archive, const SolidWriteSettings& settings);
  // Adds every file in order: TARN_OK, or the first failure (error names
  // the file and what failed). A failed run leaves the archive to be
  // discarded: it is not closed here.
  int Write(const std::vector<SolidFile>& files, const SolidProgress& progress);
  const std::string& GetErrorText() const { return m_error; }
  // The groups of the last Write.
  const std::vector<SolidGroupPlan>& Plan() const { return m_plan; }

 private:
  int WriteGroup(const std::vector<SolidFile>& files, const SolidGroupPlan& plan, const EncodedSolidGroup& group,
                 const SolidProgress& progress);

  CTarnArchive& m_archive;
  SolidWriteSettings m_settings;
  std::vector<SolidGroupPlan> m_plan;
  std::string m_error;
};
