#pragma once
// Internal to the platform layer: checks shared by both hosts' conversions.
#include <string>

namespace tarn::platform {

// False when a single-byte code page took some character of utf8 as more
// than one byte: the C library's tables write letters 1255 and 1258 lack as
// a base letter and a combining mark, which then names another file.
bool KeepsOneByteEach(const std::string& utf8, const std::string& stored, unsigned codePage);

bool IsWellFormedUtf8(const std::string& text);
// UTF-8 as it is, each byte outside a well-formed sequence as U+FFFD; false
// when there was such a byte.
bool RepairUtf8(const std::string& text, std::string* out);

}  // namespace tarn::platform
