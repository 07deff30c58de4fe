#pragma once
// The progress dialog (template 102), modeless and the application's main
// window: starts the worker's job, shows the file being written and the
// overall progress, asks the cancel question, answers the worker's overwrite
// questions and launch requests on the main thread, reports the job's result
// and ends the message loop. It knows the worker through CSfxWorkerControl
// and the messages only. The object deletes itself when its window is
// destroyed.
#include <windows.h>

#include <string>

#include "resources/resource_ids.h"
#include "sfx/framework/controls.h"
#include "sfx/framework/dialog_base.h"
#include "sfx/frontend/progress_scale.h"
#include "sfx/protocol/sfx_dialog_link.h"
#include "sfx/protocol/worker_control.h"

class CTarnSfxDlg : public sfxfw::CDialogBase, public CSfxDialogLink {
 public:
  explicit CTarnSfxDlg(sfxfw::CWindowBase* pParent = nullptr);
  ~CTarnSfxDlg() override;

  // Wiring, before the window exists: the worker whose job the dialog
  // starts and shows (not owned).
  void SetWorker(CSfxWorkerControl* pWorker) { m_pWorker = pWorker; }

  // CSfxDialogLink: the window that receives the worker's messages.
  HWND GetLinkWindow() const override { return m_hWnd; }

  // The user confirmed a cancel; the dialog waits for the job's end.
  BOOL IsCancelling() const { return m_bCancelling; }

  // The message box text of job result `nResult` (1 to 5; empty for any
  // other). Results 3 and 4 use strings 4 and 3: an output file that cannot
  // be written, and a file in the archive that cannot be read.
  // Result 3 names the file or folder and the system's reason when the
  // worker knows them.
  static std::wstring ResultText(int nResult, const std::string& strAppPath,
                                 const SfxOutputFailure& failure = SfxOutputFailure());
  // The string-table entry that carries the text of job result `nResult`,
  // 0 when that result shows nothing.
  static UINT ResultStringId(int nResult);

 protected:
  void DoDataExchange(sfxfw::CDataExchange& dx) override;
  LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;

  // WM_SFX_PROGRESS: the full update at once, or, for updates less than
  // kProgressIntervalMs apart, the bar at once and the file name by timer.
  void OnProgressMessage();
  // The progress update; without `bShowText` only the bar's position.
  void OnProgress(BOOL bShowText = TRUE);
  void OnFinished(int nResult);
  void OnHide();
  void OnPrompt(LPARAM lParam);
  BOOL OnPaintIconic();
  // The package's title in the caption and in the progress text.
  void ApplyPackageBrand();
  // Ends the dialog, destroys its window (and with it this object) and ends
  // the message loop. Nothing of the object may be used afterwards.
  void Finish();
  BOOL IsSilent() const;

 private:
  int m_bFinished;       // the job's result has arrived
  int m_bCancelling;     // the user confirmed a cancel
  int m_bRangePending;   // the first progress update sets the bar's range
  CSfxWorkerControl* m_pWorker;  // set by start-up before the window exists; not owned
  sfxfw::CStaticText m_staticProcessing;
  sfxfw::CProgressBar m_progress;
  sfxfw::CStaticText m_staticFile;
  std::string m_strFile;
  HICON m_hIcon;

  // While the cancel question is open the result may arrive (the job can
  // still fail meanwhile); the question's end then finishes the dialog.
  int m_bAskingCancel;
  // Tick of the last shown progress, and whether the timer will show it.
  DWORD m_dwLastProgress;
  int m_bProgressDeferred;
  // The bar's units, set with its range (totals of 2 GiB and more).
  CProgressScale m_progressScale;
};
