// version_report FILE [NAME...]: the version resource of FILE as the
// system's version functions read it, one "key=value" line each:
//   fileVersion=a.b.c.d, productVersion=a.b.c.d, fileFlags=0x...,
//   translation=llllcccc, then NAME=VALUE for every NAME asked for
//   (NAME=<absent> when the string table lacks it).
// Exit status: 0 shown, 1 the file has no readable version resource, 2 usage.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

void PrintFour(const char* key, DWORD ms, DWORD ls) {
  std::printf("%s=%u.%u.%u.%u\n", key, HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: version_report FILE [NAME...]\n");
    return 2;
  }
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(argv[1], &handle);
  std::vector<char> info(size ? size : 1);
  if (size == 0 || !GetFileVersionInfoA(argv[1], 0, size, info.data())) {
    std::fprintf(stderr, "version_report: %s: no version resource (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    std::fprintf(stderr, "version_report: %s: no fixed version information\n", argv[1]);
    return 1;
  }
  PrintFour("fileVersion", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  PrintFour("productVersion", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  std::printf("fileFlags=0x%08lx\n", static_cast<unsigned long>(fixed->dwFileFlags));

  // The string table is keyed by the first translation (or US English, Unicode).
  WORD language = 0x0409, codePage = 0x04B0;
  WORD* pairs = nullptr;
  if (VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pairs), &length) && pairs &&
      length >= 4) {
    language = pairs[0];
    codePage = pairs[1];
  }
  std::printf("translation=%04x%04x\n", language, codePage);
  for (int i = 2; i < argc; ++i) {
    char key[256];
    std::snprintf(key, sizeof(key), "\\StringFileInfo\\%04x%04x\\%s", language, codePage, argv[i]);
    char* value = nullptr;
    if (VerQueryValueA(info.data(), key, reinterpret_cast<void**>(&value), &length) && value)
      std::printf("%s=%s\n", argv[i], value);
    else
      std::printf("%s=<absent>\n", argv[i]);
  }
  return 0;
}
