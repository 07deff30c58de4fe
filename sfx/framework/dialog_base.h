#pragma once
// Dialogs from resource templates, modal or modeless, with a virtual window
// procedure. The dialog window is subclassed at WM_INITDIALOG, so WindowProc
// sees every later message and returns a real result; Default() passes a
// message on to the system's dialog procedure.
#include <windows.h>

#include <string>

#include "sfx/framework/data_exchange.h"
#include "sfx/framework/window_base.h"

namespace sfxfw {

class CDialogBase : public CWindowBase {
 public:
  // `nTemplateId`: dialog template in the program's resources.
  explicit CDialogBase(UINT nTemplateId, CWindowBase* pParent = nullptr);
  ~CDialogBase() override;

  // Runs the dialog modally; the value given to EndDialog, or -1 when the
  // dialog could not be created.
  virtual INT_PTR DoModal();
  // Creates the dialog window modeless (hidden unless the template says
  // WS_VISIBLE); FALSE when that failed.
  virtual BOOL Create(CWindowBase* pParent = nullptr);

  // Loads the template in this language (FindResourceEx) instead of letting
  // the resource loader pick one; 0 restores the loader's choice.
  void SetTemplateLanguage(LANGID wLanguage) { m_wTemplateLanguage = wLanguage; }
  // Takes the template from this module instead of the program.
  void SetTemplateModule(HMODULE hModule) { m_hTemplateModule = hModule; }

  // Ends a modal dialog with `nResult`; for a modeless one records the
  // result and destroys the window.
  void EndDialog(int nResult);
  BOOL DestroyWindow();
  // Runs data exchange; FALSE when the dialog has no window.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  // Makes button nId the dialog's one default button (the one Enter
  // presses) and gives it the focus when it is enabled. Call from
  // OnInitDialog (which then returns FALSE), or once a modeless dialog is
  // shown.
  void SetDefaultButton(int nId);

  BOOL IsModal() const { return m_bModal; }
  UINT GetTemplateId() const { return m_nTemplateId; }
  INT_PTR GetResult() const { return m_nResult; }

 protected:
  // Every message after WM_INITDIALOG. The default routes WM_COMMAND to
  // OnCommand / OnOK / OnCancel and passes the rest to Default().
  virtual LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam);
  // The system's processing of the message being handled.
  LRESULT Default();
  // Called at WM_INITDIALOG; the default runs UpdateData(FALSE) and returns
  // TRUE (let the system set the focus).
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange& dx);
  // IDOK: the default reads the controls and ends with IDOK.
  virtual void OnOK();
  // IDCANCEL (button, Escape, close box): the default ends with IDCANCEL.
  virtual void OnCancel();
  // Other commands: TRUE when handled.
  virtual BOOL OnCommand(WORD nId, WORD nNotifyCode, HWND hControl);
  // After the window is gone (WM_NCDESTROY); a modeless dialog that owns
  // itself deletes itself here.
  virtual void PostNcDestroy() {}

  CWindowBase* m_pParent;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
  // The template (packed in the resources), inflated into `bytes`.
  bool LoadTemplate(std::string& bytes) const;
  HWND ParentHwnd() const;

  UINT m_nTemplateId;
  LANGID m_wTemplateLanguage = 0;
  HMODULE m_hTemplateModule = nullptr;
  BOOL m_bModal = FALSE;
  INT_PTR m_nResult = 0;
  WNDPROC m_pfnSystemProc = nullptr;
  // The message being handled, for Default().
  UINT m_nCurMsg = 0;
  WPARAM m_wCurParam = 0;
  LPARAM m_lCurParam = 0;
};

// Centres a top-level window on its owner while the owner is visible,
// otherwise on the work area of its monitor, and keeps it on the screen.
void CentreWindow(HWND hWnd);

}  // namespace sfxfw
