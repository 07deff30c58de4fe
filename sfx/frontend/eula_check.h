#pragma once
// The licence step of start-up: a package that carries "korvane_eula.rtf"
// goes on only when the user agrees to it.
#include <cstdint>
#include <string>

#include "archive/compression/block_methods.h"
#include "archive/format/package_entries.h"

class CTarnArchive;
class EntryList;

constexpr const char* kEulaEntryName = LICENCE_ENTRY_NAME;
// Each block is read, with the limits extraction applies, into a cleared
// buffer larger than the largest block, so that the text is always
// terminated.
constexpr uint32_t kEulaBlockCapacity = tarn_codec::READER_BLOCK_LIMITS.Largest();
constexpr uint32_t kEulaBufferSize = kEulaBlockCapacity + 500;

// Outcome of reading the licence text.
enum class EulaRead { kNoEntry, kOpenFailed, kReadFailed, kRead };

// Reads the text of the licence entry among the archive's entries (a list
// cut short by a failed walk holds the entries before the failure) block by
// block; each block contributes its bytes up to its first zero byte.
EulaRead ReadEulaText(CTarnArchive& archive, const EntryList& entries, std::string& text);

// 1 to go on (no licence entry, or the user agreed), 0 to stop (declined, or
// the entry cannot be read, after an error box).
int CheckEulaAgreement(CTarnArchive& archive, const EntryList& entries);
