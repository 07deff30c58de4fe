#pragma once
// The package environment: the variables that tell a started application
// where it came from, and the launch that runs on the dialog's thread.
#include <cstddef>
#include <string>

#include "sfx/protocol/sfx_execute.h"

// Base names in the order they are set. TARNKIT_DEPTH never carries the
// nesting suffix; all others do from depth 2 on.
constexpr std::size_t kPackageVariableCount = 12;
extern const char* const kPackageVariableNames[kPackageVariableCount];

// Characters of TARNKIT_DEPTH that are read; a longer value counts as 0.
constexpr std::size_t kDepthValueMaxChars = 9;

// The depth found in the environment's TARNKIT_DEPTH value: a decimal number
// with optional leading blanks and sign, read up to the first other
// character. Not a number, or longer than kDepthValueMaxChars: 0.
int ParseDepthValue(const std::string& value);

// The suffix of the variable names at depth d: empty for d <= 1, else d.
std::string DepthSuffix(int depth);

// A 24-character local time stamp such as "Wed Jun 30 21:49:08 1993".
std::string FormatTimeStamp(int year, int month, int day, int weekday, int hour, int minute,
                            int second);
std::string CurrentTimeStamp();

// The folder part of a path: up to its last backslash, without it.
std::string FolderOfPath(const std::string& path);

// Sets the twelve variables in the process's own environment and starts the
// application (no wait, shown, shell route per the request). Leaves the new
// process in request->m_hProcess, or null when none was started.
void SetEnvironmentAndLaunch(CSfxExecute* request);

// The file version of a file (null: the program's own), most significant
// half first; 0 when there is none.
unsigned long long GetFileVersion(const char* path);

// "%d.%d.%d.%d" of GetFileVersion into buffer (at least 50 bytes), or the
// empty text for version 0. Returns buffer.
constexpr std::size_t kFileVersionTextSize = 50;
char* FormatFileVersion(const char* path, char* buffer);
std::string FormatFileVersionNumber(unsigned long long version);
