// Entry point of the self-extractor: everything else is the application
// object's. Its exit processing gives the process exit code.
//
// The stub starts without the C runtime's start-up code (the link uses
// -nostartfiles): it reads no argv or environment, has no thread-local
// variables, no pseudo-relocations and no exception frames to register,
// and the C runtime DLL sets itself up when it loads. What remains of the
// start-up is here: the constructors of the static objects, WinMain's
// arguments, and the exit with WinMain's result after the functions
// registered with atexit (the static objects' destructors), last first.
#include <windows.h>

#include <string>

#include "platform/host_text.h"
#include "platform/win32/wide_text.h"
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

// The static constructors, as the linker lists them: a count (or -1), the
// constructors in link order, a null. They run last to first.
using StaticConstructor = void (*)();
extern "C" StaticConstructor __CTOR_LIST__[];

namespace {

void RunStaticConstructors() {
  size_t count = reinterpret_cast<size_t>(__CTOR_LIST__[0]);
  if (count == static_cast<size_t>(-1)) {
    count = 0;
    while (__CTOR_LIST__[count + 1] != nullptr) ++count;
  }
  for (size_t i = count; i >= 1; --i) __CTOR_LIST__[i]();
}

// The command line after the program's name, the way the C runtime hands it
// to WinMain: the name ends at the first blank or control character outside
// quotes, and the blanks and control characters after it are skipped. Read
// wide and kept as host text, so that every character of it arrives.
std::string CommandLineAfterProgram() {
  const wchar_t* p = ::GetCommandLineW();
  const auto blank = [](wchar_t c) { return c != L'\0' && c <= L' '; };
  bool quoted = false;
  for (; *p != L'\0' && (quoted || !blank(*p)); ++p) {
    if (*p == L'"') quoted = !quoted;
  }
  while (blank(*p)) ++p;
  return tarn::platform::HostFromWide(p);
}

int ShowCommand() {
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  ::GetStartupInfoA(&startup);
  return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
}

// The compiler registers the destructor of each static object with atexit
// when its constructor has run: before WinMain for namespace-scope objects,
// on any thread for local statics.
using ExitFunction = void (*)();
constexpr LONG kMaxExitFunctions = 64;
ExitFunction g_exitFunctions[kMaxExitFunctions];
LONG g_exitFunctionCount = 0;

void RunExitFunctions() {
  const LONG count = ::InterlockedExchange(&g_exitFunctionCount, kMaxExitFunctions);
  for (LONG i = count < kMaxExitFunctions ? count : kMaxExitFunctions; i > 0; --i) {
    if (g_exitFunctions[i - 1] != nullptr) g_exitFunctions[i - 1]();  // null: still being registered
  }
}

}  // namespace

// A function registered once the table is full (or exit has begun) is
// refused, as the C runtime's atexit refuses what it cannot hold.
extern "C" int atexit(ExitFunction function) {
  const LONG slot = ::InterlockedIncrement(&g_exitFunctionCount) - 1;
  if (slot >= kMaxExitFunctions) return -1;
  g_exitFunctions[slot] = function;
  return 0;
}

extern "C" [[noreturn]] void TarnSfxStart() {
  RunStaticConstructors();
  // Every path and text of the run is UTF-8 from here on and reaches the
  // system through its wide calls; package texts are converted to it once,
  // from their recorded code page.
  tarn::platform::UseUtf8HostText();
  std::string commandLine = CommandLineAfterProgram();
  const int result = WinMain(::GetModuleHandleW(nullptr), nullptr, commandLine.data(), ShowCommand());
  RunExitFunctions();
  ::ExitProcess(static_cast<UINT>(result));
}
