#include "image/package_settings.h"
#include "resources/resource_ids.h"
#include "sfx/framework/held_folder.h"
#include "sfx/framework/win_text.h"
#include "sfx/worker/media_prompt.h"
#include "sfx/worker/sfx_work_thread.h"
#include "sfx/worker/worker_files.h"
#include "sfx/worker/worker_registry.h"
#include "sfx/worker/worker_texts.h"
#include "support/kv_registry.h"

void CSfxWorkThread::RememberRun() {
  CKvRegistry key;
  key.SetRoot(HKEY_LOCAL_MACHINE);
  key.SetSubKey(kRunRecordKey);
  // The record is a courtesy: a key that cannot be written skips it.
  if (key.Open(TRUE) != KVREG_OK) return;
  key.WriteString(kLastExecuteValue, m_settings.modulePath);
  key.WriteString(kLastTempValue, m_settings.tempFolder);
  key.Close();
}

void CSfxWorkThread::RunJob() {
  InitData();
  RememberRun();
  const int prepared = PrepareJob();
  if (prepared != 0) {
    EndJob(prepared, false);
    return;
  }
  EndJob(ExtractAndLaunch(), true);
}

int CSfxWorkThread::PrepareJob() {
  const int r = PrepareArchive();
  // The archive's failure since this job opened it, for the result box.
  if (r == SFX_JOB_OPEN_FAILED || r == SFX_JOB_READ_FAILED)
    KeepLibraryFailure(m_outputFailure, m_archive->LastStatus().Code(), m_archive->LastStatus(), std::string());
  if (r != 0) return r;
  if (ResolveSettings() != 0) return SFX_JOB_READ_FAILED;
  return ShowPreExtractMessage();
}

int CSfxWorkThread::ExtractAndLaunch() {
  int r = CheckDestination();
  if (r == 0) r = ExtractAll();
  if (r != 0) return r;
  // Without clean-up the run is done with its folders: the application may
  // rename or remove them as it likes.
  if (!m_bCleanUpAfterRun) m_folders.Release();
  PassRunGate();
  if (m_bAbort) return SFX_JOB_ABANDONED;
  return LaunchApplication();
}

void CSfxWorkThread::EndJob(int result, bool cleanUp) {
  m_archive->Close();
  // A volume the user chose not to look for is the user's stop, not damage.
  if (result >= SFX_JOB_OPEN_FAILED && result <= SFX_JOB_ENTRY_FAILED && SfxMediaPrompt().UserDeclined())
    result = SFX_JOB_ABANDONED;
  // An extraction that did not complete (cancelled, a volume not found, a
  // file that could not be written) takes back what it put in the run's own
  // temporary folder: nobody could use it there, and the folder goes once
  // it is empty.
  if (cleanUp && result != SFX_JOB_OK && result != SFX_JOB_LAUNCH_FAILED && DestinationIsTempFolder() &&
      TempFolderIsOurs())
    RemoveFilesThisJobMade();
  // A clean-up that could not proceed is a run that did not end well, even
  // when the rest did: an output folder was not what it must be.
  if (cleanUp && !CleanUp() && result == 0) result = SFX_JOB_OUTPUT_FAILED;
  m_folders.Release();
  PostJobResult(result);
}

int CSfxWorkThread::ShowJobMessageBox(const std::string& text, UINT captionId, UINT type) {
  return MessageBoxW(DialogWindow(), sfxfw::AnsiToWide(text).c_str(), JobCaption(captionId).c_str(), type);
}

std::wstring CSfxWorkThread::JobCaption(UINT captionId) const {
  return sfxfw::TitleOrString(m_settings.title, captionId);
}

bool CSfxWorkThread::DestinationIsTempFolder() const {
  return sfx_worker_files::SameFolder(m_strDestFolder, m_settings.tempFolder);
}

bool CSfxWorkThread::TempFolderIsOurs() const {
  return m_settings.heldTempFolder != nullptr && m_settings.heldTempFolder->IsIntact();
}

int CSfxWorkThread::CheckDestination() {
  // Into the run's own temporary folder only while it is the folder start-up
  // created and holds: never into one that could not be made, or that was
  // replaced (by a link) since.
  if (DestinationIsTempFolder() && !TempFolderIsOurs())
    return FailOutput(m_settings.tempFolder, true, tarn::platform::SystemFailure());
  return 0;
}

int CSfxWorkThread::ShowPreExtractMessage() {
  // A silent run has nobody to read or answer a box: the information is
  // skipped, and the question is taken as answered Yes (whoever started a
  // silent run chose to install) unless the package says a silent run
  // declines it.
  if (m_settings.silent) {
    if (m_bAskQuestion && (m_settings.packageFlags & tarn::image::kPackageSilentDeclines)) return SFX_JOB_ABANDONED;
    return 0;
  }
  if (m_bAskQuestion) {
    int answer = ShowJobMessageBox(m_strMessage, IDS_CAPTION_QUESTION, MB_YESNO | MB_ICONQUESTION);
    // Only a Yes goes on: a box that could not be shown is no consent.
    return answer == IDYES ? 0 : SFX_JOB_ABANDONED;
  }
  if (m_bShowInformation) ShowJobMessageBox(m_strMessage, IDS_CAPTION_INFORMATION, MB_OK | MB_ICONINFORMATION);
  return 0;
}
