#pragma once
// The licence step of start-up: a package that carries "korvane_eula.rtf"
// goes on only when the user agrees to it.
#include <cstdint>
#include <string>

#include "archive/compression/block_methods.h"

class CTarnArchive;

constexpr const char* kEulaEntryName = "korvane_eula.rtf";
// Each block is read, with the limits extraction applies, into a cleared
// buffer larger than the largest block, so that the text is always
// terminated.
constexpr uint32_t kEulaBlockCapacity = tarn_codec::READER_BLOCK_LIMITS.Largest();
constexpr uint32_t kEulaBufferSize = kEulaBlockCapacity + 500;

// Outcome of reading the licence text.
enum class EulaRead { kNoEntry, kOpenFailed, kReadFailed, kRead };

// Reads the licence entry's text block by block; each block contributes its
// bytes up to its first zero byte.
EulaRead ReadEulaText(CTarnArchive& archive, std::string& text);

// 1 to go on (no licence entry, or the user agreed), 0 to stop (declined, or
// the entry cannot be read, after an error box).
int CheckEulaAgreement(CTarnArchive& archive);
