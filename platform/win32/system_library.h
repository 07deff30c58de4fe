#pragma once
// Libraries loaded at run time come from the system folder only: a package
// is often started from a downloads folder, where a planted DLL of the same
// name would otherwise run with the user's rights.
#include <windows.h>

namespace tarn::platform {

// Loads name (e.g. "version.dll") from the system folder; null on failure.
// The module stays loaded for the life of the process.
HMODULE LoadSystemLibrary(const char* name);

}  // namespace tarn::platform
