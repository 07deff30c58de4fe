#include <algorithm>

#include "sfx/worker/sfx_work_thread.h"
#include "sfx/worker/worker_files.h"
#include "platform/sync.h"
#include "support/fs_helpers.h"

void CSfxWorkThread::CleanUp() {
  if (!m_bCleanUpAfterRun) return;
  RemoveExtracted();
}

// An application that has just ended may hold its files a moment longer
// (its image while the process is torn down, a console host started with
// it): what could not go is tried again for a while, and so is a file that
// is only marked for deletion and still listed until its last handle goes.
void CSfxWorkThread::EmptyTempFolder() {
  const std::string contents = m_strDestFolder + "*.*";
  for (uint32_t attempt = 1;; ++attempt) {
    if (DeleteTree(contents.c_str()) && MatchesNothing(contents.c_str())) return;
    if (attempt == kCleanUpAttempts) return;
    tarn::platform::SleepMilliseconds(kCleanUpRetryMs);
  }
}

void CSfxWorkThread::RemoveExtracted() {
  // The run's own temporary folder was new and holds nothing but this job's
  // files (and what the application wrote there): empty it whole.
  if (DestinationIsTempFolder()) {
    // Only while it is still the folder start-up made and holds: a folder
    // swapped for a link since would take someone else's files with it.
    if (TempFolderIsOurs()) EmptyTempFolder();
    return;
  }
  RemoveFilesThisJobMade();
}

// Any other destination may hold files of the user's: remove only the files
// this job created (never one that was there before, even when the job
// wrote over it), then the folders it made, deepest first. A folder that
// still holds something (not ours) is not empty and stays.
void CSfxWorkThread::RemoveFilesThisJobMade() {
  for (const std::string& file : m_extractedFiles) {
    if (sfx_worker_files::KindOf(file) != sfx_worker_files::PathKind::Folder) {
      sfx_worker_files::MakeNormalAndDelete(file);
    }
  }
  std::vector<std::string> folders = m_folders.CreatedFolders();
  std::sort(folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& folder : folders) sfx_worker_files::RemoveEmptyFolder(folder);
}
