#include "sfx/frontend/tarn_sfx_app.h"
#include "sfx/worker/sfx_work_thread.h"
#include "sfx/worker/worker_registry.h"
#include "support/kv_registry.h"

void CSfxWorkThread::RememberRun() {
  const CTarnSfxApp& app = GetTarnSfxApp();
  CKvRegistry key;
  key.SetRoot(HKEY_LOCAL_MACHINE);
  key.SetSubKey(kRunRecordKey);
  // The record is a courtesy: a key that cannot be written skips it.
  if (key.Open(TRUE) != KVREG_OK) return;
  key.WriteString(kLastExecuteValue, app.m_strModulePath);
  key.WriteString(kLastTempValue, app.m_strTempFolder);
  key.Close();
}

void CSfxWorkThread::RunJob() {
  InitData();
  RememberRun();

  int r = PrepareArchive();
  if (r != 0) {
    m_archive.Close();
    PostJobResult(r);
    return;
  }
  if (ResolveSettings() != 0) {
    m_archive.Close();
    PostJobResult(SFX_JOB_READ_FAILED);
    return;
  }
  r = ShowPreExtractMessage();
  if (r != 0) {
    m_archive.Close();
    PostJobResult(r);
    return;
  }
  r = CheckDestination();
  if (r == 0) r = ExtractAll();
  if (r != 0) {
    m_archive.Close();
    CleanUp();
    PostJobResult(r);
    return;
  }

  PassRunGate();
  if (m_bAbort) {
    m_archive.Close();
    CleanUp();
    PostJobResult(SFX_JOB_ABANDONED);
    return;
  }

  r = LaunchApplication();
  if (r != 0) {
    m_archive.Close();
    CleanUp();
    PostJobResult(r);
    return;
  }
  CleanUp();
  m_archive.Close();
  PostJobResult(SFX_JOB_OK);
}

int CSfxWorkThread::ShowJobMessageBox(const std::string& text, const char* caption, UINT type) {
  return MessageBoxA(DialogWindow(), text.c_str(), caption, type);
}

int CSfxWorkThread::CheckDestination() {
  CTarnSfxApp& app = GetTarnSfxApp();
  // Into the run's own temporary folder only while it is the folder start-up
  // created and holds: never into one that could not be made, or that was
  // replaced (by a link) since.
  if (IsSameFolder(m_strDestFolder, app.m_strTempFolder) && !app.TempFolderIsOurs()) return SFX_JOB_OUTPUT_FAILED;
  return 0;
}

int CSfxWorkThread::ShowPreExtractMessage() {
  const CTarnSfxApp& app = GetTarnSfxApp();
  // A silent run has nobody to read or answer a box: the information is
  // skipped, and the question is taken as answered Yes (whoever started a
  // silent run chose to install) unless the package says a silent run
  // declines it.
  if (app.m_cmdLine.m_bSilent) {
    if (m_bAskQuestion && (app.m_packageSettings.flags & tarn::builder::kPackageSilentDeclines)) return SFX_JOB_ABANDONED;
    return 0;
  }
  if (m_bAskQuestion) {
    int answer = ShowJobMessageBox(m_strMessage, "Question", MB_YESNO | MB_ICONQUESTION);
    // Only a Yes goes on: a box that could not be shown is no consent.
    return answer == IDYES ? 0 : SFX_JOB_ABANDONED;
  }
  if (m_bShowInformation) ShowJobMessageBox(m_strMessage, "Information", MB_OK | MB_ICONINFORMATION);
  return 0;
}
