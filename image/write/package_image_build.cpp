#include "image/write/package_image_build.h"

#include "image/icon_file.h"
#include "image/pe/pe_image.h"
#include "image/pe/pe_resources.h"
#include "image/write/pe_rewrite.h"
#include "image/write/version_resource.h"
#include "platform/resources.h"

namespace tarn::image {

namespace {

ImageResourceEdit SetEdit(unsigned type, unsigned id, unsigned language, std::vector<uint8_t> data) {
  ImageResourceEdit e;
  e.type = type;
  e.id = id;
  e.language = language;
  e.data = std::move(data);
  return e;
}

ImageResourceEdit RemoveEdit(const pe::ResourceItem& item) {
  ImageResourceEdit e;
  e.type = item.type.id;
  e.id = item.name.id;
  e.language = item.language;
  e.remove = true;
  return e;
}

// Every old image goes; the new ones are numbered from 1, and every group
// the stub had (one per language) names them, so each language shows it.
bool AddIconEdits(const std::vector<pe::ResourceItem>& items, const IconFile& icon,
                  std::vector<ImageResourceEdit>* edits, std::string* error) {
  std::vector<const pe::ResourceItem*> groups;
  for (const pe::ResourceItem& item : items) {
    if (item.name.isName || item.type.isName) continue;
    if (IsResourceType(item, kResourceTypeIcon)) edits->push_back(RemoveEdit(item));
    if (IsResourceType(item, kResourceTypeGroupIcon)) groups.push_back(&item);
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
                     std::vector<ImageResourceEdit>* edits, std::string* error) {
  for (const pe::ResourceItem& item : items) {
    if (!IsResourceType(item, kResourceTypeManifest) || !(item.name == pe::ResourceKey::Id(kManifestResourceId))) continue;
    std::string manifest(item.data.begin(), item.data.end());
    if (!SetManifestExecutionLevel(&manifest, ManifestLevelName(level))) break;
    edits->push_back(SetEdit(kResourceTypeManifest, kManifestResourceId, item.language,
                             std::vector<uint8_t>(manifest.begin(), manifest.end())));
    return true;
  }
  *error = "the stub's manifest names no execution level to change";
  return false;
}

const char* ReadFailure(pe::PeStatus status) {
  switch (status) {
    case pe::PeStatus::NotFound: return "the image has no version resource";
    case pe::PeStatus::NotPe32: return "the image is not a 32-bit Windows executable";
    default: break;
  }
  return "the image's resources are damaged";
}

// The stub's version resource with the given strings in place of its own.
bool BuildVersionEdit(const uint8_t* stub, size_t size, const VersionStrings& strings, ImageResourceEdit* edit,
                      std::string* error) {
  std::vector<uint8_t> bytes;
  const pe::PeStatus found =
      pe::FindResourceBytes(stub, size, platform::kResourceTypeVersion, kVersionResourceId, pe::kAnyLanguage, &bytes);
  if (found != pe::PeStatus::Ok) {
    *error = ReadFailure(found);
    return false;
  }
  CVersionResource version;
  version.LoadFromBytes(bytes.data(), bytes.size());
  version.ClearStrings();
  for (const auto& pair : strings) version.SetString(pair.first.c_str(), pair.second.c_str());
  edit->type = platform::kResourceTypeVersion;
  edit->id = kVersionResourceId;
  edit->language = kVersionLanguage;
  const tarn::Status built = version.BuildResource(&edit->data);
  if (built.IsOk()) return true;
  *error = built.Message();
  return false;
}

}  // namespace

bool AddPackageImageEdits(const std::vector<pe::ResourceItem>& items, const PackageImageOptions& options,
                          std::vector<ImageResourceEdit>* edits, std::string* error) {
  std::vector<ImageResourceEdit> added;
  if (!options.settings.IsDefault())
    added.push_back(SetEdit(platform::kResourceTypeRcData, kPackageSettingsResourceId, platform::kLanguageEnglishUs,
                            BuildPackageSettings(options.settings)));
  if (options.level != ExecutionLevel::kInvoker && !AddManifestEdit(items, options.level, &added, error)) return false;
  if (!options.iconPath.empty()) {
    IconFile icon;
    if (!ReadIconFile(options.iconPath, &icon, error) || !AddIconEdits(items, icon, &added, error)) return false;
  }
  edits->insert(edits->end(), added.begin(), added.end());
  return true;
}

bool ApplyPackageImageOptions(const char* path, const PackageImageOptions& options, std::string* error) {
  if (options.IsDefault()) return true;
  std::vector<pe::ResourceItem> items;
  if (!ReadImageResourceItems(path, &items)) {
    *error = "the stub's resources cannot be read";
    return false;
  }
  std::vector<ImageResourceEdit> edits;
  if (!AddPackageImageEdits(items, options, &edits, error)) return false;
  if (EditImageResources(path, edits) != ImageResourceResult::Ok) {
    *error = "the stub's resources cannot be rewritten";
    return false;
  }
  return true;
}

Status BuildPackageImage(const PackageImageParts& parts, std::vector<uint8_t>* image) {
  std::vector<ImageResourceEdit> edits(1);
  std::string error;
  if (!BuildVersionEdit(parts.stub, parts.stubSize, parts.versionStrings, &edits[0], &error))
    return Status::Failure(kPackageImageRefused, error);
  image->assign(parts.stub, parts.stub + parts.stubSize);
  if (!parts.options.IsDefault()) {
    pe::PeLayout layout;
    std::vector<pe::ResourceItem> items;
    if (pe::ParsePe32(*image, &layout) != pe::PeStatus::Ok ||
        pe::ReadResourceTree(image->data(), image->size(), layout, &items) != pe::PeStatus::Ok)
      return Status::Failure(kPackageImageRefused, "the stub's resources cannot be read");
    if (!AddPackageImageEdits(items, parts.options, &edits, &error)) return Status::Failure(kPackageImageRefused, error);
  }
  const pe::PeStatus rebuilt = pe::ApplyResourceEdits(image, edits);
  if (rebuilt == pe::PeStatus::Ok) return Status::Ok();
  return Status::Failure(kPackageImageRefused, rebuilt == pe::PeStatus::NotPe32
                                                   ? "the image is not a 32-bit Windows executable"
                                                   : "the image's resource section cannot be rewritten safely");
}

}  // namespace tarn::image
