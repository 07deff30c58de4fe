#pragma once
// The launch request that the worker sends with WM_SFX_EXECUTE. The dialog's
// thread carries it out (RunSfxExecute): the started application inherits
// that thread's view of the process environment. The request brings its own
// launch, so that the dialog needs to know nothing of how one is done.
// No Win32 types: the worker's launch texts are also built natively.
#include <string>

#include "platform/process.h"

struct CSfxExecute {
  std::string m_strAppPath;      // destination folder + application name
  std::string m_strWorkingDir;   // destination folder, with its trailing backslash
  std::string m_strParameters;   // the application's final parameters
  std::string m_strPassThrough;  // the package's own non-option arguments
  int m_bShellOpen = 0;          // use the shell's open action instead of process creation
  // Sets the package environment and starts the application; fills in the
  // two members below.
  void (*m_pfnRun)(CSfxExecute* request) = nullptr;
  tarn::platform::ProcessHandle m_hProcess = nullptr;  // the new process, or null
  // Set once the start succeeded (the shell route may give no handle: the
  // document went to a program that was already running).
  int m_bStarted = 0;
};

// Carries out the request on the calling thread; nothing for null.
inline void RunSfxExecute(CSfxExecute* request) {
  if (request != nullptr && request->m_pfnRun != nullptr) request->m_pfnRun(request);
}
