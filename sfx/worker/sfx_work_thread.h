#pragma once
// The self-extractor's worker: a message thread that runs the one extraction
// job when the progress dialog posts it WM_SFX_START. Start-up wires it up
// (its settings and the dialog's link) before its thread runs; the dialog
// then sees it through CSfxWorkerControl alone.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/structure/tarn_archive.h"
#include "packager/entry_list.h"
#include "packager/file_packager.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/system_failure.h"
#include "sfx/protocol/sfx_dialog_link.h"
#include "sfx/protocol/sfx_messages.h"
#include "sfx/protocol/worker_control.h"
#include "sfx/worker/basic_message_thread.h"
#include "sfx/worker/job_settings.h"
#include "support/extraction_folders.h"

class CSfxWorkThread : public CBasicMessageThread, public CSfxWorkerControl {
 public:
  CSfxWorkThread();
  ~CSfxWorkThread() override;

  // Wiring, before the thread runs. The settings are copied; the link (null:
  // no window) is not owned and must outlive the job.
  void SetJobSettings(const SfxJobSettings& settings) { m_settings = settings; }
  void SetDialogLink(CSfxDialogLink* pDialog) { m_pDialog = pDialog; }
  // The package's archive as start-up left it (open after its dialogs, or
  // not yet), and the entries start-up listed from it (a list that is not
  // complete the job makes again): not owned, both must outlive the job,
  // which opens the archive when it is not open and closes it at its end.
  // Without them the worker uses its own.
  void SetPackage(CTarnArchive* pArchive, EntryList* pEntries = nullptr) {
    m_archive = pArchive;
    if (pEntries != nullptr) m_entries = pEntries;
  }

  // WM_SFX_START runs the job and returns 1; anything else 0.
  BOOL OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // CSfxWorkerControl, called on the dialog's thread.
  BOOL PostStart() override;
  void AbortJob() override;
  BOOL PauseForCancel() override;
  BOOL ResumeAfterCancel() override;
  void ReadProgress(SfxProgressSnapshot& progress) override;
  std::string ApplicationPath() const override;
  SfxOutputFailure OutputFailure() const override { return m_outputFailure; }

  // The result the job posted, kept for the process exit code; -1 while no
  // job has posted one.
  int GetJobResult() const { return m_nJobResult.load(); }
  // The exit code of the application the job waited for; -1 when it did not
  // wait (or the package exits with the job's result only).
  long long GetAppExitCode() const { return m_llAppExitCode.load(); }

 protected:
  // The message boxes of ShowPreExtractMessage, owned by the dialog's window;
  // captioned with the package's title, or string `captionId` without one.
  virtual int ShowJobMessageBox(const std::string& text, UINT captionId, UINT type);
  // The package's title, or string `captionId` of the program.
  std::wstring JobCaption(UINT captionId) const;

  // Lengths of the entries already handled.
  uint64_t ProgressBase() const { return m_dwProgressBase.load(); }

 private:
  void InitData();

  // The job and its steps (worker thread).
  void RunJob();
  // Up to the first file: the archive, the settings, the pre-extraction
  // message. Nothing is extracted yet, so a stop here cleans nothing up.
  int PrepareJob();
  // The files, the run gate and the application.
  int ExtractAndLaunch();
  // Every end of a job: the archive closed, clean-up when the job got as far
  // as extracting, and the result posted.
  void EndJob(int result, bool cleanUp);
  void RememberRun();
  int PrepareArchive();

  // ResolveSettings and its steps (prepare_archive.cpp).
  int ResolveSettings();
  // Destination, application and clean-up from the command line and the
  // header, or from the options dialog's choices when it was shown.
  std::string ChooseFromCommandLine(const ARCHIVE_HEADER& header);
  std::string ChooseFromOptions(const ARCHIVE_HEADER& header);
  void TakeMessage(const ARCHIVE_HEADER& header);
  // Environment references and the registry's folder tokens.
  std::string ExpandDestination(std::string dest) const;
  void HideFileNames();

  int ShowPreExtractMessage();
  // 0 when the destination may be written to, else the job result.
  int CheckDestination();
  int ExtractAll();
  // existed: a file that this run did not write is at the target.
  BOOL DecideOverwrite(const std::string& targetPath, int& ordinaryAnswer, int& readOnlyAnswer, bool& existed);
  // Puts the overwrite question to the dialog and waits for its answer
  // (SfxPromptAnswer), or until a stop or an abort ends the wait (0).
  int AskOverwrite(const std::string& targetPath, bool readOnly);
  int LaunchApplication();
  // Until the application has ended, handling this thread's messages; keeps
  // its exit code when the package exits with it.
  void WaitForApplication(tarn::platform::ProcessHandle process, bool keepExitCode);
  // False when clean-up could not proceed: a folder it was to empty or
  // remove is no longer the one this run made (swapped for a link or
  // another folder); nothing was deleted through it.
  bool CleanUp();
  void PostJobResult(int result);
  // A job cut short (out of memory): closes the archive, cleans up as the
  // package asks and posts a failure, unless the job posted its result.
  void EndJobAfterFault();
  // Waits until the run gate is open and closes it for good: from then on a
  // cancel can no longer interrupt the job.
  void PassRunGate();
  // Waits while the cancel question holds the job.
  void WaitAtRunGate() { m_proceed.Wait(tarn::platform::kWaitForever); }

  // The window that receives the job's messages; null without a dialog.
  HWND DialogWindow() const;
  // Whether the destination is the run's temporary folder, and whether that
  // folder is still the one start-up made and holds.
  bool DestinationIsTempFolder() const;
  bool TempFolderIsOurs() const;

  // Remembers a file the job is about to create (clean-up removes it), and
  // whether one is remembered (names compared as the system compares them).
  void RecordExtractedFile(const std::string& targetPath);
  bool IsRecordedFile(const std::string& targetPath) const;
  // ExtractAll's loop; around it a folder for the temporary files is made
  // in the destination and removed again.
  int ExtractEntries();
  void CreateStagingFolder();
  // Removes what the job extracted (files, then the folders it made, deepest
  // first); with the run's own temporary folder as destination, empties it.
  // False as CleanUp.
  bool RemoveExtracted();
  bool RemoveFilesThisJobMade();
  void EmptyTempFolder();
  // How long the clean-up waits for files an ended application still holds:
  // up to 30 tries, 100 ms apart.
  static constexpr uint32_t kCleanUpAttempts = 30;
  static constexpr uint32_t kCleanUpRetryMs = 100;

  SfxJobSettings m_settings;
  CSfxDialogLink* m_pDialog;  // not owned
  CFilePackager m_packager;   // its status is read under its own lock
  // Read by the dialog's thread through ReadProgress.
  std::atomic<uint64_t> m_dwProgressRange;  // the total data size, all 64 bits
  std::atomic<uint64_t> m_dwProgressBase;   // lengths of the entries already handled
  std::atomic<int> m_bHideFileNames;
  std::string m_strDestFolder;  // ends with a backslash once resolved
  unsigned m_nCodePage = 1252;  // of the package's stored names, once resolved
  std::string m_strTargetPath;
  CTarnArchive m_ownArchive;
  CTarnArchive* m_archive = &m_ownArchive;  // the package's archive
  EntryList m_ownEntries;
  EntryList* m_entries = &m_ownEntries;  // the package's, in chain order
  std::string m_strAppName;  // relative to the destination; empty: none
  std::string m_strAppParams;
  int m_bCleanUpAfterRun;
  std::atomic<int> m_bAbort;
  int m_bAskQuestion;
  int m_bShowInformation;
  int m_bShellOpen;
  std::string m_strMessage;
  // The run gate: manual-reset, created open. The packager waits for it
  // before every block and the job before every entry, so the cancel
  // question holds the extraction where it is.
  tarn::platform::Event m_proceed{true, true};
  int m_bOverwriteAll;

  std::atomic<int> m_nJobResult;
  std::atomic<long long> m_llAppExitCode;
  // While the job waits for the application its files stay, whatever ends the job.
  bool m_bWaitingForApplication = false;
  // Makes the gate's test-and-change one step for the dialog and the job.
  tarn::platform::Mutex m_gateLock;
  bool m_bGateClosedForGood = false;
  std::vector<std::string> m_extractedFiles;
  std::unordered_set<std::string> m_extractedSet;  // the same, case-folded
  // Folders below the destination, checked and made once each this job.
  CExtractionFolders m_folders;
  std::string m_strStaging;  // the temporary files' folder; empty: none
  // Kept before job result 3 is posted; read once the dialog has it.
  SfxOutputFailure m_outputFailure;
  // Result 3 for `path`, with the reason the system gave (or `kind`).
  int FailOutput(const std::string& path, bool isFolder, tarn::platform::SystemFailure why);
};
