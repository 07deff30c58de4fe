#include "platform/process.h"
#include "sfx/frontend/tarn_sfx_app.h"
#include "sfx/worker/environment.h"
#include "sfx/worker/launch_parameters.h"
#include "sfx/worker/sfx_execute.h"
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

  CTarnSfxApp& app = GetTarnSfxApp();
  const std::string appPath = m_strDestFolder + m_strAppName;
  const bool wait = m_bCleanUpAfterRun != 0 || (app.m_packageSettings.flags & tarn::builder::kPackageWaitForApp);
  const std::string& passThrough = app.m_cmdLine.m_strExtraParams;
  const std::string params = ComposeLaunchParameters(m_strAppParams, passThrough);

  RememberCommand(appPath, params);

  CSfxExecute request;
  request.m_strPassThrough = passThrough;
  request.m_strParameters = params;
  request.m_bShellOpen = m_bShellOpen;
  request.m_strAppPath = appPath;
  request.m_strWorkingDir = m_strDestFolder;
  request.m_hProcess = nullptr;

  // The dialog's thread starts it (its environment is the one the child
  // inherits); without a window this thread does.
  HWND window = DialogWindow();
  if (window != nullptr) SendMessageA(window, WM_SFX_EXECUTE, 0, reinterpret_cast<LPARAM>(&request));
  else SetEnvironmentAndLaunch(&request);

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
    // No overall limit and no early end on a stop request: the files may be
    // deleted only once the application is gone.
    while (!tarn::platform::WaitForProcessEnd(request.m_hProcess, kProcessPollMs)) {
      PumpPendingMessages();
      Sleep(kPumpPauseMs);
    }
    unsigned long code = 0;
    if (!(app.m_packageSettings.flags & tarn::builder::kPackageExitCodeOfJob) &&
        tarn::platform::ReadProcessExitCode(request.m_hProcess, &code))
      m_llAppExitCode = static_cast<long long>(code);
  }
  tarn::platform::CloseProcessHandle(request.m_hProcess);
  return 0;
}
