// A stand-in for a packaged application. It writes what it was given (its
// arguments, command line, working folder and the package variables) to the
// file named by TARN_PROBE_OUT, optionally after waiting TARN_PROBE_WAIT_MS,
// and ends with the exit code TARN_PROBE_EXIT.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Env(const char* name) {
  char buffer[32768];
  DWORD n = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
  if (n == 0 || n >= sizeof(buffer)) return std::string();
  return std::string(buffer, n);
}

bool IsPackageVariable(const char* entry) {
  return std::strncmp(entry, "TARNKIT_", 8) == 0 || std::strncmp(entry, "RUN_FROM_TARNKIT", 16) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string waitMs = Env("TARN_PROBE_WAIT_MS");
  if (!waitMs.empty()) Sleep(static_cast<DWORD>(std::atoi(waitMs.c_str())));

  std::string out = Env("TARN_PROBE_OUT");
  if (out.empty()) out = "probe_out.txt";
  const std::string partial = out + ".part";

  FILE* f = std::fopen(partial.c_str(), "wb");
  if (f == nullptr) return 90;
  std::fprintf(f, "argc=%d\n", argc - 1);
  for (int i = 1; i < argc; ++i) std::fprintf(f, "arg=%s\n", argv[i]);
  std::fprintf(f, "cmdline=%s\n", GetCommandLineA());
  char cwd[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof(cwd), cwd);
  std::fprintf(f, "cwd=%s\n", cwd);
  char module[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, module, sizeof(module));
  std::fprintf(f, "module=%s\n", module);

  // The variables in the order the environment block lists them (sorted by
  // name); the reader looks them up by name.
  char* block = GetEnvironmentStringsA();
  for (char* e = block; e != nullptr && *e != '\0'; e += std::strlen(e) + 1) {
    if (IsPackageVariable(e)) std::fprintf(f, "env %s\n", e);
  }
  if (block != nullptr) FreeEnvironmentStringsA(block);
  std::fclose(f);
  // Appears whole or not at all for the test that polls for it.
  MoveFileExA(partial.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING);

  const std::string code = Env("TARN_PROBE_EXIT");
  return code.empty() ? 0 : std::atoi(code.c_str());
}
