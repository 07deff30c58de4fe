// Start-up and exit of the self-extractor: the archive checks, the licence
// and options dialogs of an interactive run, then the progress dialog and the
// worker that runs the job; at exit the worker is stopped and the process
// exit code tells a deployment script what happened.
#include <windows.h>

#include <new>

#include "archive/format/archive_header.h"
#include "archive/structure/tarn_archive.h"
#include "resources/resource_ids.h"
#include "sfx/framework/controls.h"
#include "sfx/framework/win_text.h"
#include "sfx/frontend/eula_check.h"
#include "sfx/frontend/extract_options.h"
#include "sfx/frontend/sfx_exit_code.h"
#include "sfx/frontend/silent_run_window.h"
#include "sfx/frontend/tarn_sfx_app.h"
#include "sfx/frontend/tarn_sfx_dlg.h"
#include "sfx/protocol/sfx_messages.h"
#include "sfx/worker/media_prompt.h"
#include "sfx/worker/sfx_work_thread.h"

namespace {

// What start-up stopped with; kSfxNoResult once the job has taken over.
int g_nStartupResult = kSfxNoResult;

// In the user's language, as every other text.
void ShowStartupError(UINT nTextId) { GetTarnSfxApp().ShowError(nTextId); }

// Start-up stops with `result` (a failure: never success).
BOOL StopStartup(int result) {
  g_nStartupResult = result;
  return FALSE;
}

// A silent run's window: message-only, so that it needs no desktop.
CSilentRunWindow g_silentWindow;

// The worker's object and its thread, which waits to be resumed; null when
// either cannot be made.
CSfxWorkThread* CreateWorker() {
#if __cpp_exceptions
  try {
    return static_cast<CSfxWorkThread*>(
        sfxfw::BeginUiThread(&sfxfw::NewUiThread<CSfxWorkThread>, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
  } catch (...) {
    return nullptr;
  }
#else
  // Built without exceptions (the stub): out of memory here ends the run
  // with the failure code (sfx/worker/runtime_trim.h).
  return static_cast<CSfxWorkThread*>(
      sfxfw::BeginUiThread(&sfxfw::NewUiThread<CSfxWorkThread>, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
#endif
}

}  // namespace

BOOL CTarnSfxApp::InitInstance() {
  g_nStartupResult = kSfxNoResult;
  PrepareRun();
  const BOOL bSilent = m_cmdLine.m_bSilent != 0;
  // The media's questions (a missing or wrong volume) are the stub's to
  // ask, in the user's language, in a run that shows windows (JobSettings).
  if (!bSilent) SfxMediaPrompt().Begin(nullptr, m_packageSettings.title);
  if (!bSilent && !m_cmdLine.m_bAutoRun) {
    const int stop = RunStartupDialogs();
    if (stop != kSfxNoResult) return StopStartup(stop);
  }
  return StartJob(bSilent);
}

void CTarnSfxApp::PrepareRun() {
  LoadPackageSettings();
  // A folder that cannot be made is no reason to stop a run that extracts
  // elsewhere; the job refuses to extract into one that is not ours.
  PrepareTempFolder();
  m_strModulePath = sfxfw::GetModuleFilePath(nullptr);
  ReadCommandLine(m_cmdLine);
}

int CTarnSfxApp::RunStartupDialogs() {
  m_package.AcceptSolidGroups(true);       // the job extracts them
  m_package.SetPrompt(&SfxMediaPrompt());  // start-up dialogs run only where windows show
  if (m_package.OpenArchiveFile(m_strModulePath.c_str(), 1) != 0) {
    ShowStartupError(IDS_STARTUP_OPEN_FAILED);
    return SFX_JOB_OPEN_FAILED;
  }
  return RunStartupDialogs(m_package);
}

int CTarnSfxApp::RunStartupDialogs(CTarnArchive& archive) {
  ARCHIVE_HEADER header = {};
  if (archive.ReadArchiveHeader(&header) != 0) {
    ShowStartupError(IDS_STARTUP_HEADER_FAILED);
    return SFX_JOB_READ_FAILED;
  }
  const int agreed = CheckEula(archive);
  // A volume the user chose not to look for ends the run here, quietly:
  // the job would only ask for it again.
  if (SfxMediaPrompt().UserDeclined()) return SFX_JOB_ABANDONED;
  if (!agreed) {
    ShowStartupError(IDS_EULA_DECLINED);
    return SFX_JOB_ABANDONED;
  }
  if ((header.dwFlags & AHF_SHOW_OPTIONS) && !ShowOptions(archive)) {
    if (SfxMediaPrompt().UserDeclined()) return SFX_JOB_ABANDONED;
    // ShowOptions reads the header again and has said so when that failed;
    // otherwise the user cancelled.
    ARCHIVE_HEADER again = {};
    return archive.ReadArchiveHeader(&again) != 0 ? SFX_JOB_READ_FAILED : SFX_JOB_ABANDONED;
  }
  return kSfxNoResult;
}

// Failures from here on are the program's, not the package's: they still end
// with a failure code, never with success.
BOOL CTarnSfxApp::StartJob(BOOL bSilent) {
  CTarnSfxDlg* pDialog = nullptr;
  if (!bSilent) {
    pDialog = new (std::nothrow) CTarnSfxDlg;
    if (pDialog == nullptr) return StopStartup(SFX_JOB_READ_FAILED);
  }
  CSfxWorkThread* pWorker = CreateWorker();
  if (pWorker == nullptr) {
    // Silent mode shows no error at all.
    if (!bSilent) ShowStartupError(IDS_STARTUP_THREAD_FAILED);
    delete pDialog;
    return StopStartup(SFX_JOB_READ_FAILED);
  }
  if (bSilent) return StartSilentRun(pWorker);
  return StartDialogRun(pDialog, pWorker);
}

void CTarnSfxApp::WireAndResume(CSfxWorkThread* pWorker, CSfxDialogLink* pLink) {
  pWorker->SetJobSettings(JobSettings());
  pWorker->SetPackage(&m_package, &m_entries);
  pWorker->SetDialogLink(pLink);
  m_pWorkThread = pWorker;
  pWorker->m_bAutoDelete = FALSE;
  pWorker->ResumeThread();
  pWorker->WaitForStart(INFINITE);
}

BOOL CTarnSfxApp::StartSilentRun(CSfxWorkThread* pWorker) {
  m_pMainWnd = &g_silentWindow;
  WireAndResume(pWorker, &g_silentWindow);
  // The window posts the start message to the worker.
  if (g_silentWindow.Create(pWorker)) return TRUE;
  pWorker->SetDialogLink(nullptr);
  m_pMainWnd = nullptr;
  return StopStartup(SFX_JOB_READ_FAILED);
}

BOOL CTarnSfxApp::StartDialogRun(CTarnSfxDlg* pDialog, CSfxWorkThread* pWorker) {
  m_pMainWnd = pDialog;
  pDialog->SetWorker(pWorker);
  WireAndResume(pWorker, pDialog);
  // The window's initialisation posts the start message to the worker.
  if (!pDialog->Create(nullptr)) {
    // No window (no desktop to show it on): the job never starts. The
    // object has no window to delete it, so it goes here; ExitInstance
    // stops the idle worker.
    pWorker->SetDialogLink(nullptr);
    m_pMainWnd = nullptr;
    delete pDialog;
    return StopStartup(SFX_JOB_READ_FAILED);
  }
  pDialog->ShowWindow(SW_SHOW);
  // A hidden window cannot take the focus: it goes to the one button now.
  pDialog->SetDefaultButton(IDCANCEL);
  pDialog->UpdateWindow();
  return TRUE;
}

int CTarnSfxApp::ExitInstance() {
  int nJobResult = kSfxNoResult;
  long long llAppExitCode = kSfxNoAppExitCode;
  if (m_pWorkThread != nullptr) {
    m_pWorkThread->PostStop();
    m_pWorkThread->StopAndWait();
    if (m_pWorkThread->m_hThread != nullptr) ::WaitForSingleObject(m_pWorkThread->m_hThread, INFINITE);
    nJobResult = m_pWorkThread->GetJobResult();
    llAppExitCode = m_pWorkThread->GetAppExitCode();
    m_pWorkThread->Destroy();
    m_pWorkThread = nullptr;
  }
  // Also after a run that stopped before extracting (licence declined,
  // options cancelled, question declined, a start-up failure): the folder
  // goes when it is empty. One that holds files (extracted without
  // clean-up) stays, as does a destination the user chose.
  RemoveEmptyTempFolder();
  return SfxExitCode(g_nStartupResult, nJobResult, llAppExitCode);
}

int CTarnSfxApp::CheckEula(CTarnArchive& archive) {
  // The walk that looks for the licence lists every entry for the job too.
  // One that fails keeps the entries before the failure, where a search
  // would have found the licence; the job then walks again and reports it.
  m_entries.Collect(archive);
  return CheckEulaAgreement(archive, m_entries);
}

int CTarnSfxApp::ShowOptions(CTarnArchive& archive) { return ShowExtractOptions(*this, archive); }
