#pragma once
// Internal to the platform layer: checks shared by both hosts' conversions.
#include <string>

namespace tarn::platform {

// False when a single-byte code page took some character of utf8 as more
// than one byte: the C library's tables write letters 1255 and 1258 lack as
// a base letter and a combining mark, which then names another file.
bool KeepsOneByteEach(const std::string& utf8, const std::string& stored, unsigned codePage);

}  // namespace tarn::platform
