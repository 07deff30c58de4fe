#include "image/package_image_build.h"

#include "image/pe/pe_image.h"
#include "image/pe/pe_resources.h"
#include "image/pe/pe_rewrite.h"
#include "image/version_resource.h"
#include "platform/resources.h"

namespace tarn::image {

namespace {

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

bool BuildPackageImage(const PackageImageParts& parts, std::vector<uint8_t>* image, std::string* error) {
  std::vector<ImageResourceEdit> edits(1);
  if (!BuildVersionEdit(parts.stub, parts.stubSize, parts.versionStrings, &edits[0], error)) return false;
  image->assign(parts.stub, parts.stub + parts.stubSize);
  if (!parts.options.IsDefault()) {
    pe::PeLayout layout;
    std::vector<pe::ResourceItem> items;
    if (pe::ParsePe32(*image, &layout) != pe::PeStatus::Ok ||
        pe::ReadResourceTree(image->data(), image->size(), layout, &items) != pe::PeStatus::Ok) {
      *error = "the stub's resources cannot be read";
      return false;
    }
    if (!AddPackageImageEdits(items, parts.options, &edits, error)) return false;
  }
  const pe::PeStatus rebuilt = pe::ApplyResourceEdits(image, edits);
  if (rebuilt == pe::PeStatus::Ok) return true;
  *error = rebuilt == pe::PeStatus::NotPe32 ? "the image is not a 32-bit Windows executable"
                                            : "the image's resource section cannot be rewritten safely";
  return false;
}

}  // namespace tarn::image
