#include "sfx/frontend/ui_text.h"

#include <cstring>

#include "sfx/framework/dialog_base.h"
#include "sfx/framework/win_text.h"
#include "platform/system_failure.h"
#include "resources/resource_ids.h"

std::wstring FillPlaceholder(const std::wstring& format, const std::wstring& arg) {
  return tarn::text::FillPlaceholder(format, arg);
}

std::wstring SystemReasonText(uint32_t reason, uint32_t code) {
  using tarn::platform::SystemFailureKind;
  switch (static_cast<SystemFailureKind>(reason)) {
    case SystemFailureKind::kNone:
      return std::wstring();
    case SystemFailureKind::kAccessDenied:
      return sfxfw::LoadResString(IDS_REASON_ACCESS_DENIED);
    case SystemFailureKind::kDiskFull:
      return sfxfw::LoadResString(IDS_REASON_DISK_FULL);
    case SystemFailureKind::kPathTooLong:
      return sfxfw::LoadResString(IDS_REASON_PATH_TOO_LONG);
    case SystemFailureKind::kNameRefused:
      return sfxfw::LoadResString(IDS_REASON_NAME_REFUSED);
    case SystemFailureKind::kOther:
      break;
  }
  // The system's own words, in the user's language, when it has them.
  WCHAR* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<WCHAR*>(&text), 0, nullptr);
  std::wstring words = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ')) words.pop_back();
  if (!words.empty()) return words;
  // Digits by hand: the stub links no printf engine.
  std::wstring number;
  do {
    number.insert(number.begin(), static_cast<wchar_t>(L'0' + code % 10));
    code /= 10;
  } while (code != 0);
  return FillPlaceholder(sfxfw::LoadResString(IDS_REASON_OTHER), number);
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
