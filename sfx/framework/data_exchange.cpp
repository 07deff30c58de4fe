/*
 * Moves values between a dialog's controls and its members, in the direction set by the exchange's
 * m_bSaveAndValidate flag. UpdateData builds the exchange object and hands it to the dialog's
 * DoDataExchange, the place from which these functions are meant to be called.
 */
#include "sfx/framework/data_exchange.h"

#include "sfx/framework/dialog_base.h"

namespace sfxfw {

void DdxControl(CDataExchange& dx, int nId, CControl& control) {
  // Binds only once, so later exchanges in either direction leave an attached control alone.
  if (!control.m_hWnd) control.Attach(dx.m_pDlg->GetDlgItem(nId));
}

void DdxText(CDataExchange& dx, int nId, std::string& value) {
  CWindowBase child;
  child.Attach(dx.m_pDlg->GetDlgItem(nId));
  if (dx.m_bSaveAndValidate)
    value = child.GetWindowText();
  else
    child.SetWindowText(value);
}

void DdxCheck(CDataExchange& dx, int nId, int& value) {
  HWND h = dx.m_pDlg->GetDlgItem(nId);
  if (dx.m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageW(h, BM_GETCHECK, 0, 0));
  else
    ::SendMessageW(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DdxRadio(CDataExchange& dx, int nFirstId, int& value) {
  HWND hDlg = dx.m_pDlg->m_hWnd;
  HWND h = ::GetDlgItem(hDlg, nFirstId);
  if (dx.m_bSaveAndValidate) value = -1;
  // The group runs from its first button up to the next control that starts
  // a group of its own; only radio buttons count.
  int index = 0;
  while (h) {
    if (::SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
      if (dx.m_bSaveAndValidate) {
        if (::SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
      } else {
        ::SendMessageW(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      // Other controls take no index: in radio, label, radio, the second radio button is 1.
      ++index;
    }
    h = ::GetWindow(h, GW_HWNDNEXT);
    // Tested after stepping on, because the first button normally carries WS_GROUP itself.
    if (!h || (::GetWindowLongW(h, GWL_STYLE) & WS_GROUP)) break;
  }
}

}  // namespace sfxfw
