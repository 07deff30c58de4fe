#include "image/package_image.h"

#include <cstdint>
#include <vector>

#include "image/icon_file.h"
#include "image/pe/pe_file.h"
#include "image/pe/pe_image.h"
#include "image/pe/pe_resources.h"
#include "platform/ansi_text.h"
#include "platform/resources.h"

namespace tarn::image {

namespace {

constexpr char kLevelElement[] = "requestedExecutionLevel";
// The manifest is searched as plain text, not parsed as XML, so the attribute is found only in
// exactly this spelling, with a double quote.
constexpr char kLevelAttribute[] = "level=\"";

// Where the level's value starts and how long it is; false without one.
bool FindLevelValue(const std::string& manifest, size_t* start, size_t* length) {
  const size_t element = manifest.find(kLevelElement);
  if (element == std::string::npos) return false;
  const size_t close = manifest.find('>', element);
  const size_t attribute = manifest.find(kLevelAttribute, element);
  // The attribute must come before the element's closing '>'; otherwise a level=" of some later
  // element would be taken for this one.
  if (attribute == std::string::npos || (close != std::string::npos && attribute > close)) return false;
  *start = attribute + sizeof(kLevelAttribute) - 1;
  // For level="asInvoker" the start is at the 'a' and the length is 9; the quotes stay outside the
  // range, so a replacement leaves them in place.
  const size_t end = manifest.find('"', *start);
  if (end == std::string::npos) return false;
  *length = end - *start;
  return true;
}


}  // namespace

bool ReadImageResourceItems(const char* path, std::vector<pe::ResourceItem>* items) {
  std::vector<uint8_t> image;
  pe::PeLayout layout;
  return pe::ReadWholeFile(path, &image) && pe::ParsePe32(image, &layout) == pe::PeStatus::Ok &&
         pe::ReadResourceTree(image.data(), image.size(), layout, items) == pe::PeStatus::Ok;
}

bool IsResourceType(const pe::ResourceItem& item, unsigned type) { return item.type == pe::ResourceKey::Id(uint16_t(type)); }

bool ParseExecutionLevel(const std::string& word, ExecutionLevel* level) {
  if (word == "invoker") *level = ExecutionLevel::kInvoker;
  else if (word == "highest") *level = ExecutionLevel::kHighest;
  else if (word == "admin") *level = ExecutionLevel::kAdmin;
  else return false;
  return true;
}

const char* ManifestLevelName(ExecutionLevel level) {
  switch (level) {
    case ExecutionLevel::kHighest: return "highestAvailable";
    case ExecutionLevel::kAdmin: return "requireAdministrator";
    case ExecutionLevel::kInvoker: break;
  }
  // kInvoker and any value outside the enum end here, so an unexpected value asks for no extra
  // rights.
  return "asInvoker";
}

std::string ManifestExecutionLevel(const std::string& manifest) {
  size_t start = 0, length = 0;
  // Empty means either that no level was found or that its value is itself empty.
  return FindLevelValue(manifest, &start, &length) ? manifest.substr(start, length) : std::string();
}

bool SetManifestExecutionLevel(std::string* manifest, const char* level) {
  size_t start = 0, length = 0;
  if (!FindLevelValue(*manifest, &start, &length)) return false;
  // The lengths may differ: going from asInvoker to requireAdministrator adds 11 characters and
  // moves the rest of the text along.
  manifest->replace(start, length, level);
  return true;
}

// An empty word means the option was not given and keeps its default. Checking stops at the first
// bad word, and *options may then be partly filled, so use it only after true.
bool MakePackageImageOptions(const PackageOptionWords& words, PackageImageOptions* options, std::string* error) {
  *options = PackageImageOptions();
  if (!words.elevation.empty() && !ParseExecutionLevel(words.elevation, &options->level)) {
    *error = "--elevation takes invoker, highest or admin, not '" + words.elevation + "'";
    return false;
  }
  if (words.exitCode == "job") options->settings.flags |= kPackageExitCodeOfJob;
  else if (!words.exitCode.empty() && words.exitCode != "app") {
    *error = "--exit-code takes app or job, not '" + words.exitCode + "'";
    return false;
  }
  // The flag stands for the answer "no", so "yes" and a missing word both leave it clear.
  if (words.askSilent == "no") options->settings.flags |= kPackageSilentDeclines;
  else if (!words.askSilent.empty() && words.askSilent != "yes") {
    *error = "--ask-silent takes yes or no, not '" + words.askSilent + "'";
    return false;
  }
  if (words.wait) options->settings.flags |= kPackageWaitForApp;
  if (!words.title.empty()) {
    options->settings.title = platform::AnsiToUtf16(words.title.c_str());
    // The limit is checked after conversion because it counts UTF-16 units: a character outside
    // the basic plane takes two of the 255.
    if (options->settings.title.size() > kPackageTitleMaxUnits) {
      *error = "--title is longer than " + std::to_string(kPackageTitleMaxUnits) + " characters";
      return false;
    }
    for (char16_t c : options->settings.title) {
      // Refuses tabs, line breaks and the other codes below 0x20.
      if (c < 0x20) {
        *error = "--title holds a control character";
        return false;
      }
    }
  }
  if (!words.icon.empty()) {
    if (!CheckIconFile(words.icon, error)) {
      *error = "--icon " + *error;
      return false;
    }
    // Only the path is kept; ApplyPackageImageOptions reads the file again, so it must still be
    // there and valid by then.
    options->iconPath = words.icon;
  }
  return true;
}

bool ReadIconFile(const std::string& path, IconFile* icon, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!pe::ReadWholeFile(path.c_str(), &bytes)) {
    *error = path + ": cannot read the icon file";
    return false;
  }
  std::string reason;
  if (!ParseIconFile(bytes.data(), bytes.size(), icon, &reason)) {
    *error = path + ": " + reason;
    return false;
  }
  return true;
}

bool CheckIconFile(const std::string& path, std::string* error) {
  IconFile icon;
  return ReadIconFile(path, &icon, error);
}

PackageImageInfo ReadPackageImageInfo(const char* path) {
  PackageImageInfo info;
  std::vector<pe::ResourceItem> items;
  if (!ReadImageResourceItems(path, &items)) return info;
  info.readable = true;
  for (const pe::ResourceItem& item : items) {
    if (item.type.isName || item.name.isName) continue;
    if (IsResourceType(item, kResourceTypeManifest) && item.name.id == kManifestResourceId)
      info.executionLevel = ManifestExecutionLevel(std::string(item.data.begin(), item.data.end()));
    if (IsResourceType(item, platform::kResourceTypeRcData) && item.name.id == kPackageSettingsResourceId)
      info.hasSettings = ParsePackageSettings(item.data.data(), item.data.size(), &info.settings);
    if (IsResourceType(item, kResourceTypeIcon)) ++info.iconImages;
    if (IsResourceType(item, kResourceTypeGroupIcon)) ++info.iconGroups;
  }
  return info;
}

}  // namespace tarn::image
