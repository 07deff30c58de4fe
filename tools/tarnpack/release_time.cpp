/*
 * Turns a release time given as text into a file time. ParseReleaseTime tries plain seconds first
 * and then a date; both give Unix seconds, which ToFileTime shifts to 1601 and scales.
 * ResolveReleaseTime picks the source: a non-empty option decides alone, and the environment is
 * read only without one. A result of 0 means no limit and cannot be mistaken for a parsed time,
 * since even second 0 becomes 116444736000000000.
 */
#include "tools/tarnpack/release_time.h"

#include "platform/env.h"

namespace tarnpack {
namespace {

constexpr uint64_t kFileTimeUnitsPerSecond = 10000000;
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ull;
// Past this a file time no longer fits 64 bits (the year 30828).
constexpr uint64_t kLatestUnixSeconds = 0xFFFFFFFFFFFFFFFFull / kFileTimeUnitsPerSecond - kSecondsFrom1601To1970;

// Reads exactly count digits and moves at past them. On failure at may already have moved, and
// value is left unset.
bool ParseDigits(const std::string& text, size_t& at, size_t count, uint64_t* value) {
  uint64_t v = 0;
  for (size_t i = 0; i < count; ++i, ++at) {
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
    v = v * 10 + static_cast<uint64_t>(text[at] - '0');
  }
  *value = v;
  return true;
}

bool Expect(const std::string& text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so a leap day falls at the end of its year and January and
  // February belong to the year before.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  // With March as month 0, (153 * m + 2) / 5 gives the days before month m: 0, 31, 61 and so on.
  // The unsigned sum with -3 wraps round to the right value.
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // A 400-year era has 146097 days. For 1970-01-01 the era is 4, the day of era 135080, and 584388
  // + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// month must be 1 to 12, as it indexes the table; ParseDate checks that first.
unsigned DaysInMonth(uint64_t year, uint64_t month) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool ParseSeconds(const std::string& text, uint64_t* seconds) {
  size_t at = text.size() > 1 && text[0] == '@' ? 1 : 0;
  // Twelve digits cannot overflow 64 bits. A date without hyphens, such as 20240101, is read here
  // as seconds.
  if (text.size() - at > 12 || at == text.size()) return false;
  return ParseDigits(text, at, text.size() - at, seconds) && *seconds <= kLatestUnixSeconds;
}

bool ParseDate(const std::string& text, uint64_t* seconds) {
  size_t at = 0;
  uint64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ParseDigits(text, at, 4, &year) || !Expect(text, at, '-') || !ParseDigits(text, at, 2, &month) ||
      !Expect(text, at, '-') || !ParseDigits(text, at, 2, &day))
    return false;
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  if (at < text.size()) {
    // A trailing Z is accepted only after a time, so "2024-01-01Z" fails here.
    if (text[at] != 'T' && text[at] != ' ') return false;
    ++at;
    if (!ParseDigits(text, at, 2, &hour) || !Expect(text, at, ':') || !ParseDigits(text, at, 2, &minute))
      return false;
    if (at < text.size() && text[at] == ':' && !ParseDigits(text, ++at, 2, &second)) return false;
    if (at < text.size() && text[at] == 'Z') ++at;
    if (at != text.size() || hour > 23 || minute > 59 || second > 59) return false;
  }
  const int64_t days = DaysFromCivil(static_cast<int64_t>(year), static_cast<unsigned>(month),
                                     static_cast<unsigned>(day));
  *seconds = static_cast<uint64_t>(days) * 86400 + hour * 3600 + minute * 60 + second;
  return *seconds <= kLatestUnixSeconds;
}

// The caller must keep unixSeconds within kLatestUnixSeconds, or the product overflows.
uint64_t ToFileTime(uint64_t unixSeconds) { return (unixSeconds + kSecondsFrom1601To1970) * kFileTimeUnitsPerSecond; }

}  // namespace

bool ParseReleaseTime(const std::string& text, uint64_t* fileTime) {
  uint64_t seconds = 0;
  if (!ParseSeconds(text, &seconds) && !ParseDate(text, &seconds)) return false;
  *fileTime = ToFileTime(seconds);
  return true;
}

bool ResolveReleaseTime(const std::string& mtimeOption, uint64_t* fileTime, std::string* error) {
  *fileTime = 0;
  if (!mtimeOption.empty()) {
    if (ParseReleaseTime(mtimeOption, fileTime)) return true;
    *error = "--mtime '" + mtimeOption + "' is neither seconds since 1970 nor a date YYYY-MM-DD[THH:MM[:SS]]";
    return false;
  }
  std::string epoch;
  // Set but empty counts as not set, as pipelines often export it so.
  if (!tarn::platform::GetEnvironmentValue("SOURCE_DATE_EPOCH", epoch) || epoch.empty()) return true;
  uint64_t seconds = 0;
  // ParseSeconds would accept a leading @, which is allowed for --mtime but not here.
  if (epoch[0] != '@' && ParseSeconds(epoch, &seconds)) {
    *fileTime = ToFileTime(seconds);
    return true;
  }
  *error = "SOURCE_DATE_EPOCH '" + epoch + "' is not a number of seconds since 1970";
  return false;
}

}  // namespace tarnpack
