/*
 * Carries window text through the wide API, converting from and to the ANSI code page at the edge.
 */
#include "sfx/framework/window_base.h"

#include "sfx/framework/win_text.h"

namespace sfxfw {

void CWindowBase::SetWindowText(const std::string& text) { SetWindowTextW(AnsiToWide(text)); }

void CWindowBase::SetWindowTextW(const std::wstring& text) { ::SetWindowTextW(m_hWnd, text.c_str()); }

std::string CWindowBase::GetWindowText() const {
  int n = ::GetWindowTextLengthW(m_hWnd);
  if (n <= 0) return std::string();
  // One extra character for the terminator, which the resize below drops again.
  std::wstring buf(n + 1, L'\0');
  n = ::GetWindowTextW(m_hWnd, buf.data(), n + 1);
  buf.resize(n > 0 ? n : 0);
  return WideToAnsi(buf);
}

}  // namespace sfxfw
