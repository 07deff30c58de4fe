#include "platform/host_text.h"

#include "platform/file_handle.h"

namespace tarn::platform {

size_t FindPathSeparator(const std::string& text, size_t from) {
  for (size_t i = from; i < text.size(); i += HostCharacterLength(text.c_str() + i))
    if (IsPathSeparator(text[i])) return i;
  return std::string::npos;
}

}  // namespace tarn::platform
