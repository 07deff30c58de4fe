/*
 * Asks the question it is given and ends with one code for each button, so the caller gets the
 * answer as DoModal's return value. The text comes in through the constructor and reaches its
 * control by DoDataExchange; OnCommand turns the click into the code.
 */
#include "sfx/frontend/prompt_dialog.h"

#include "sfx/frontend/tarn_sfx_app.h"

CPromptDialog::CPromptDialog(sfxfw::CWindowBase* pParent, const std::string& strText)
    : sfxfw::CDialogBase(IDD_OVERWRITE_PROMPT, pParent), m_strText(strText) {}

CPromptDialog::~CPromptDialog() = default;

void CPromptDialog::DoDataExchange(sfxfw::CDataExchange& dx) {
  sfxfw::CDialogBase::DoDataExchange(dx);
  sfxfw::DdxText(dx, IDC_PROMPT_TEXT, m_strText);
}

BOOL CPromptDialog::OnInitDialog() {
  sfxfw::CDialogBase::OnInitDialog();
  GetTarnSfxApp().ApplyPackageTitle(m_hWnd);
  SetDefaultButton(IDC_PROMPT_YES);
  // FALSE keeps the dialog manager from giving the focus to a control of its own choice after Yes
  // was made the default.
  return FALSE;
}

void CPromptDialog::OnOK() {
  // There is no OK button; Enter presses the default button (Yes) itself.
}

void CPromptDialog::OnCancel() { EndDialog(SFX_PROMPT_CANCEL); }

BOOL CPromptDialog::OnCommand(WORD nId, WORD nNotifyCode, HWND hControl) {
  switch (nId) {
    case IDC_PROMPT_YES:
      EndDialog(SFX_PROMPT_YES);
      return TRUE;
    case IDC_PROMPT_YES_ALL:
      EndDialog(SFX_PROMPT_YES_TO_ALL);
      return TRUE;
    case IDC_PROMPT_NO:
      EndDialog(SFX_PROMPT_NO);
      return TRUE;
    case IDC_PROMPT_NO_ALL:
      EndDialog(SFX_PROMPT_NO_TO_ALL);
      return TRUE;
    case IDC_PROMPT_CANCEL:
      OnCancel();
      return TRUE;
    default:
      return sfxfw::CDialogBase::OnCommand(nId, nNotifyCode, hControl);
  }
}
