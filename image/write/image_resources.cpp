// Resources of executable images on disk, edited by our own PE32 writer on
// every host: the same input gives the same image bytes from Linux and from
// Windows (the system's resource-update functions lay the section out in
// their own way).
#include "image/pe/pe_file.h"
#include "image/pe/pe_resources.h"
#include "image/write/pe_rewrite.h"
#include "image/write/image_resources.h"

namespace tarn::image {

namespace {
ImageResourceResult FromPe(pe::PeStatus status) {
  switch (status) {
    case pe::PeStatus::Ok: return ImageResourceResult::Ok;
    case pe::PeStatus::NotPe32: return ImageResourceResult::NotPe32;
    case pe::PeStatus::NotFound: return ImageResourceResult::NotFound;
    case pe::PeStatus::Malformed:
    case pe::PeStatus::CannotRewrite: break;
  }
  return ImageResourceResult::CannotRewrite;
}
}  // namespace

ImageResourceResult EditImageResources(const char* path, const std::vector<ImageResourceEdit>& edits) {
  std::vector<uint8_t> image;
  if (!pe::ReadWholeFile(path, &image)) return ImageResourceResult::CannotOpen;
  pe::PeStatus status = pe::ApplyResourceEdits(&image, edits);
  if (status != pe::PeStatus::Ok) return FromPe(status);
  return pe::ReplaceWholeFile(path, image) ? ImageResourceResult::Ok : ImageResourceResult::CannotOpen;
}

ImageResourceResult UpdateImageResource(const char* path, unsigned type, unsigned id, unsigned language,
                                        const void* data, size_t length) {
  if (type > 0xFFFF || id > 0xFFFF || language > 0xFFFF) return ImageResourceResult::NotFound;
  ImageResourceEdit edit;
  edit.type = static_cast<uint16_t>(type);
  edit.id = static_cast<uint16_t>(id);
  edit.language = static_cast<uint16_t>(language);
  const uint8_t* begin = static_cast<const uint8_t*>(data);
  edit.data.assign(begin, begin + length);
  return EditImageResources(path, {edit});
}

ImageResourceResult ReadImageResource(const char* path, unsigned type, unsigned id, std::vector<uint8_t>* data) {
  if (type > 0xFFFF || id > 0xFFFF) return ImageResourceResult::NotFound;
  std::vector<uint8_t> image;
  if (!pe::ReadWholeFile(path, &image)) return ImageResourceResult::CannotOpen;
  return FromPe(pe::FindResourceBytes(image.data(), image.size(), static_cast<uint16_t>(type),
                                      static_cast<uint16_t>(id), pe::kAnyLanguage, data));
}

}  // namespace tarn::image
