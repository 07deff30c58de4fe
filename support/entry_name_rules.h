#pragma once
// The rules an entry name must meet to be written on Windows as stored:
// the one place that says which names a package may carry. Extraction
// refuses what would escape the destination or reach a device or a stream;
// create also refuses what Windows would silently change.
#include <cstddef>

enum class EntryNameUse {
  Extract,  // names read from an archive (older archives may hold more)
  Create,   // names about to be stored
};

// Longest entry name the format stores (its 256-byte field, NUL excluded).
constexpr size_t kEntryNameMax = 255;

// Longest name create stores: the format's field. The stub and tarnpack
// extract into paths of any length (the long form past MAX_PATH), so no
// room is kept for the destination folder.
constexpr size_t kCreateEntryNameMax = kEntryNameMax;

// Null when name may be used as given; otherwise a short reason in English
// ("names a device", ...) for a message that also names the entry.
const char* EntryNameProblem(const char* name, EntryNameUse use);

// Whether the stored name in field (a name field of the format, bounded by
// its size even when a damaged record carries no NUL) is name: whole names
// compared, A-Z equal to a-z, every other byte only to itself.
bool EntryNamesMatch(const char* name, const char* field);
