#pragma once
// The release time of a reproducible build: the latest time a package
// stores. Given by --mtime or by the SOURCE_DATE_EPOCH convention of build
// pipelines.
#include <cstdint>
#include <string>

namespace tarnpack {

// Seconds since 1970-01-01 UTC ("1700000000" or "@1700000000"), or a UTC
// date "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS][Z]" (a blank may stand for T),
// as a file time (100 ns since 1601). False for anything else.
bool ParseReleaseTime(const std::string& text, uint64_t* fileTime);

// --mtime when given (not empty), else SOURCE_DATE_EPOCH when set (whole
// seconds only, as the convention defines it), else 0: no limit. False with
// the reason in error for a value that does not parse.
bool ResolveReleaseTime(const std::string& mtimeOption, uint64_t* fileTime, std::string* error);

}  // namespace tarnpack
