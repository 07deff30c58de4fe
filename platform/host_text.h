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

// Bytes of the character that starts at text: 2 for the lead byte of a
// double-byte ANSI code page (932, 936: their second byte may be 0x5C, the
// backslash), else 1. Path scans step with it so that such a byte is never
// taken for a separator.
size_t HostCharacterLength(const char* text);

// The first path separator ('\\' or '/', on every host: these scan Windows
// paths) at or after from (a character boundary), or std::string::npos.
size_t FindPathSeparator(const std::string& text, size_t from);
// The last path separator of text, or std::string::npos.
size_t FindLastPathSeparator(const std::string& text);
// Whether text ends in a path separator (and not in a character's 0x5C).
bool EndsWithPathSeparator(const std::string& text);

}  // namespace tarn::platform
