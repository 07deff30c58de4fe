// Started by a package in the end-to-end scripts: writes what it was started
// with, read through the wide calls and written as UTF-8, to the file the
// environment variable TARN_WIDE_REPORT names (inherited from the script):
// its command line, its own path, its working folder and the package
// variables. Whatever the system's code page, every character arrives.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

std::wstring ModulePath() {
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(n < buffer.size() ? n : 0);
  return buffer;
}

std::wstring WorkingFolder() {
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  buffer.resize(n < buffer.size() ? n : 0);
  return buffer;
}

}  // namespace

int main() {
  wchar_t reportPath[1024];
  const DWORD n = GetEnvironmentVariableW(L"TARN_WIDE_REPORT", reportPath, 1024);
  if (n == 0 || n >= 1024) return 2;
  std::string text = "command line: " + Utf8(GetCommandLineW()) + "\n";
  text += "program: " + Utf8(ModulePath().c_str()) + "\n";
  text += "working: " + Utf8(WorkingFolder().c_str()) + "\n";
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* e = block; e != nullptr && *e != L'\0'; e += wcslen(e) + 1) {
    if (wcsncmp(e, L"TARNKIT_", 8) == 0) text += Utf8(e) + "\n";
  }
  FreeEnvironmentStringsW(block);
  FILE* out = _wfopen(reportPath, L"wb");
  if (out == nullptr) return 3;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  return 0;
}
