#include "tests/frontend/dialog_template.h"

#include "resources/resource_ids.h"
#include "sfx/framework/win_text.h"

namespace tarntest {
namespace {

class Reader {
 public:
  Reader(const BYTE* data, std::size_t size) : m_data(data), m_size(size) {}
  bool ok() const { return m_ok; }
  // On a short buffer this returns zero and leaves the position alone. memcpy lets a T start at an
  // unaligned offset.
  template <class T>
  T Read() {
    T value{};
    if (m_pos + sizeof(T) > m_size) {
      m_ok = false;
      return value;
    }
    memcpy(&value, m_data + m_pos, sizeof(T));
    m_pos += sizeof(T);
    return value;
  }
  std::wstring String() {
    std::wstring s;
    for (;;) {
      WORD c = Read<WORD>();
      // Testing m_ok ends the loop when the data stops before a terminator.
      if (!m_ok || c == 0) return s;
      s.push_back(static_cast<wchar_t>(c));
    }
  }
  // A name or an ordinal: 0x0000 none, 0xFFFF then a number, else a string.
  std::wstring SzOrOrd() {
    if (m_pos + 2 > m_size) {
      m_ok = false;
      return L"";
    }
    WORD first;
    memcpy(&first, m_data + m_pos, 2);
    if (first == 0) {
      m_pos += 2;
      return L"";
    }
    if (first == 0xFFFF) {
      m_pos += 2;
      return L"#" + std::to_wstring(Read<WORD>());
    }
    return String();
  }
  void AlignDword() { m_pos = (m_pos + 3) & ~static_cast<std::size_t>(3); }
  void Skip(std::size_t n) { m_pos += n; }

 private:
  const BYTE* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
  bool m_ok = true;
};

}  // namespace

bool LoadResourceBytes(LPCWSTR type, LPCWSTR name, LANGID wLang, std::string& out) {
  HMODULE hModule = ::GetModuleHandleW(nullptr);
  HRSRC hRes = ::FindResourceExW(hModule, type, name, wLang);
  if (!hRes) return false;
  HGLOBAL hData = ::LoadResource(hModule, hRes);
  const void* p = hData ? ::LockResource(hData) : nullptr;
  if (!p) return false;
  out.assign(static_cast<const char*>(p), ::SizeofResource(hModule, hRes));
  return true;
}

bool LoadDialogTemplate(UINT nId, LANGID wLang, DialogTemplate& out) {
  std::string bytes;
  if (!sfxfw::LoadDialogTemplate(nId, nullptr, wLang, bytes)) return false;
  Reader r(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
  if (r.Read<WORD>() != 1 || r.Read<WORD>() != 0xFFFF) return false;
  r.Read<DWORD>();  // help id
  out.dwExStyle = r.Read<DWORD>();
  out.dwStyle = r.Read<DWORD>();
  const WORD count = r.Read<WORD>();
  r.Read<short>();
  r.Read<short>();
  out.cx = r.Read<short>();
  out.cy = r.Read<short>();
  r.SzOrOrd();  // menu
  r.SzOrOrd();  // class
  out.strCaption = r.String();
  if (out.dwStyle & (DS_SETFONT | DS_SHELLFONT)) {
    out.wPointSize = r.Read<WORD>();
    r.Read<WORD>();   // weight
    r.Read<BYTE>();   // italic
    r.Read<BYTE>();   // charset
    out.strFont = r.String();
  }
  out.items.clear();
  for (WORD i = 0; i < count && r.ok(); ++i) {
    r.AlignDword();
    DialogItem item;
    r.Read<DWORD>();  // help id
    item.dwExStyle = r.Read<DWORD>();
    item.dwStyle = r.Read<DWORD>();
    item.x = r.Read<short>();
    item.y = r.Read<short>();
    item.cx = r.Read<short>();
    item.cy = r.Read<short>();
    item.dwId = r.Read<DWORD>();
    item.strClass = r.SzOrOrd();
    item.strTitle = r.SzOrOrd();
    r.Skip(r.Read<WORD>());
    out.items.push_back(item);
  }
  return r.ok();
}

LANGID TemplateLanguageFor(UINT nId, LANGID wLang) {
  const bool own =
      ::FindResourceExW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(RT_PACKED_DIALOG), MAKEINTRESOURCEW(nId), wLang);
  return own ? wLang : MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
}

bool LoadStringExact(UINT nId, LANGID wLang, std::wstring& out) {
  // Read as the stub reads them, from the language's own texts resource.
  std::string bytes;
  if (!LoadResourceBytes(MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(IDR_TEXTS), wLang, bytes)) return false;
  out = sfxfw::LoadResString(nId, nullptr, wLang);
  return !out.empty();
}

std::wstring Utf8ToWide(const char* text) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  // With length -1 the count n includes the terminator, hence n - 1; a failed conversion gives 0
  // and an empty result.
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) ::MultiByteToWideChar(CP_UTF8, 0, text, -1, w.data(), n);
  return w;
}

}  // namespace tarntest
