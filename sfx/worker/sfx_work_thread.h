#pragma once
// The self-extractor's worker: a message thread that runs the one extraction
// job when the progress dialog posts it WM_SFX_START.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/structure/tarn_archive.h"
#include "archive/structure/tarn_find_file.h"
#include "packager/file_packager.h"
#include "platform/sync.h"
#include "sfx/worker/basic_message_thread.h"
#include "sfx/worker/sfx_dialog_link.h"
#include "sfx/worker/sfx_messages.h"
#include "support/extraction_folders.h"

class CSfxWorkThread : public CBasicMessageThread {
 public:
  CSfxWorkThread();
  ~CSfxWorkThread() override;

  // WM_SFX_START runs the job and returns 1; anything else 0.
  BOOL OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Called by the progress dialog on the main thread.
  BOOL PostStart();
  void AbortJob();
  BOOL PauseForCancel();
  BOOL ResumeAfterCancel();

  // The result the job posted, kept for the process exit code; -1 while no
  // job has posted one.
  int GetJobResult() const { return m_nJobResult.load(); }
  // The exit code of the application the job waited for; -1 when it did not
  // wait (or the package exits with the job's result only).
  long long GetAppExitCode() const { return m_llAppExitCode.load(); }

  // The job and its steps (worker thread).
  void RunJob();
  int PrepareArchive();
  int ResolveSettings();
  int ShowPreExtractMessage();
  // 0 when the destination may be written to, else the job result.
  int CheckDestination();
  int ExtractAll();
  // existed: a file that this run did not write is at the target.
  BOOL DecideOverwrite(const std::string& targetPath, int& ordinaryAnswer, int& readOnlyAnswer, bool& existed);
  int LaunchApplication();
  void CleanUp();
  void PostJobResult(int result);
  // A job cut short (out of memory): closes the archive, cleans up as the
  // package asks and posts a failure, unless the job posted its result.
  void EndJobAfterFault();
  void RememberRun();
  // Waits until the run gate is open and closes it for good: from then on a
  // cancel can no longer interrupt the job.
  void PassRunGate();

  // Read by the dialog; see the notes at each.
  CSfxDialogLink* m_pDialog;                     // set by start-up before the thread runs
  CFilePackager m_packager;                      // its status is read under its own lock
  std::atomic<uint64_t> m_dwProgressRange;  // the total data size, all 64 bits
  std::atomic<uint64_t> m_dwProgressBase;   // lengths of the entries already handled
  std::string m_strDestFolder;                   // ends with a backslash once resolved
  std::string m_strTargetPath;
  CTarnArchive m_archive;
  CTarnFindFile m_finder;
  std::string m_strAppName;                      // relative to the destination; empty: none
  std::string m_strAppParams;
  int m_bCleanUpAfterRun;
  std::atomic<int> m_bAbort;
  int m_bAskQuestion;
  int m_bShowInformation;
  int m_bShellOpen;
  std::string m_strMessage;
  HANDLE m_hProceed;                             // the run gate: manual-reset, created open
  int m_bOverwriteAll;
  // Destination tokens and the registry value (under the local machine's
  // "SOFTWARE\Microsoft\Windows\CurrentVersion") that replaces each.
  std::map<std::string, std::string> m_folderTokens;

 protected:
  void InitData();

  // The message boxes of ShowPreExtractMessage, owned by the dialog's window.
  virtual int ShowJobMessageBox(const std::string& text, const char* caption, UINT type);

  // The window that receives the job's messages; null without a dialog.
  HWND DialogWindow() const;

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
  void RemoveExtracted();

  std::atomic<int> m_nJobResult;
  std::atomic<long long> m_llAppExitCode;
  // Makes the gate's test-and-change one step for the dialog and the job.
  tarn::platform::Mutex m_gateLock;
  bool m_bGateClosedForGood = false;
  std::vector<std::string> m_extractedFiles;
  std::unordered_set<std::string> m_extractedSet;  // the same, case-folded
  // Folders below the destination, checked and made once each this job.
  CExtractionFolders m_folders;
  std::string m_strStaging;  // the temporary files' folder; empty: none
};
