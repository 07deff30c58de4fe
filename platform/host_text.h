#pragma once
// The 8-bit text (paths, arguments, messages) a program hands the platform
// layer. POSIX hosts take it as UTF-8 bytes. On Windows it is the ANSI code
// page (the stub: its packages store names in the code page the system reads
// them in) unless the program asks for UTF-8 (tarnpack, which must reach
// every file name whatever the code page); the wide system calls are used
// underneath either way.
#include <string>
#include <vector>

namespace tarn::platform {

// From now on this process's 8-bit text is UTF-8 (no effect on POSIX). Call
// it first, before any path is handed to the platform layer.
void UseUtf8HostText();
bool HostTextIsUtf8();

// The program's arguments (argv[0] included) as 8-bit host text: on Windows
// read again from the wide command line, since main's argv is in the ANSI
// code page and loses what that cannot show.
std::vector<std::string> HostArguments(int argc, char** argv);

}  // namespace tarn::platform
