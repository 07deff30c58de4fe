// Start-up and exit of the self-extractor: the archive checks, the licence
// and options dialogs of an interactive run, then the progress dialog and the
// worker that runs the job; at exit the worker is stopped and the process
// exit code tells a deployment script what happened.
#include <windows.h>

#include <new>

#include "archive/format/archive_header.h"
#include "archive/structure/tarn_archive.h"
#include "platform/prompt.h"
#include "sfx/framework/controls.h"
#include "sfx/framework/win_text.h"
#include "sfx/frontend/eula_check.h"
#include "sfx/frontend/extract_options.h"
#include "sfx/frontend/sfx_exit_code.h"
#include "sfx/frontend/silent_run_window.h"
#include "sfx/frontend/tarn_sfx_app.h"
#include "sfx/frontend/tarn_sfx_dlg.h"
#include "sfx/worker/sfx_messages.h"
#include "sfx/worker/sfx_work_thread.h"

namespace {

// The start-up errors are fixed English texts in every language.
constexpr const char* kErrorCaption = "Error!";
constexpr const char* kOpenFailedText = "Unable to open archive, this file may be corrupt!";
constexpr const char* kHeaderFailedText = "Unable to read from archive, this file may be corrupt!";
constexpr const char* kEulaDeclinedText = "You did not accept the terms of the EULA.\nThis operation will now stop.";
constexpr const char* kThreadFailedText = "Unable to create work thread!";

// What start-up stopped with; kSfxNoResult once the job has taken over.
int g_nStartupResult = kSfxNoResult;

void ShowStartupError(const char* text) { ::MessageBoxA(nullptr, text, kErrorCaption, MB_OK | MB_ICONERROR); }

// A silent run's window: message-only, so that it needs no desktop.
CSilentRunWindow g_silentWindow;

// Starts a silent run's job through its message-only window.
BOOL StartSilentRun(CTarnSfxApp& app, CSfxWorkThread* pWorker) {
  app.m_pMainWnd = &g_silentWindow;
  pWorker->m_pDialog = &g_silentWindow;
  app.m_pWorkThread = pWorker;
  pWorker->m_bAutoDelete = FALSE;
  pWorker->ResumeThread();
  pWorker->WaitForStart(INFINITE);
  if (g_silentWindow.Create(pWorker)) return TRUE;
  pWorker->m_pDialog = nullptr;
  app.m_pMainWnd = nullptr;
  g_nStartupResult = SFX_JOB_READ_FAILED;
  return FALSE;
}

}  // namespace

BOOL CTarnSfxApp::InitInstance() {
  g_nStartupResult = kSfxNoResult;
  LoadPackageSettings();
  // A folder that cannot be made is no reason to stop a run that extracts
  // elsewhere; the job refuses to extract into one that is not ours.
  PrepareTempFolder();
  m_strModulePath = sfxfw::GetModuleFilePath(nullptr);
  ReadCommandLine(m_cmdLine);
  for (char& c : m_cmdLine.m_strCmdLine) {
    if (c == '%') c = '"';
  }

  const BOOL bSilent = m_cmdLine.m_bSilent != 0;
  // An unattended run has nobody to answer the media's questions (a missing
  // or wrong volume): they are declined, so the job fails instead of waiting
  // for ever behind a box that nobody sees.
  if (bSilent) tarn::platform::SetActivePrompt(&tarn::platform::DecliningPrompt());
  if (!bSilent && !m_cmdLine.m_bAutoRun) {
    CTarnArchive archive;
    if (archive.OpenArchiveFile(m_strModulePath.c_str(), 1) != 0) {
      ShowStartupError(kOpenFailedText);
      g_nStartupResult = SFX_JOB_OPEN_FAILED;
      return FALSE;
    }
    ARCHIVE_HEADER header = {};
    if (archive.ReadArchiveHeader(&header) != 0) {
      ShowStartupError(kHeaderFailedText);
      archive.Close();
      g_nStartupResult = SFX_JOB_READ_FAILED;
      return FALSE;
    }
    if (!CheckEula(archive)) {
      ShowStartupError(kEulaDeclinedText);
      archive.Close();
      g_nStartupResult = SFX_JOB_ABANDONED;
      return FALSE;
    }
    if ((header.dwFlags & AHF_SHOW_OPTIONS) && !ShowOptions(archive)) {
      // ShowOptions reads the header again and has said so when that failed;
      // otherwise the user cancelled.
      ARCHIVE_HEADER again = {};
      g_nStartupResult = archive.ReadArchiveHeader(&again) != 0 ? SFX_JOB_READ_FAILED : SFX_JOB_ABANDONED;
      archive.Close();
      return FALSE;
    }
    archive.Close();
  }

  // Failures from here on are the program's, not the package's: they still
  // end with a failure code, never with success.
  CTarnSfxDlg* pDialog = nullptr;
  if (!bSilent) {
    pDialog = new (std::nothrow) CTarnSfxDlg;
    if (pDialog == nullptr) {
      g_nStartupResult = SFX_JOB_READ_FAILED;
      return FALSE;
    }
  }
  sfxfw::CUiThread* pThread = nullptr;
#if __cpp_exceptions
  try {
    pThread = sfxfw::BeginUiThread(&sfxfw::NewUiThread<CSfxWorkThread>, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  } catch (...) {
    pThread = nullptr;
  }
#else
  // Built without exceptions (the stub): out of memory here ends the run
  // with the failure code (sfx/runtime_trim.h).
  pThread = sfxfw::BeginUiThread(&sfxfw::NewUiThread<CSfxWorkThread>, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
#endif
  if (pThread == nullptr) {
    // Silent mode shows no error at all.
    if (!bSilent) ShowStartupError(kThreadFailedText);
    delete pDialog;
    g_nStartupResult = SFX_JOB_READ_FAILED;
    return FALSE;
  }
  CSfxWorkThread* pWorker = static_cast<CSfxWorkThread*>(pThread);
  if (bSilent) return StartSilentRun(*this, pWorker);

  m_pMainWnd = pDialog;
  pDialog->m_pWorker = pWorker;
  pWorker->m_pDialog = pDialog;
  m_pWorkThread = pWorker;
  pWorker->m_bAutoDelete = FALSE;
  pWorker->ResumeThread();
  pWorker->WaitForStart(INFINITE);

  // The window's initialisation posts the start message to the worker.
  if (!pDialog->Create(nullptr)) {
    // No window (no desktop to show it on): the job never starts. The
    // object has no window to delete it, so it goes here; ExitInstance
    // stops the idle worker.
    pWorker->m_pDialog = nullptr;
    m_pMainWnd = nullptr;
    delete pDialog;
    g_nStartupResult = SFX_JOB_READ_FAILED;
    return FALSE;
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

int CTarnSfxApp::CheckEula(CTarnArchive& archive) { return CheckEulaAgreement(archive); }

int CTarnSfxApp::ShowOptions(CTarnArchive& archive) { return ShowExtractOptions(*this, archive); }
