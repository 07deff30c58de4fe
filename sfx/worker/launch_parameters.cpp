#include "sfx/worker/launch_parameters.h"

namespace {

const char kAllArgumentsToken[] = "%*";

// Replaces every occurrence; returns how many there were.
int ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  int count = 0;
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
    ++count;
  }
  return count;
}

}  // namespace

std::string ComposeLaunchParameters(const std::string& appParams, const std::string& passThrough) {
  std::string params = appParams;
  if (!passThrough.empty() && ReplaceAll(params, kAllArgumentsToken, passThrough) == 0) {
    params = appParams + " " + passThrough;
  }
  ReplaceAll(params, kAllArgumentsToken, "");
  return params;
}
