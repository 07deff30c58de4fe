// The application of the end-to-end packages that must still be running
// while the script changes something: creates STARTED, then waits until GO
// exists (polling, up to DEADLINE seconds, default 60). Exit status 0 when
// GO appeared, 1 at the deadline, 2 for bad arguments. What follows and is
// no number (the package passes its own options on) is ignored.
//   wait_for_file STARTED GO [DEADLINE]
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int seconds = argc > 3 ? std::atoi(argv[3]) : 0;
  if (seconds <= 0) seconds = 60;
  const DWORD deadlineMs = static_cast<DWORD>(seconds) * 1000;
  HANDLE started = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (started == INVALID_HANDLE_VALUE) return 2;
  CloseHandle(started);
  const DWORD begin = GetTickCount();
  while (GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount() - begin > deadlineMs) return 1;
    Sleep(20);
  }
  return 0;
}
