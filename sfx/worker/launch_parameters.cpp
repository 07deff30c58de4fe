/*
 * Merges the passed-on arguments into the application's own parameters.
 */
#include "sfx/worker/launch_parameters.h"

#include "support/text_fields.h"

using tarn::text::ReplaceAll;

namespace {

const char kAllArgumentsToken[] = "%*";

}  // namespace

std::string ComposeLaunchParameters(const std::string& appParams, const std::string& passThrough) {
  std::string params = appParams;
  if (!passThrough.empty() && ReplaceAll(params, kAllArgumentsToken, passThrough) == 0) {
    params = appParams + " " + passThrough;
  }
  // With nothing passed on, "a %*" becomes "a "; a %* inside passThrough is dropped too.
  ReplaceAll(params, kAllArgumentsToken, "");
  return params;
}
