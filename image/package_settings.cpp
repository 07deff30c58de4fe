/*
 * Converts the package's run settings to and from resource bytes: four little-endian 32-bit
 * fields, then the title's UTF-16 units, low byte first. The builder writes the fields in the
 * order of PACKAGE_SETTINGS_RECORD, and the parser reads them at the matching offsets 0, 4, 8 and
 * 12, so a change to one needs the same change in the other.
 */
#include "image/package_settings.h"

#include <cstring>

namespace tarn::image {

namespace {
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

std::vector<uint8_t> BuildPackageSettings(const PackageSettings& settings) {
  std::vector<uint8_t> out;
  PutU32(out, kPackageSettingsSignature);
  PutU32(out, kPackageSettingsVersion);
  PutU32(out, settings.flags);
  PutU32(out, static_cast<uint32_t>(settings.title.size()));
  for (char16_t c : settings.title) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

bool ParsePackageSettings(const uint8_t* data, size_t size, PackageSettings* settings) {
  *settings = PackageSettings();
  if (data == nullptr || size < sizeof(PACKAGE_SETTINGS_RECORD)) return false;
  if (GetU32(data) != kPackageSettingsSignature || GetU32(data + 4) != kPackageSettingsVersion) return false;
  const uint32_t units = GetU32(data + 12);
  // Dividing the remaining bytes avoids an overflow of units * 2. A 20-byte resource has room for
  // (20 - 16) / 2 = 2 units; bytes after the title are accepted.
  if (units > kPackageTitleMaxUnits || units > (size - sizeof(PACKAGE_SETTINGS_RECORD)) / 2) return false;
  const uint8_t* text = data + sizeof(PACKAGE_SETTINGS_RECORD);
  std::u16string title;
  for (uint32_t i = 0; i < units; ++i) title.push_back(static_cast<char16_t>(text[2 * i] | text[2 * i + 1] << 8));
  // Stored after the last check, so a refused record never leaves half its values in *settings.
  settings->flags = GetU32(data + 8);
  settings->title = title;
  return true;
}

}  // namespace tarn::image
