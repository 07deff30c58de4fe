#pragma once
// The launch request that the worker sends with WM_SFX_EXECUTE; the dialog's
// thread fills in the process handle (SetEnvironmentAndLaunch).
#include <string>

#include "platform/process.h"

class CSfxExecute {
 public:
  CSfxExecute() = default;
  virtual ~CSfxExecute() = default;

  std::string m_strAppPath;      // destination folder + application name
  std::string m_strWorkingDir;   // destination folder, with its trailing backslash
  std::string m_strParameters;   // the application's final parameters
  std::string m_strPassThrough;  // the package's own non-option arguments
  int m_bShellOpen = 0;          // use the shell's open action instead of process creation
  tarn::platform::ProcessHandle m_hProcess = nullptr;  // the new process, or null
  // Set once the start succeeded (the shell route may give no handle: the
  // document went to a program that was already running).
  int m_bStarted = 0;
};
