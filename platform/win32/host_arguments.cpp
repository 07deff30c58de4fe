// The program's arguments from the wide command line (a file of its own: the
// stub never asks for them and so links none of this).
#include <windows.h>
#include <shellapi.h>

#include "platform/host_text.h"
#include "platform/win32/host_text_internal.h"

namespace tarn::platform {

std::vector<std::string> HostArguments(int argc, char** argv) {
  if (!HostTextIsUtf8()) return std::vector<std::string>(argv, argv + argc);
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(HostFromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace tarn::platform
