#pragma once
// The self-extractor's application object: holder of the run's settings
// (temporary folder, own path, command line, options-dialog choices). The
// dialogs and the worker read them through GetTarnSfxApp().
#include <windows.h>

#include <string>

#include "sfx/framework/app_base.h"
#include "sfx/frontend/sfx_cmd_line.h"

class CSfxWorkThread;
class CTarnArchive;

class CTarnSfxApp : public sfxfw::CAppBase {
 public:
  CTarnSfxApp();
  ~CTarnSfxApp() override;

  // Start-up and exit (tarn_sfx_app_startup.cpp).
  BOOL InitInstance() override;
  int ExitInstance() override;
  // Licence agreement: 1 to go on, 0 to stop.
  int CheckEula(CTarnArchive& archive);
  // Options dialog: 1 to go on (choices stored below), 0 to stop.
  int ShowOptions(CTarnArchive& archive);

  // Picks and creates a fresh "<temp>tkx<n>\" folder into m_strTempFolder:
  // the first number whose folder this call created itself. FALSE when no
  // folder could be created (m_strTempFolder then names the last attempt).
  BOOL PrepareTempFolder();
  // Splits the framework's command-line text into `cmdLine`.
  void ReadCommandLine(CSfxCmdLine& cmdLine);
  // Dispatches the calling thread's waiting messages; 0 after a quit message.
  BOOL PumpMessages();

  CSfxWorkThread* m_pWorkThread = nullptr;  // owned
  CSfxCmdLine m_cmdLine;
  std::string m_strTempFolder;
  std::string m_strModulePath;
  int m_bOptionsShown = 0;
  std::string m_strDestination;
  int m_bExecute = 0;
  int m_bCleanUp = 0;
};

// The one application object of the process.
CTarnSfxApp& GetTarnSfxApp();
