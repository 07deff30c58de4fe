#include "platform/env.h"

#include <cstdlib>

namespace tarn::platform {

bool GetEnvironmentValue(const char* name, std::string& value) {
  value.clear();
  if (name == nullptr) return false;
  const char* v = std::getenv(name);
  if (v == nullptr) return false;
  value = v;
  return true;
}

bool SetEnvironmentValue(const char* name, const char* value) {
  if (name == nullptr || *name == '\0') return false;
  return setenv(name, value != nullptr ? value : "", 1) == 0;
}

bool ExpandEnvironmentText(const std::string& text, std::string& out, std::size_t maxChars) {
  // Same rules as the Windows expansion: %NAME% of a set variable is
  // replaced, anything else (unset name, lone %) stays as written.
  std::string result;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t open = text.find('%', i);
    if (open == std::string::npos) {
      result.append(text, i, std::string::npos);
      break;
    }
    result.append(text, i, open - i);
    std::size_t close = text.find('%', open + 1);
    if (close == std::string::npos) {
      result.append(text, open, std::string::npos);
      break;
    }
    std::string name = text.substr(open + 1, close - open - 1);
    const char* v = name.empty() ? nullptr : std::getenv(name.c_str());
    if (v != nullptr) {
      result += v;
      i = close + 1;
    } else {
      // The closing % may open the next reference.
      result.append(text, open, close - open);
      i = close;
    }
  }
  if (result.size() > maxChars) return false;
  out = result;
  return true;
}

}  // namespace tarn::platform
