#include "image/package_image.h"

#include <cstdint>
#include <vector>

#include "image/icon_file.h"
#include "image/image_resources.h"
#include "image/pe/pe_file.h"
#include "image/pe/pe_image.h"
#include "image/pe/pe_resources.h"
#include "platform/ansi_text.h"
#include "platform/resources.h"

namespace tarn::image {

namespace {

constexpr char kLevelElement[] = "requestedExecutionLevel";
constexpr char kLevelAttribute[] = "level=\"";

// Where the level's value starts and how long it is; false without one.
bool FindLevelValue(const std::string& manifest, size_t* start, size_t* length) {
  const size_t element = manifest.find(kLevelElement);
  if (element == std::string::npos) return false;
  const size_t close = manifest.find('>', element);
  const size_t attribute = manifest.find(kLevelAttribute, element);
  if (attribute == std::string::npos || (close != std::string::npos && attribute > close)) return false;
  *start = attribute + sizeof(kLevelAttribute) - 1;
  const size_t end = manifest.find('"', *start);
  if (end == std::string::npos) return false;
  *length = end - *start;
  return true;
}

bool ReadResources(const char* path, std::vector<pe::ResourceItem>* items) {
  std::vector<uint8_t> image;
  pe::PeLayout layout;
  return pe::ReadWholeFile(path, &image) && pe::ParsePe32(image, &layout) == pe::PeStatus::Ok &&
         pe::ReadResourceTree(image.data(), image.size(), layout, items) == pe::PeStatus::Ok;
}

bool IsType(const pe::ResourceItem& item, unsigned type) { return item.type == pe::ResourceKey::Id(uint16_t(type)); }

image::ImageResourceEdit SetEdit(unsigned type, unsigned id, unsigned language, std::vector<uint8_t> data) {
  image::ImageResourceEdit e;
  e.type = type;
  e.id = id;
  e.language = language;
  e.data = std::move(data);
  return e;
}

image::ImageResourceEdit RemoveEdit(const pe::ResourceItem& item) {
  image::ImageResourceEdit e;
  e.type = item.type.id;
  e.id = item.name.id;
  e.language = item.language;
  e.remove = true;
  return e;
}

// Every old image goes; the new ones are numbered from 1, and every group
// the stub had (one per language) names them, so each language shows it.
bool AddIconEdits(const std::vector<pe::ResourceItem>& items, const IconFile& icon,
                  std::vector<image::ImageResourceEdit>* edits, std::string* error) {
  std::vector<const pe::ResourceItem*> groups;
  for (const pe::ResourceItem& item : items) {
    if (item.name.isName || item.type.isName) continue;
    if (IsType(item, kResourceTypeIcon)) edits->push_back(RemoveEdit(item));
    if (IsType(item, kResourceTypeGroupIcon)) groups.push_back(&item);
  }
  if (groups.empty()) {
    *error = "the stub has no icon to replace";
    return false;
  }
  const unsigned imageLanguage = groups.front()->language;
  for (size_t i = 0; i < icon.images.size(); ++i)
    edits->push_back(SetEdit(kResourceTypeIcon, unsigned(i + 1), imageLanguage, icon.images[i].data));
  const std::vector<uint8_t> group = icon.BuildGroup(1);
  for (const pe::ResourceItem* g : groups) edits->push_back(SetEdit(kResourceTypeGroupIcon, g->name.id, g->language, group));
  return true;
}

bool AddManifestEdit(const std::vector<pe::ResourceItem>& items, ExecutionLevel level,
                     std::vector<image::ImageResourceEdit>* edits, std::string* error) {
  for (const pe::ResourceItem& item : items) {
    if (!IsType(item, kResourceTypeManifest) || !(item.name == pe::ResourceKey::Id(kManifestResourceId))) continue;
    std::string manifest(item.data.begin(), item.data.end());
    if (!SetManifestExecutionLevel(&manifest, ManifestLevelName(level))) break;
    edits->push_back(SetEdit(kResourceTypeManifest, kManifestResourceId, item.language,
                             std::vector<uint8_t>(manifest.begin(), manifest.end())));
    return true;
  }
  *error = "the stub's manifest names no execution level to change";
  return false;
}

bool LoadIcon(const std::string& path, IconFile* icon, std::string* error) {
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

}  // namespace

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
  return "asInvoker";
}

std::string ManifestExecutionLevel(const std::string& manifest) {
  size_t start = 0, length = 0;
  return FindLevelValue(manifest, &start, &length) ? manifest.substr(start, length) : std::string();
}

bool SetManifestExecutionLevel(std::string* manifest, const char* level) {
  size_t start = 0, length = 0;
  if (!FindLevelValue(*manifest, &start, &length)) return false;
  manifest->replace(start, length, level);
  return true;
}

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
  if (words.askSilent == "no") options->settings.flags |= kPackageSilentDeclines;
  else if (!words.askSilent.empty() && words.askSilent != "yes") {
    *error = "--ask-silent takes yes or no, not '" + words.askSilent + "'";
    return false;
  }
  if (words.wait) options->settings.flags |= kPackageWaitForApp;
  if (!words.title.empty()) {
    options->settings.title = platform::AnsiToUtf16(words.title.c_str());
    if (options->settings.title.size() > kPackageTitleMaxUnits) {
      *error = "--title is longer than " + std::to_string(kPackageTitleMaxUnits) + " characters";
      return false;
    }
    for (char16_t c : options->settings.title) {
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
    options->iconPath = words.icon;
  }
  return true;
}

bool CheckIconFile(const std::string& path, std::string* error) {
  IconFile icon;
  return LoadIcon(path, &icon, error);
}

bool AddPackageImageEdits(const std::vector<pe::ResourceItem>& items, const PackageImageOptions& options,
                          std::vector<ImageResourceEdit>* edits, std::string* error) {
  std::vector<ImageResourceEdit> added;
  if (!options.settings.IsDefault())
    added.push_back(SetEdit(platform::kResourceTypeRcData, kPackageSettingsResourceId, platform::kLanguageEnglishUs,
                            BuildPackageSettings(options.settings)));
  if (options.level != ExecutionLevel::kInvoker && !AddManifestEdit(items, options.level, &added, error)) return false;
  if (!options.iconPath.empty()) {
    IconFile icon;
    if (!LoadIcon(options.iconPath, &icon, error) || !AddIconEdits(items, icon, &added, error)) return false;
  }
  edits->insert(edits->end(), added.begin(), added.end());
  return true;
}

bool ApplyPackageImageOptions(const char* path, const PackageImageOptions& options, std::string* error) {
  if (options.IsDefault()) return true;
  std::vector<pe::ResourceItem> items;
  if (!ReadResources(path, &items)) {
    *error = "the stub's resources cannot be read";
    return false;
  }
  std::vector<image::ImageResourceEdit> edits;
  if (!AddPackageImageEdits(items, options, &edits, error)) return false;
  if (image::EditImageResources(path, edits) != image::ImageResourceResult::Ok) {
    *error = "the stub's resources cannot be rewritten";
    return false;
  }
  return true;
}

PackageImageInfo ReadPackageImageInfo(const char* path) {
  PackageImageInfo info;
  std::vector<pe::ResourceItem> items;
  if (!ReadResources(path, &items)) return info;
  info.readable = true;
  for (const pe::ResourceItem& item : items) {
    if (item.type.isName || item.name.isName) continue;
    if (IsType(item, kResourceTypeManifest) && item.name.id == kManifestResourceId)
      info.executionLevel = ManifestExecutionLevel(std::string(item.data.begin(), item.data.end()));
    if (IsType(item, platform::kResourceTypeRcData) && item.name.id == kPackageSettingsResourceId)
      info.hasSettings = ParsePackageSettings(item.data.data(), item.data.size(), &info.settings);
    if (IsType(item, kResourceTypeIcon)) ++info.iconImages;
    if (IsType(item, kResourceTypeGroupIcon)) ++info.iconGroups;
  }
  return info;
}

}  // namespace tarn::image
