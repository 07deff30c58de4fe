/*
 * Appends name and value texts to the fixed-size slots of a version record. The NAME=VALUE form is
 * only split here and then takes the same path as a separate pair. Every check runs before the
 * first write, so a refused pair leaves the record as it was.
 */
#include "tools/tarnpack/exe_version_pairs.h"

#include <cstring>

#include "archive/format/result_codes.h"

namespace tarnpack {

int AddExeVersionString(EXE_VERSION_INFO* info, const std::string& name, const std::string& value,
                        std::string* error) {
  auto refuse = [&](const std::string& why) {
    if (error) *error = why;
    return TARN_ERR_BAD_ARGUMENT;
  };
  if (info->dwCount >= EXE_VERSION_MAX_PAIRS) {
    return refuse("too many version strings: at most " + std::to_string(EXE_VERSION_MAX_PAIRS));
  }
  if (name.empty()) return refuse("a version string needs a name");
  if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
    return refuse("version string " + name + " contains a NUL character");
  }
  // The limit is one byte below the field size, because the terminating NUL has to fit as well.
  if (name.size() >= EXE_VERSION_NAME_SIZE) {
    return refuse("version string name too long (" + std::to_string(name.size()) + " bytes, at most " +
                  std::to_string(EXE_VERSION_NAME_SIZE - 1) + "): " + name);
  }
  if (value.size() >= EXE_VERSION_VALUE_SIZE) {
    return refuse("value of version string " + name + " too long (" + std::to_string(value.size()) +
                  " bytes, at most " + std::to_string(EXE_VERSION_VALUE_SIZE - 1) + ")");
  }
  EXE_VERSION_PAIR& pair = info->aPairs[info->dwCount];
  // Clearing the slot supplies the terminators, which the two copies below do not write.
  std::memset(&pair, 0, sizeof pair);
  std::memcpy(pair.szName, name.data(), name.size());
  std::memcpy(pair.szValue, value.data(), value.size());
  ++info->dwCount;
  return TARN_OK;
}

int AddExeVersionArgument(EXE_VERSION_INFO* info, const std::string& argument, std::string* error) {
  size_t equals = argument.find('=');
  if (equals == std::string::npos) {
    if (error) *error = "expected NAME=VALUE, got: " + argument;
    return TARN_ERR_BAD_ARGUMENT;
  }
  // A=B=C gives the name A and the value B=C; =X is refused for its empty name.
  return AddExeVersionString(info, argument.substr(0, equals), argument.substr(equals + 1), error);
}

}  // namespace tarnpack
