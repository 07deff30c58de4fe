#pragma once
// Filling an EXE_VERSION_INFO from user input (e.g. NAME=VALUE arguments).
// Whatever does not fit the record is refused with a reason, never cut short.
#include <string>

#include "archive/format/exe_version_info.h"

namespace tarnpack {

// Appends (name, value). TARN_OK, or TARN_ERR_BAD_ARGUMENT with *error set:
// the record already holds 32 pairs, the name is empty or longer than 63
// bytes, or the value longer than 259 bytes.
int AddExeVersionString(EXE_VERSION_INFO* info, const std::string& name, const std::string& value,
                        std::string* error);

// Splits "NAME=VALUE" at the first '=' and appends it as above.
int AddExeVersionArgument(EXE_VERSION_INFO* info, const std::string& argument, std::string* error);

}  // namespace tarnpack
