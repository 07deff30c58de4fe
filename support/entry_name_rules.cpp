#include "support/entry_name_rules.h"

#include <cstring>

#include "platform/host_text.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Not the C library's folding, which follows the locale.
unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
unsigned char FoldAscii(char c) { return FoldAscii(static_cast<unsigned char>(c)); }

// Device names Windows opens whatever the folder and extension
// ("nul.txt" is the device too); compared without case.
bool IsDeviceName(const char* begin, const char* end) {
  static const char* const kFixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  const char* stem = begin;
  while (stem < end && *stem != '.') ++stem;
  // Windows also ignores trailing blanks before the extension ("nul .txt").
  const char* stemEnd = stem;
  while (stemEnd > begin && stemEnd[-1] == ' ') --stemEnd;
  const size_t len = static_cast<size_t>(stemEnd - begin);
  for (const char* fixed : kFixed) {
    if (std::strlen(fixed) != len) continue;
    bool same = true;
    for (size_t i = 0; i < len && same; ++i) same = FoldAscii(begin[i]) == FoldAscii(fixed[i]);
    if (same) return true;
  }
  // COM1..COM9 and LPT1..LPT9.
  if (len == 4 && begin[3] >= '1' && begin[3] <= '9') {
    const unsigned char a = FoldAscii(begin[0]), b = FoldAscii(begin[1]), c = FoldAscii(begin[2]);
    if ((a == 'c' && b == 'o' && c == 'm') || (a == 'l' && b == 'p' && c == 't')) return true;
  }
  return false;
}

// A component made of dots and blanks with two dots or more reaches the
// parent folder: Windows strips trailing dots and blanks, so "..." and
// ".. " are "..".
bool IsParentSpelling(const char* begin, const char* end) {
  size_t dots = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p == '.') ++dots;
    else if (*p != ' ') return false;
  }
  return dots >= 2;
}

const char* ComponentProblem(const char* begin, const char* end, EntryNameUse use) {
  if (begin == end) return "has an empty folder name (two separators in a row)";
  if (IsParentSpelling(begin, end)) return "reaches outside the destination folder";
  if (IsDeviceName(begin, end)) return "names a Windows device";
  for (const char* p = begin; p < end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == ':') return "names a stream or a drive (contains ':')";
    if (c < 0x20) return "contains a control character";
  }
  if (use == EntryNameUse::Extract) return nullptr;
  for (const char* p = begin; p < end; ++p) {
    if (std::strchr("<>\"|?*", *p)) return "contains a character Windows does not allow in names (<>\"|?*)";
  }
  if (end[-1] == '.' || end[-1] == ' ') return "ends with a dot or a blank, which Windows drops";
  return nullptr;
}

}  // namespace

const char* EntryNameProblem(const char* name, EntryNameUse use) {
  if (!name || !*name) return "is empty";
  if (IsSeparator(name[0])) return "is an absolute path";
  if (std::strlen(name) > kEntryNameMax) return "is longer than 255 characters";
  const char* p = name;
  for (;;) {
    const char* end = p;
    // By character: in a double-byte code page (the stub reads names in the
    // system's) a character may end in 0x5C, which is no separator.
    while (*end && !IsSeparator(*end)) end += tarn::platform::HostCharacterLength(end);
    // A trailing separator names the folder itself: nothing follows it.
    if (!(*end == '\0' && end == p && p != name)) {
      if (const char* problem = ComponentProblem(p, end, use)) return problem;
    }
    if (!*end) break;
    p = end + 1;
  }
  return nullptr;
}

bool EntryNamesMatch(const char* name, const char* field) {
  const size_t length = std::strlen(name);
  if (length != strnlen(field, kEntryNameMax + 1)) return false;
  for (size_t i = 0; i < length; ++i) {
    if (FoldAscii(static_cast<unsigned char>(name[i])) != FoldAscii(static_cast<unsigned char>(field[i]))) return false;
  }
  return true;
}
