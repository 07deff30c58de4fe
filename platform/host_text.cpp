#include "platform/host_text.h"

namespace tarn::platform {
namespace {
// Both on every host: these scan Windows paths, also in the native tests.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

size_t FindPathSeparator(const std::string& text, size_t from) {
  for (size_t i = from; i < text.size(); i += HostCharacterLength(text.c_str() + i))
    if (IsSeparator(text[i])) return i;
  return std::string::npos;
}

size_t FindLastPathSeparator(const std::string& text) {
  size_t last = std::string::npos;
  for (size_t at = FindPathSeparator(text, 0); at != std::string::npos; at = FindPathSeparator(text, at + 1))
    last = at;
  return last;
}

bool EndsWithPathSeparator(const std::string& text) {
  return !text.empty() && FindLastPathSeparator(text) == text.size() - 1;
}

}  // namespace tarn::platform
