#include "sfx/worker/sfx_work_thread.h"

#if !__cpp_exceptions
#include "sfx/worker/runtime_trim.h"
#endif

CSfxWorkThread::CSfxWorkThread()
    : m_pDialog(nullptr),
      m_dwProgressRange(0),
      m_dwProgressBase(0),
      m_bHideFileNames(0),
      m_bCleanUpAfterRun(0),
      m_bAbort(0),
      m_bAskQuestion(0),
      m_bShowInformation(0),
      m_bShellOpen(0),
      m_bOverwriteAll(0),
      m_nJobResult(-1),
      m_llAppExitCode(-1) {}

CSfxWorkThread::~CSfxWorkThread() = default;

void CSfxWorkThread::InitData() {
  m_dwProgressRange = 0;
  m_dwProgressBase = 0;
  // The command line's choice until the header adds its own.
  m_bHideFileNames = m_settings.noFileUI ? 1 : 0;
  m_strDestFolder.clear();
  m_strTargetPath.clear();
  m_strAppName.clear();
  m_strAppParams.clear();
  m_bCleanUpAfterRun = 0;
  m_bAskQuestion = 0;
  m_bShowInformation = 0;
  m_bShellOpen = 0;
  m_strMessage.clear();
  m_bOverwriteAll = 0;
  m_outputFailure = SfxOutputFailure();
  m_extractedFiles.clear();
  m_extractedSet.clear();
  m_folders.Reset(std::string());
  m_packager.UseFolders(&m_folders);
  m_llAppExitCode = -1;
}

BOOL CSfxWorkThread::OnThreadMessage(UINT message, WPARAM, LPARAM) {
  if (message != WM_SFX_START) return 0;
#if __cpp_exceptions
  try {
    RunJob();
  } catch (...) {
    // Out of memory or the like inside the job: the dialog must still learn
    // that the job ended, or the run would wait for ever with nothing to say.
    try {
      EndJobAfterFault();
    } catch (...) {
    }
  }
#else
  // The stub has no exceptions: running out of memory in the job ends the
  // process with the failure code, after this clean-up (sfx/worker/runtime_trim.h).
  tarn::sfx::OutOfMemoryScope outOfMemory(
      [](void* worker) { static_cast<CSfxWorkThread*>(worker)->EndJobAfterFault(); }, this);
  RunJob();
#endif
  return 1;
}

void CSfxWorkThread::EndJobAfterFault() {
  if (m_nJobResult.load() < 0) EndJob(SFX_JOB_READ_FAILED, !m_bWaitingForApplication);
}

BOOL CSfxWorkThread::PostStart() {
  return PostThreadMessage(WM_SFX_START, 0, 0);
}

void CSfxWorkThread::AbortJob() {
  m_bAbort = 1;
  m_packager.AbortOperation();
}

BOOL CSfxWorkThread::PauseForCancel() {
  tarn::platform::MutexLock lock(m_gateLock);
  if (m_bGateClosedForGood || !m_proceed.Wait(0)) return FALSE;
  m_proceed.Reset();
  return TRUE;
}

BOOL CSfxWorkThread::ResumeAfterCancel() {
  tarn::platform::MutexLock lock(m_gateLock);
  if (m_bGateClosedForGood || m_proceed.Wait(0)) return FALSE;
  m_proceed.Set();
  return TRUE;
}

void CSfxWorkThread::ReadProgress(SfxProgressSnapshot& progress) {
  unsigned long fileTotal = 0;
  unsigned long fileRemaining = 0;
  m_packager.GetCurrentFileStatus(fileTotal, fileRemaining, progress.path);
  progress.path[kProgressPathSize - 1] = '\0';
  progress.done = m_dwProgressBase.load() + fileTotal - fileRemaining;
  progress.total = m_dwProgressRange.load();
  progress.hideFileNames = m_bHideFileNames.load();
}

std::string CSfxWorkThread::ApplicationPath() const { return m_strDestFolder + m_strAppName; }

void CSfxWorkThread::PassRunGate() {
  for (;;) {
    WaitAtRunGate();
    tarn::platform::MutexLock lock(m_gateLock);
    // The dialog may have closed it again between the wait and the lock.
    if (m_proceed.Wait(0)) {
      m_proceed.Reset();
      m_bGateClosedForGood = true;
      return;
    }
  }
}

HWND CSfxWorkThread::DialogWindow() const {
  return m_pDialog != nullptr ? m_pDialog->GetLinkWindow() : nullptr;
}

void CSfxWorkThread::PostJobResult(int result) {
  // Kept before the post: the dialog may end the process as soon as it
  // has the message, and the exit code is read from here.
  m_nJobResult = result;
  if (m_pDialog != nullptr) PostMessageA(DialogWindow(), WM_SFX_FINISHED, 0, result);
}
