// The application of the demo package. It reports what it was started
// with: its own folder and the files beside it, its working folder, its
// parameters and the package variables the self-extractor set. The report
// goes to stdout and to a file that outlives the clean-up: the file named by
// a "--report=FILE" parameter, else demo_app-report.txt in the package's
// folder (TARNKIT_DIRECTORY).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kReportOption = "--report=";

std::string Env(const char* name) {
  char buffer[32768];
  DWORD n = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
  if (n == 0 || n >= sizeof(buffer)) return std::string();
  return std::string(buffer, n);
}

std::string Folder(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// The files and folders directly inside `folder`, in the system's order.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
    std::string name = found.cFileName;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) name += "\\";
    names.push_back(name);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return names;
}

bool IsPackageVariable(const char* entry) {
  return std::strncmp(entry, "TARNKIT_", 8) == 0 || std::strncmp(entry, "RUN_FROM_TARNKIT", 16) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string reportPath;
  std::string text;
  char line[1024];

  char module[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  char cwd[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(MAX_PATH, cwd);
  std::snprintf(line, sizeof(line), "program:   %s\nfolder:    %s\nworking:   %s\n", module,
                Folder(module).c_str(), cwd);
  text += line;

  text += "files beside it:\n";
  for (const std::string& name : Listing(Folder(module))) text += "  " + name + "\n";

  std::snprintf(line, sizeof(line), "parameters: %d\n", argc - 1);
  text += line;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kReportOption, std::strlen(kReportOption)) == 0)
      reportPath = argv[i] + std::strlen(kReportOption);
    text += "  [" + std::to_string(i) + "] " + argv[i] + "\n";
  }

  text += "package variables:\n";
  char* block = GetEnvironmentStringsA();
  for (char* e = block; e != nullptr && *e != '\0'; e += std::strlen(e) + 1) {
    if (IsPackageVariable(e)) text += std::string("  ") + e + "\n";
  }
  if (block != nullptr) FreeEnvironmentStringsA(block);

  std::fputs(text.c_str(), stdout);
  if (reportPath.empty()) {
    const std::string packageFolder = Env("TARNKIT_DIRECTORY");
    if (packageFolder.empty()) return 0;  // not started by a package: stdout only
    reportPath = packageFolder + "\\demo_app-report.txt";
  }
  FILE* f = std::fopen(reportPath.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "demo_app: cannot write %s\n", reportPath.c_str());
    return 1;
  }
  const bool written = std::fputs(text.c_str(), f) >= 0;
  return (std::fclose(f) == 0 && written) ? 0 : 1;
}
