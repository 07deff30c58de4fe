#pragma once
// The self-extractor's application object: holder of the run's settings
// (temporary folder, own path, command line, options-dialog choices). The
// dialogs read them through GetTarnSfxApp(); the worker is handed its share
// (JobSettings) when start-up wires it up.
#include <windows.h>

#include <string>

#include "archive/structure/tarn_archive.h"
#include "image/package_settings.h"
#include "packager/entry_list.h"
#include "sfx/framework/app_base.h"
#include "sfx/framework/held_folder.h"
#include "sfx/frontend/sfx_cmd_line.h"
#include "sfx/worker/job_settings.h"

class CSfxDialogLink;
class CSfxWorkThread;
class CTarnSfxDlg;

class CTarnSfxApp : public sfxfw::CAppBase {
 public:
  CTarnSfxApp();
  ~CTarnSfxApp() override;

  // Start-up and exit (tarn_sfx_app_startup.cpp).
  BOOL InitInstance() override;
  int ExitInstance() override;
  // The steps of InitInstance. What every run reads first (package
  // settings, temporary folder, own path, command line).
  void PrepareRun();
  // The licence and options dialogs of an interactive run, on the package's
  // archive (opened here and left open for the job): the result start-up
  // stops with, or kSfxNoResult to go on.
  int RunStartupDialogs();
  int RunStartupDialogs(CTarnArchive& archive);
  // Creates the worker and the window its job reports to, wires them up and
  // starts the job; FALSE (with the result set) when that cannot be done.
  BOOL StartJob(BOOL bSilent);
  BOOL StartSilentRun(CSfxWorkThread* pWorker);
  BOOL StartDialogRun(CTarnSfxDlg* pDialog, CSfxWorkThread* pWorker);
  // Hands the worker its settings, the package's archive and the link, and
  // lets its thread run.
  void WireAndResume(CSfxWorkThread* pWorker, CSfxDialogLink* pLink);
  // Licence agreement: 1 to go on, 0 to stop. Lists the package's entries
  // (m_entries) on the way.
  int CheckEula(CTarnArchive& archive);
  // Options dialog: 1 to go on (choices stored below), 0 to stop.
  int ShowOptions(CTarnArchive& archive);

  // Picks and creates a fresh "<temp>tkx<n>\" folder into m_strTempFolder:
  // the first number whose folder this call created itself, held open from
  // then on (m_tempFolder). FALSE when no folder could be created and held
  // (m_strTempFolder then names the last attempt, which is not ours).
  BOOL PrepareTempFolder();
  // True while the run's temporary folder is the one PrepareTempFolder made.
  BOOL TempFolderIsOurs() const { return m_tempFolder.IsIntact(); }
  // Removes the run's temporary folder if it is still ours and empty, and
  // lets it go; a folder with files left in it stays. One still in use is
  // tried again, up to 20 times 100 ms apart.
  void RemoveEmptyTempFolder();
  static constexpr uint32_t kRemoveAttempts = 20;
  static constexpr DWORD kRemoveRetryMs = 100;
  // Reads the package's own settings from the program's resources; the
  // defaults when it carries none.
  void LoadPackageSettings();
  // Sets the caption of a window that names the product to the package's
  // title; nothing without one.
  void ApplyPackageTitle(HWND hWnd) const;
  // A failure box without an owner: string `nTextId`, with the package's
  // title or "Error" as its caption.
  void ShowError(UINT nTextId) const;

  // What the job takes from this run: the settings above as they are now.
  SfxJobSettings JobSettings() const;

  // Splits the framework's command-line text into `cmdLine`.
  void ReadCommandLine(CSfxCmdLine& cmdLine);
  // Dispatches the calling thread's waiting messages; 0 after a quit message.
  BOOL PumpMessages();

  CSfxWorkThread* m_pWorkThread = nullptr;  // owned
  // The package's archive, opened once: by start-up for its dialogs, or by
  // the job when start-up showed none. The worker reads it after start-up.
  CTarnArchive m_package;
  // Its entries, listed by the licence step; the job lists them itself when
  // start-up did not (or could not to the end).
  EntryList m_entries;
  CSfxCmdLine m_cmdLine;
  tarn::image::PackageSettings m_packageSettings;
  std::string m_strTempFolder;
  sfxfw::CHeldFolder m_tempFolder;
  std::string m_strModulePath;
  int m_bOptionsShown = 0;
  std::string m_strDestination;
  int m_bExecute = 0;
  int m_bCleanUp = 0;
};

// The one application object of the process.
CTarnSfxApp& GetTarnSfxApp();
