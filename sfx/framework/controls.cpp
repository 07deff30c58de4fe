/*
 * Turns control operations into window messages for the bound handle, so a wrapper must be
 * attached to its window first. Check state and progress position live in the control itself, not
 * in the object.
 */
#include "sfx/framework/controls.h"

#include "platform/win32/system_library.h"

#include <commctrl.h>

namespace sfxfw {

int CPushButton::GetCheck() const {
  return static_cast<int>(::SendMessageW(m_hWnd, BM_GETCHECK, 0, 0));
}

void CPushButton::SetCheck(int nCheck) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck)); }

void CProgressBar::SetRange32(int nLower, int nUpper) {
  SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), static_cast<LPARAM>(nUpper));
}

// The control answers with the position it had before this call.
int CProgressBar::SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos))); }

int CProgressBar::GetPos() const { return static_cast<int>(::SendMessageW(m_hWnd, PBM_GETPOS, 0, 0)); }

void CRichEditBox::SetRawText(const std::string& bytes) {
  // The bytes go in unconverted: an RTF text carries its own code pages.
  ::SetWindowTextA(m_hWnd, bytes.c_str());
}

HMODULE LoadRichEditLibrary() { return tarn::platform::LoadSystemLibrary("riched32.dll"); }

}  // namespace sfxfw
