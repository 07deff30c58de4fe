/*
 * Builds wide texts from string-table entries and moves wide text between a dialog's child control
 * and a string.
 */
#include "sfx/frontend/ui_text.h"

#include <cstring>

#include "sfx/framework/dialog_base.h"
#include "sfx/framework/win_text.h"

std::wstring FillPlaceholder(const std::wstring& format, const std::wstring& arg) {
  return tarn::text::FillPlaceholder(format, arg);
}

std::wstring FormatResText(UINT nId, const std::string& arg) {
  return FillPlaceholder(sfxfw::LoadResString(nId), sfxfw::AnsiToWide(arg));
}

void DdxTextW(sfxfw::CDataExchange& dx, int nId, std::wstring& value) {
  HWND hControl = dx.m_pDlg ? dx.m_pDlg->GetDlgItem(nId) : nullptr;
  if (!hControl) return;
  if (dx.m_bSaveAndValidate) {
    const int length = ::GetWindowTextLengthW(hControl);
    // One extra character holds the NUL that GetWindowTextW writes: for "abc" the buffer has 4,
    // and the resize to 3 drops it again.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(hControl, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    value = text;
  } else {
    ::SetWindowTextW(hControl, value.c_str());
  }
}
