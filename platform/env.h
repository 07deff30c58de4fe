#pragma once
// The process's environment variables: read, set, and %NAME% expansion.
#include <cstddef>
#include <string>

namespace tarn::platform {

// Reads a variable. False when it is not set (value cleared).
bool GetEnvironmentValue(const char* name, std::string& value);

// Sets a variable for this process and the processes it starts next; an
// empty value sets the empty text (the variable stays defined where the
// system allows it). False when the system refuses.
bool SetEnvironmentValue(const char* name, const char* value);

// Expands %NAME% references the way the system does: a reference to a
// variable that is not set stays as written. False when the result (without
// its NUL) would be longer than maxChars or the expansion fails; out is then
// untouched.
bool ExpandEnvironmentText(const std::string& text, std::string& out, std::size_t maxChars);

}  // namespace tarn::platform
