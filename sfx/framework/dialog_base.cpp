#include "sfx/framework/dialog_base.h"

#include "sfx/framework/win_text.h"

namespace sfxfw {

namespace {
// The dialog object of a window, kept in a window property so that the
// template's own user data stays free.
constexpr wchar_t kObjectProp[] = L"TarnSfxDialog";

CDialogBase* FromHwnd(HWND hWnd) { return static_cast<CDialogBase*>(::GetPropW(hWnd, kObjectProp)); }
}  // namespace

CDialogBase::CDialogBase(UINT nTemplateId, CWindowBase* pParent)
    : m_pParent(pParent), m_nTemplateId(nTemplateId) {}

CDialogBase::~CDialogBase() {
  // A modeless window still open must not call into a dead object.
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    ::RemovePropW(m_hWnd, kObjectProp);
    if (m_pfnSystemProc) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSystemProc));
    if (!m_bModal) ::DestroyWindow(m_hWnd);
  }
}

HWND CDialogBase::ParentHwnd() const { return m_pParent ? m_pParent->m_hWnd : nullptr; }

bool CDialogBase::LoadTemplate(std::string& bytes) const {
  return LoadDialogTemplate(m_nTemplateId, m_hTemplateModule, m_wTemplateLanguage, bytes);
}

INT_PTR CDialogBase::DoModal() {
  HMODULE hModule = m_hTemplateModule ? m_hTemplateModule : ::GetModuleHandleW(nullptr);
  m_bModal = TRUE;
  m_nResult = -1;
  // The system copies the template while it creates the dialog.
  std::string bytes;
  if (!LoadTemplate(bytes)) return -1;
  const INT_PTR r = ::DialogBoxIndirectParamW(hModule, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()),
                                              ParentHwnd(), DialogProc, reinterpret_cast<LPARAM>(this));
  m_hWnd = nullptr;
  m_pfnSystemProc = nullptr;
  return r;
}

BOOL CDialogBase::Create(CWindowBase* pParent) {
  if (pParent) m_pParent = pParent;
  HMODULE hModule = m_hTemplateModule ? m_hTemplateModule : ::GetModuleHandleW(nullptr);
  m_bModal = FALSE;
  std::string bytes;
  if (!LoadTemplate(bytes)) return FALSE;
  const HWND h = ::CreateDialogIndirectParamW(hModule, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()),
                                              ParentHwnd(), DialogProc, reinterpret_cast<LPARAM>(this));
  return h != nullptr;
}

INT_PTR CALLBACK CDialogBase::DialogProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  if (nMsg != WM_INITDIALOG) return FALSE;
  // From here on every message passes the object's WindowProc first; the
  // system's dialog procedure (which calls back here) does the rest.
  auto* pThis = reinterpret_cast<CDialogBase*>(lParam);
  pThis->m_hWnd = hWnd;
  ::SetPropW(hWnd, kObjectProp, pThis);
  pThis->m_pfnSystemProc =
      reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  pThis->m_nCurMsg = nMsg;
  pThis->m_wCurParam = wParam;
  pThis->m_lCurParam = lParam;
  // Every dialog opens centred, whatever its template says; a dialog
  // placed by OnInitDialog itself keeps that place.
  CentreWindow(hWnd);
  SetDialogTexts(hWnd, pThis->m_nTemplateId, pThis->m_hTemplateModule, pThis->m_wTemplateLanguage);
  return pThis->OnInitDialog();
}

LRESULT CALLBACK CDialogBase::SubclassProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  CDialogBase* pThis = FromHwnd(hWnd);
  if (!pThis) return ::DefWindowProcW(hWnd, nMsg, wParam, lParam);
  // Nested messages (sent while one is handled) must not lose the outer one.
  UINT nSavedMsg = pThis->m_nCurMsg;
  WPARAM wSaved = pThis->m_wCurParam;
  LPARAM lSaved = pThis->m_lCurParam;
  pThis->m_nCurMsg = nMsg;
  pThis->m_wCurParam = wParam;
  pThis->m_lCurParam = lParam;
  LRESULT r;
  if (nMsg == WM_NCDESTROY) {
    r = pThis->Default();
    ::RemovePropW(hWnd, kObjectProp);
    ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pThis->m_pfnSystemProc));
    pThis->m_pfnSystemProc = nullptr;
    pThis->m_hWnd = nullptr;
    pThis->PostNcDestroy();  // may delete the object
    return r;
  }
  r = pThis->WindowProc(nMsg, wParam, lParam);
  // A handler may have destroyed the window, and with it a self-owning
  // modeless dialog object: then nothing of the object may be touched.
  if (FromHwnd(hWnd) != pThis) return r;
  pThis->m_nCurMsg = nSavedMsg;
  pThis->m_wCurParam = wSaved;
  pThis->m_lCurParam = lSaved;
  return r;
}

LRESULT CDialogBase::Default() {
  return ::CallWindowProcW(m_pfnSystemProc, m_hWnd, m_nCurMsg, m_wCurParam, m_lCurParam);
}

LRESULT CDialogBase::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) {
  if (nMsg == WM_COMMAND) {
    WORD nId = LOWORD(wParam);
    WORD nCode = HIWORD(wParam);
    HWND hControl = reinterpret_cast<HWND>(lParam);
    if (OnCommand(nId, nCode, hControl)) return 0;
    if (nCode == BN_CLICKED || hControl == nullptr) {
      if (nId == IDOK) {
        OnOK();
        return 0;
      }
      if (nId == IDCANCEL) {
        OnCancel();
        return 0;
      }
    }
  }
  return Default();
}

BOOL CDialogBase::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialogBase::SetDefaultButton(int nId) {
  HWND hButton = GetDlgItem(nId);
  if (hButton == nullptr) return;
  // Only one button may look like the default: the template may mark others.
  for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (h == hButton || (::SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) == 0) continue;
    ::SendMessageW(h, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  }
  ::SendMessageW(m_hWnd, DM_SETDEFID, static_cast<WPARAM>(nId), 0);
  // WM_NEXTDLGCTL moves the focus the dialog manager's way, which also gives
  // the button the default look.
  if (::IsWindowEnabled(hButton)) ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hButton), TRUE);
}

void CentreWindow(HWND hWnd) {
  RECT window;
  if (hWnd == nullptr || !::GetWindowRect(hWnd, &window)) return;
  HWND hOwner = ::GetWindow(hWnd, GW_OWNER);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(hOwner != nullptr ? hOwner : hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT work = monitor.rcWork;
  // On the owner while the user can see it, otherwise on the screen.
  RECT around = work;
  if (hOwner != nullptr && ::IsWindowVisible(hOwner) && !::IsIconic(hOwner)) ::GetWindowRect(hOwner, &around);
  const LONG width = window.right - window.left;
  const LONG height = window.bottom - window.top;
  LONG x = around.left + (around.right - around.left - width) / 2;
  LONG y = around.top + (around.bottom - around.top - height) / 2;
  // Never partly off the screen.
  if (x + width > work.right) x = work.right - width;
  if (y + height > work.bottom) y = work.bottom - height;
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  ::SetWindowPos(hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDialogBase::DoDataExchange(CDataExchange&) {}

BOOL CDialogBase::UpdateData(BOOL bSaveAndValidate) {
  if (!m_hWnd) return FALSE;
  CDataExchange dx;
  dx.m_pDlg = this;
  dx.m_bSaveAndValidate = bSaveAndValidate;
  DoDataExchange(dx);
  return TRUE;
}

void CDialogBase::OnOK() {
  UpdateData(TRUE);
  EndDialog(IDOK);
}

void CDialogBase::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialogBase::OnCommand(WORD, WORD, HWND) { return FALSE; }

void CDialogBase::EndDialog(int nResult) {
  m_nResult = nResult;
  if (!m_hWnd) return;
  if (m_bModal)
    ::EndDialog(m_hWnd, nResult);
  else
    DestroyWindow();
}

BOOL CDialogBase::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

}  // namespace sfxfw
