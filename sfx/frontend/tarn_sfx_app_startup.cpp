// Start-up and exit of the self-extractor. For now start-up prepares the
// run's settings and ends; the dialogs and the worker join later.
#include "sfx/framework/win_text.h"
#include "sfx/frontend/tarn_sfx_app.h"

BOOL CTarnSfxApp::InitInstance() {
  PrepareTempFolder();
  m_strModulePath = sfxfw::GetModuleFilePath(nullptr);
  ReadCommandLine(m_cmdLine);
  return FALSE;
}

int CTarnSfxApp::ExitInstance() {
  // The folder is left in place when start-up ended early; the process exit
  // code is always 0.
  return 0;
}

int CTarnSfxApp::CheckEula(CTarnArchive&) { return 1; }

int CTarnSfxApp::ShowOptions(CTarnArchive&) { return 1; }
