/*
 * Host text is taken as UTF-8 already, so nothing is converted and argv is only copied into
 * strings.
 */
#include "platform/host_text.h"

namespace tarn::platform {

void UseUtf8HostText() {}
bool HostTextIsUtf8() { return true; }

std::vector<std::string> HostArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

size_t HostCharacterLength(const char*) { return 1; }

}  // namespace tarn::platform
