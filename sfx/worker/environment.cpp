#include "sfx/worker/environment.h"

#include <algorithm>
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
// The number with at least `width` characters, padded in front with `pad`.
// No printf: the stub carries no formatting engine.
std::string Padded(long long value, size_t width, char pad) {
  std::string digits = std::to_string(value);
  return digits.size() >= width ? digits : std::string(width - digits.size(), pad) + digits;
}
}  // namespace

std::string FormatTimeStamp(int year, int month, int day, int weekday, int hour, int minute,
                            int second) {
  static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* dayName = (weekday >= 0 && weekday < 7) ? kDays[weekday] : "???";
  const char* monthName = (month >= 1 && month <= 12) ? kMonths[month - 1] : "???";
  return std::string(dayName) + ' ' + monthName + ' ' + Padded(day, 2, ' ') + ' ' + Padded(hour, 2, '0') + ':' +
         Padded(minute, 2, '0') + ':' + Padded(second, 2, '0') + ' ' + Padded(year, 4, '0');
}

std::string CurrentTimeStamp() {
  std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);  // only the dialog's thread calls this
  if (local == nullptr) return std::string();
  return FormatTimeStamp(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_wday,
                         local->tm_hour, local->tm_min, local->tm_sec);
}

std::string FolderOfPath(const std::string& path) {
  std::size_t last = tarn::platform::FindLastPathSeparator(path);  // by character
  return last == std::string::npos ? std::string() : path.substr(0, last);
}

namespace {

const char* NullIfEmpty(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

}  // namespace

void SetEnvironmentAndLaunch(CSfxExecute* request) {
  if (request == nullptr) return;
  const std::string modulePath = tarn::platform::OwnModulePath();
  const std::string packageFolder = FolderOfPath(modulePath);
  const std::string currentDir = tarn::platform::CurrentDirectoryPath();
  const std::string timeStamp = CurrentTimeStamp();

  std::string depthText;
  tarn::platform::GetEnvironmentValue("TARNKIT_DEPTH", depthText);
  const int depth = ParseDepthValue(depthText) + 1;
  const std::string suffix = DepthSuffix(depth);

  char version[kFileVersionTextSize];
  FormatFileVersion(nullptr, version);

  const std::string values[kPackageVariableCount] = {
      std::to_string(depth),
      "Yes",
      request->m_strAppPath,
      request->m_strWorkingDir,
      request->m_strParameters,
      modulePath,
      packageFolder,
      currentDir,
      request->m_strPassThrough,
      tarn::platform::ProcessCommandLine(),
      timeStamp,
      version,
  };
  for (std::size_t i = 0; i < kPackageVariableCount; ++i) {
    std::string name = kPackageVariableNames[i];
    if (i != 0) name += suffix;
    tarn::platform::SetEnvironmentValue(name.c_str(), values[i].c_str());
  }

  tarn::platform::ProcessHandle process = nullptr;
  request->m_bStarted = tarn::platform::LaunchProcess(NullIfEmpty(request->m_strAppPath),
                                                     NullIfEmpty(request->m_strWorkingDir),
                                                     NullIfEmpty(request->m_strParameters), &process, false,
                                                     nullptr, false, request->m_bShellOpen != 0);
  if (!request->m_bStarted) process = nullptr;
  request->m_hProcess = process;
}

unsigned long long GetFileVersion(const char* path) { return tarn::platform::ReadFileVersion(path); }

std::string FormatFileVersionNumber(unsigned long long version) {
  if (version == 0) return std::string();
  return std::to_string((version >> 48) & 0xFFFF) + '.' + std::to_string((version >> 32) & 0xFFFF) + '.' +
         std::to_string((version >> 16) & 0xFFFF) + '.' + std::to_string(version & 0xFFFF);
}

char* FormatFileVersion(const char* path, char* buffer) {
  if (buffer == nullptr) return buffer;
  const std::string text = FormatFileVersionNumber(GetFileVersion(path));
  const size_t n = std::min(text.size(), kFileVersionTextSize - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return buffer;
}
