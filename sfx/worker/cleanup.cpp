#include "sfx/worker/sfx_work_thread.h"
#include "sfx/framework/held_folder.h"
#include "platform/sync.h"
#include "support/fs_helpers.h"

bool CSfxWorkThread::CleanUp() {
  if (!m_bCleanUpAfterRun) return true;
  const bool done = RemoveExtracted();
  m_folders.Release();
  return done;
}

// An application that has just ended may hold its files a moment longer
// (its image while the process is torn down, a console host started with
// it): what could not go is tried again for a while, and so is a file that
// is only marked for deletion and still listed until its last handle goes.
void CSfxWorkThread::EmptyTempFolder() {
  const tarn::platform::FolderHandle folder = m_settings.heldTempFolder->Handle();
  for (uint32_t attempt = 1;; ++attempt) {
    if (EmptyHeldFolder(folder)) return;
    if (attempt == kCleanUpAttempts) return;
    tarn::platform::SleepMilliseconds(kCleanUpRetryMs);
  }
}

bool CSfxWorkThread::RemoveExtracted() {
  // The run's own temporary folder was new and holds nothing but this job's
  // files (and what the application wrote there): empty it whole, through
  // the handle start-up holds, and only while it is still the folder
  // start-up made: a folder swapped for a link since would take someone
  // else's files with it.
  if (DestinationIsTempFolder()) {
    if (!TempFolderIsOurs()) return false;
    // The job's own holds on the folders inside share no deletion.
    m_folders.Release();
    EmptyTempFolder();
    return true;
  }
  return RemoveFilesThisJobMade();
}

// Any other destination may hold files of the user's: remove only the files
// this job created (never one that was there before, even when the job
// wrote over it), then the folders it made, deepest first, each through the
// folder this run found and still holds. A folder that still holds
// something (not ours) is not empty and stays.
bool CSfxWorkThread::RemoveFilesThisJobMade() {
  bool swapped = false;
  for (const std::string& file : m_extractedFiles) {
    if (m_folders.DeleteExtractedFile(file) == CExtractionFolders::Removal::Swapped) swapped = true;
  }
  if (m_folders.RemoveCreatedFolders() == CExtractionFolders::Removal::Swapped) swapped = true;
  return !swapped;
}
