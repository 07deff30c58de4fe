/*
 * Tells an application which package started it by setting environment variables, then launches
 * it. SetEnvironmentAndLaunch drives this: depth, paths, time stamp and version are gathered, then
 * written to the process's own environment, and only then does the application start, since it
 * inherits them. The depth found in the inherited environment keeps the variables of nested
 * packages apart. The request brings the inputs in and takes the start result and process handle
 * back.
 */
#include "sfx/worker/environment.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/env.h"
#include "platform/host_text.h"
#include "platform/process.h"

const char* const kPackageVariableNames[kPackageVariableCount] = {
    "TARNKIT_DEPTH",         "RUN_FROM_TARNKIT",      "TARNKIT_APPPATH",
    "TARNKIT_APPWORKINGDIR", "TARNKIT_APPPARAMETERS", "TARNKIT_PATH",
    "TARNKIT_DIRECTORY",     "TARNKIT_CURRENTDIR",    "TARNKIT_PARAMETERS",
    "TARNKIT_CMDLINE",       "TARNKIT_DATETIME",      "TARNKIT_VERSION",
};

// The nine-character limit also keeps the caller's + 1 within an int: 999999999 becomes
// 1000000000.
int ParseDepthValue(const std::string& value) {
  // A value that does not fit the nine characters read is not a depth we
  // wrote: count it as 0 rather than as its first nine digits.
  if (value.size() > kDepthValueMaxChars) return 0;
  std::size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
    negative = value[i] == '-';
    ++i;
  }
  long n = 0;  // nine digits at most: no overflow
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    n = n * 10 + (value[i] - '0');
    ++i;
  }
  return static_cast<int>(negative ? -n : n);
}

std::string DepthSuffix(int depth) { return depth <= 1 ? std::string() : std::to_string(depth); }

namespace {
// Appends the number as std::to_string writes it, padded in front with `pad`
// to at least `width` characters. No printf and no temporaries: the stub
// carries no formatting engine, and every string temporary costs it code.
void AppendPadded(std::string& out, long long value, std::size_t width, char pad) {
  // The longest 64-bit value takes 20 characters with its sign, so to_chars has room. It writes no
  // terminator, so the length comes from its end pointer.
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
  const std::size_t n = static_cast<std::size_t>(end - digits);
  // Without this test, n above width would wrap the unsigned subtraction into a huge pad.
  if (n < width) out.append(width - n, pad);
  out.append(digits, n);
}
}  // namespace

std::string FormatTimeStamp(int year, int month, int day, int weekday, int hour, int minute,
                            int second) {
  static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The fallback is as wide as a real name, so the stamp keeps its columns. Weekday counts from 0,
  // month from 1.
  const char* dayName = (weekday >= 0 && weekday < 7) ? kDays[weekday] : "???";
  const char* monthName = (month >= 1 && month <= 12) ? kMonths[month - 1] : "???";
  std::string out = dayName;
  out += ' ';
  out += monthName;
  out += ' ';
  // Day 5 is written as " 5", while hour 5 becomes "05".
  AppendPadded(out, day, 2, ' ');
  out += ' ';
  AppendPadded(out, hour, 2, '0');
  out += ':';
  AppendPadded(out, minute, 2, '0');
  out += ':';
  AppendPadded(out, second, 2, '0');
  out += ' ';
  AppendPadded(out, year, 4, '0');
  return out;
}

std::string CurrentTimeStamp() {
  std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);  // only the dialog's thread calls this
  if (local == nullptr) return std::string();
  // tm counts years from 1900 and months from 0: 93 and 5 become 1993 and June.
  return FormatTimeStamp(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_wday,
                         local->tm_hour, local->tm_min, local->tm_sec);
}

// C:\a\b.exe gives C:\a; a bare file name has no separator and gives the empty text.
std::string FolderOfPath(const std::string& path) {
  std::size_t last = tarn::platform::FindLastPathSeparator(path);  // by character
  return last == std::string::npos ? std::string() : path.substr(0, last);
}

namespace {

const char* NullIfEmpty(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

}  // namespace

namespace {

// The twelve variables for the application of `request`, in the process's
// own environment (which the application inherits).
void SetPackageVariables(const CSfxExecute& request) {
  const std::string modulePath = tarn::platform::OwnModulePath();
  const std::string packageFolder = FolderOfPath(modulePath);
  const std::string currentDir = tarn::platform::CurrentDirectoryPath();
  const std::string timeStamp = CurrentTimeStamp();

  std::string depthText;
  tarn::platform::GetEnvironmentValue("TARNKIT_DEPTH", depthText);
  // Empty text reads as 0, so an outermost package has depth 1 and plain names; an inherited 2
  // gives depth 3 and names such as RUN_FROM_TARNKIT3.
  const int depth = ParseDepthValue(depthText) + 1;
  const std::string suffix = DepthSuffix(depth);

  char version[kFileVersionTextSize];
  FormatFileVersion(nullptr, version);

  // Paired by index with kPackageVariableNames: both lists must keep the same order.
  const std::string values[kPackageVariableCount] = {
      std::to_string(depth),
      "Yes",
      request.m_strAppPath,
      request.m_strWorkingDir,
      request.m_strParameters,
      modulePath,
      packageFolder,
      currentDir,
      request.m_strPassThrough,
      tarn::platform::ProcessCommandLine(),
      timeStamp,
      version,
  };
  for (std::size_t i = 0; i < kPackageVariableCount; ++i) {
    std::string name = kPackageVariableNames[i];
    // The depth itself stays under its plain name, where a nested package looks for it.
    if (i != 0) name += suffix;
    tarn::platform::SetEnvironmentValue(name.c_str(), values[i].c_str());
  }
}

}  // namespace

void SetEnvironmentAndLaunch(CSfxExecute* request) {
  if (request == nullptr) return;
  SetPackageVariables(*request);

  tarn::platform::LaunchOptions launch;
  launch.path = NullIfEmpty(request->m_strAppPath);
  launch.folder = NullIfEmpty(request->m_strWorkingDir);
  launch.params = NullIfEmpty(request->m_strParameters);
  launch.shell = request->m_bShellOpen != 0;
  tarn::platform::ProcessHandle process = nullptr;
  request->m_bStarted = tarn::platform::LaunchProcess(launch, &process);
  // LaunchApplication waits on and closes a non-null handle, so a failed start must not leave one
  // behind.
  if (!request->m_bStarted) process = nullptr;
  request->m_hProcess = process;
}

unsigned long long GetFileVersion(const char* path) { return tarn::platform::ReadFileVersion(path); }

std::string FormatFileVersionNumber(unsigned long long version) {
  if (version == 0) return std::string();
  std::string out;
  // Takes 16 bits at a time from the top: 0x0001000200030004 gives 1.2.3.4.
  for (int shift = 48; shift >= 0; shift -= 16) {
    if (shift != 48) out += '.';
    AppendPadded(out, static_cast<long long>((version >> shift) & 0xFFFF), 0, '0');
  }
  return out;
}

char* FormatFileVersion(const char* path, char* buffer) {
  if (buffer == nullptr) return buffer;
  const std::string text = FormatFileVersionNumber(GetFileVersion(path));
  // Four parts of at most 65535 need 23 characters, so nothing is cut; the clamp reserves the last
  // byte for the terminator.
  const size_t n = std::min(text.size(), kFileVersionTextSize - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return buffer;
}
