#include "image/package_settings.h"
#include "platform/process.h"
#include "sfx/protocol/sfx_execute.h"
#include "sfx/worker/environment.h"
#include "sfx/worker/launch_parameters.h"
#include "sfx/worker/sfx_work_thread.h"
#include "sfx/worker/worker_registry.h"
#include "support/kv_registry.h"

namespace {

// The dialog hides itself this long after the start, so that the user sees
// the application appear before the progress window goes.
constexpr DWORD kHideDelayMs = 1000;
constexpr DWORD kProcessPollMs = 250;
constexpr DWORD kPumpPauseMs = 100;

void RememberCommand(const std::string& appPath, const std::string& params) {
  CKvRegistry key;
  key.SetRoot(HKEY_LOCAL_MACHINE);
  key.SetSubKey(kRunRecordKey);
  if (key.Open(TRUE) != KVREG_OK) return;
  key.WriteString(kExecuteValue, appPath + " " + params);
  key.Close();
}

}  // namespace

int CSfxWorkThread::LaunchApplication() {
  if (m_strAppName.empty()) return 0;

  const uint32_t packageFlags = m_settings.packageFlags;
  const bool wait = m_bCleanUpAfterRun != 0 || (packageFlags & tarn::image::kPackageWaitForApp);
  const std::string params = ComposeLaunchParameters(m_strAppParams, m_settings.extraParams);

  CSfxExecute request;
  request.m_strPassThrough = m_settings.extraParams;
  request.m_strParameters = params;
  request.m_bShellOpen = m_bShellOpen;
  request.m_strAppPath = ApplicationPath();
  request.m_strWorkingDir = m_strDestFolder;
  request.m_pfnRun = &SetEnvironmentAndLaunch;
  RememberCommand(request.m_strAppPath, params);

  // The dialog's thread starts it (its environment is the one the child
  // inherits); without a window this thread does.
  HWND window = DialogWindow();
  if (window != nullptr) SendMessageA(window, WM_SFX_EXECUTE, 0, reinterpret_cast<LPARAM>(&request));
  else RunSfxExecute(&request);

  // An application that did not start is a failure whether or not the run
  // waits for it.
  if (!request.m_bStarted) return SFX_JOB_LAUNCH_FAILED;
  // Started, but nothing to wait for: clean-up would pull the files from
  // under it.
  if (request.m_hProcess == nullptr) return wait && m_bCleanUpAfterRun ? SFX_JOB_LAUNCH_FAILED : 0;

  if (window != nullptr) {
    Sleep(kHideDelayMs);
    PostMessageA(window, WM_SFX_HIDE, 0, 0);
  }
  if (wait) {
    m_bWaitingForApplication = true;
    WaitForApplication(request.m_hProcess, !(packageFlags & tarn::image::kPackageExitCodeOfJob));
    m_bWaitingForApplication = false;
  }
  tarn::platform::CloseProcessHandle(request.m_hProcess);
  return 0;
}

void CSfxWorkThread::WaitForApplication(tarn::platform::ProcessHandle process, bool keepExitCode) {
  // No overall limit and no early end on a stop request: the files may be
  // deleted only once the application is gone.
  while (!tarn::platform::WaitForProcessEnd(process, kProcessPollMs)) {
    PumpPendingMessages();
    Sleep(kPumpPauseMs);
  }
  unsigned long code = 0;
  if (keepExitCode && tarn::platform::ReadProcessExitCode(process, &code)) m_llAppExitCode = static_cast<long long>(code);
}
