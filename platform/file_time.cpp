/*
 * Shifts times between the 1601 and 1970 epochs and rescales them, clamping what does not fit on
 * the way to ticks.
 */
#include "platform/file_time.h"

namespace tarn::platform {

uint64_t UnixTimeToFileTime(const UnixTime& t) {
  if (t.seconds < -kFileTimeEpochSeconds || t.nanoseconds < 0 || t.nanoseconds > 999999999) return 0;
  const uint64_t seconds = static_cast<uint64_t>(t.seconds + kFileTimeEpochSeconds);
  const uint64_t ticks = static_cast<uint64_t>(t.nanoseconds) / 100;
  // Dividing the limit, rather than multiplying the seconds, keeps this test itself from
  // overflowing.
  if (seconds > (UINT64_MAX - ticks) / kFileTimeTicksPerSecond) return UINT64_MAX;
  return seconds * kFileTimeTicksPerSecond + ticks;
}

UnixTime FileTimeToUnixTime(uint64_t ticks) {
  UnixTime t;
  // At most 1.8e12 seconds: the difference fits easily.
  t.seconds = static_cast<int64_t>(ticks / kFileTimeTicksPerSecond) - kFileTimeEpochSeconds;
  // The largest remainder, 9,999,999 ticks, gives 999,999,900 nanoseconds, which fits 32 bits.
  t.nanoseconds = static_cast<int32_t>((ticks % kFileTimeTicksPerSecond) * 100);
  return t;
}

}  // namespace tarn::platform
