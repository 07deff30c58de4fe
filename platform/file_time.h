#pragma once
// File times between the two counts the hosts use: 100-nanosecond ticks
// since 1601-01-01 UTC (what archives record) and seconds plus nanoseconds
// since 1970-01-01 UTC, negative before 1970. The whole range of the tick
// count converts; tick 0 stands for "no time recorded".
#include <cstdint>

namespace tarn::platform {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeEpochSeconds = 11644473600;
constexpr uint64_t kFileTimeTicksPerSecond = 10000000;

struct UnixTime {
  int64_t seconds = 0;      // since 1970, negative before
  int32_t nanoseconds = 0;  // 0..999,999,999, counted forward from seconds
};

// A time before 1601 has no tick count: 0 (no time). A time beyond the
// count's end gives the largest count.
uint64_t UnixTimeToFileTime(const UnixTime& t);
UnixTime FileTimeToUnixTime(uint64_t ticks);

}  // namespace tarn::platform
