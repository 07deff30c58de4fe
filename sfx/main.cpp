// Entry point of the self-extractor: everything else is the application
// object's. Its exit processing gives the process exit code.
#include <windows.h>

#include "sfx/frontend/tarn_sfx_app.h"

namespace {

// A package is usually started from a downloads folder, where anyone may
// have left a DLL named like a system one. Libraries loaded at run time (by
// us or by the system on our behalf) come from the system folder only.
void RestrictLibrarySearch() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE hKernel = ::GetModuleHandleW(L"kernel32.dll");
  auto pfnSetDefault = hKernel != nullptr ? reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
                                                ::GetProcAddress(hKernel, "SetDefaultDllDirectories")))
                                          : nullptr;
  if (pfnSetDefault != nullptr) pfnSetDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Systems without it: at least take the current folder out of the search.
  ::SetDllDirectoryW(L"");
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int nCmdShow) {
  RestrictLibrarySearch();
  return GetTarnSfxApp().RunApplication(hInstance, lpCmdLine, nCmdShow);
}
