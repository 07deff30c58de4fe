#pragma once
// The package's own run settings, kept as one resource of the package image
// (RT_RCDATA kPackageSettingsResourceId) that the stub reads at start-up:
// whether it waits for the application, which exit code it gives, what a
// silent run does with the question, and the title that replaces the
// stub's product captions. An image without the resource runs with the
// defaults (the stub as it was built).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn::image {

constexpr unsigned kPackageSettingsResourceId = 3200;  // RT_RCDATA
constexpr uint32_t kPackageSettingsSignature = 0x53504B54;  // "TKPS"
constexpr uint32_t kPackageSettingsVersion = 1;
// Longest title in UTF-16 units; window captions take far less anyway.
constexpr uint32_t kPackageTitleMaxUnits = 255;

// dwFlags bits; others are ignored by this reader.
constexpr uint32_t kPackageWaitForApp = 0x1;          // wait for the application even without clean-up
constexpr uint32_t kPackageExitCodeOfJob = 0x2;       // exit with the job's result, never the application's
constexpr uint32_t kPackageSilentDeclines = 0x4;      // a silent run answers the question No

#pragma pack(push, 1)
struct PACKAGE_SETTINGS_RECORD {
  uint32_t dwSignature;  // kPackageSettingsSignature
  uint32_t dwVersion;    // kPackageSettingsVersion
  uint32_t dwFlags;      // kPackage*
  uint32_t cchTitle;     // UTF-16 units of the title that follows (no NUL); 0: no title
};
#pragma pack(pop)
static_assert(sizeof(PACKAGE_SETTINGS_RECORD) == 16);

struct PackageSettings {
  uint32_t flags = 0;
  std::u16string title;

  bool IsDefault() const { return flags == 0 && title.empty(); }
};

// The resource bytes: the record, then the title as UTF-16LE.
std::vector<uint8_t> BuildPackageSettings(const PackageSettings& settings);
// Reads resource bytes; false (settings left at the defaults) when they are
// short, carry another signature or version, or a title longer than the
// bytes or than kPackageTitleMaxUnits.
bool ParsePackageSettings(const uint8_t* data, size_t size, PackageSettings* settings);

}  // namespace tarn::image
