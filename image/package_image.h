#pragma once
// What a package image carries beyond the stub it was built from: the
// package's run settings, the manifest's requested execution level and the
// package's own icon: the options as given and checked, and read back from
// an image by `tarnpack info` and the tests. The package image build
// (image/package_image_build.h) writes them.
#include <cstddef>
#include <string>
#include <vector>

#include "image/icon_file.h"
#include "image/package_settings.h"
#include "image/pe/pe_resources.h"

namespace tarn::image {

constexpr unsigned kResourceTypeManifest = 24;  // RT_MANIFEST
constexpr unsigned kManifestResourceId = 1;     // the process manifest

enum class ExecutionLevel { kInvoker, kHighest, kAdmin };

// "invoker", "highest", "admin" (the option's words); false for anything else.
bool ParseExecutionLevel(const std::string& word, ExecutionLevel* level);
// The manifest's words: asInvoker, highestAvailable, requireAdministrator.
const char* ManifestLevelName(ExecutionLevel level);

struct PackageImageOptions {
  PackageSettings settings;
  std::string iconPath;  // empty: the stub's own icon
  ExecutionLevel level = ExecutionLevel::kInvoker;

  // Nothing to change: the image stays the stub's, byte for byte.
  bool IsDefault() const { return settings.IsDefault() && iconPath.empty() && level == ExecutionLevel::kInvoker; }
};

// The package options as given on a command line.
struct PackageOptionWords {
  std::string title;      // --title TEXT (ANSI/UTF-8 as the host's arguments are)
  std::string icon;       // --icon FILE.ico
  std::string elevation;  // --elevation invoker|highest|admin
  std::string exitCode;   // --exit-code app|job
  std::string askSilent;  // --ask-silent yes|no
  bool wait = false;      // --wait

  bool Any() const {
    return wait || !title.empty() || !icon.empty() || !elevation.empty() || !exitCode.empty() || !askSilent.empty();
  }
};
// Checks and converts the words (the icon file is read to check it); false
// with a message naming the option and the cause.
bool MakePackageImageOptions(const PackageOptionWords& words, PackageImageOptions* options, std::string* error);

// Reads the icon file now, so that a bad --icon is refused before anything
// is written; false with the reason.
bool CheckIconFile(const std::string& path, std::string* error);
// Reads and parses the icon file at path; false with the reason.
bool ReadIconFile(const std::string& path, IconFile* icon, std::string* error);

// Every leaf of the resources of the PE32 image at path; false when the
// file cannot be read or is no such image.
bool ReadImageResourceItems(const char* path, std::vector<pe::ResourceItem>* items);
bool IsResourceType(const pe::ResourceItem& item, unsigned type);

// What an image carries, as read back from its resources.
struct PackageImageInfo {
  bool readable = false;          // a PE32 image whose resources could be read
  std::string executionLevel;     // the manifest's level word; empty without one
  bool hasSettings = false;
  PackageSettings settings;
  size_t iconGroups = 0;          // RT_GROUP_ICON entries (all languages)
  size_t iconImages = 0;          // RT_ICON entries
};
PackageImageInfo ReadPackageImageInfo(const char* path);

// The level word of a manifest's requestedExecutionLevel; empty when absent.
std::string ManifestExecutionLevel(const std::string& manifest);
// The manifest with its requestedExecutionLevel's level set to `level`;
// false when the manifest has no such element.
bool SetManifestExecutionLevel(std::string* manifest, const char* level);

}  // namespace tarn::image
