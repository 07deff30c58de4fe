#include "sfx/frontend/eula_dlg.h"

#include "sfx/frontend/tarn_sfx_app.h"

CEulaDlg::CEulaDlg(sfxfw::CWindowBase* pParent) : sfxfw::CDialogBase(IDD_EULA, pParent) {
  // The text control's library, from the system folder only (never a
  // planted copy beside the package), and only for a run that shows it.
  sfxfw::LoadRichEditLibrary();
  InitData();
}

CEulaDlg::~CEulaDlg() = default;

void CEulaDlg::InitData() { m_strLicence.clear(); }

void CEulaDlg::DoDataExchange(sfxfw::CDataExchange& dx) {
  sfxfw::CDialogBase::DoDataExchange(dx);
  sfxfw::DdxControl(dx, IDOK, m_btnContinue);
  sfxfw::DdxControl(dx, IDCANCEL, m_btnCancel);
  sfxfw::DdxControl(dx, IDC_EULA_AGREE, m_chkAgree);
  sfxfw::DdxControl(dx, IDC_EULA_TEXT, m_richText);
}

BOOL CEulaDlg::OnInitDialog() {
  sfxfw::CDialogBase::OnInitDialog();
  // The package's brand: its title as the caption, its icon (the program's
  // own, which the package builder replaces) in the caption bar.
  GetTarnSfxApp().ApplyPackageTitle(m_hWnd);
  HICON hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TARNSFX));
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hIcon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hIcon));
  m_btnContinue.EnableWindow(FALSE);
  // Continue is the default (Enter continues once the box is ticked); while
  // it is disabled the focus goes to the box.
  SetDefaultButton(IDOK);
  m_richText.SetRawText(m_strLicence);
  // A rich-edit control with the focus shows its whole text selected; the
  // agreement box is what the user has to act on first anyway.
  if (m_chkAgree.GetSafeHwnd()) ::SetFocus(m_chkAgree.GetSafeHwnd());
  return FALSE;
}

void CEulaDlg::OnOK() {
  // Enter reaches here even while Continue is disabled; agreeing takes the
  // ticked box.
  if (m_chkAgree.GetCheck() != BST_CHECKED) return;
  EndDialog(IDOK);
}

BOOL CEulaDlg::OnCommand(WORD nId, WORD nNotifyCode, HWND hControl) {
  if (nId == IDC_EULA_AGREE) {
    if (nNotifyCode == BN_CLICKED) m_btnContinue.EnableWindow(m_chkAgree.GetCheck() == BST_CHECKED);
    return TRUE;
  }
  return sfxfw::CDialogBase::OnCommand(nId, nNotifyCode, hControl);
}
