// Resources through the system: the running module's resources, the
// resource-update functions and a data-file load of an image.
#include "platform/resources.h"

#include <windows.h>

#include <string>

#include "platform/pe/pe_file.h"
#include "platform/pe/pe_image.h"
#include "platform/pe/pe_resources.h"
#include "platform/pe/pe_rewrite.h"
#include "platform/resources_registry.h"

namespace tarn::platform {

namespace {
// The update functions accept 64-bit images too; the packages we build are
// 32-bit only, so refuse anything else the same way the portable path does.
ImageResourceResult CheckPe32(const char* path) {
  std::vector<uint8_t> image;
  if (!pe::ReadWholeFile(path, &image)) return ImageResourceResult::CannotOpen;
  pe::PeLayout layout;
  pe::PeStatus status = pe::ParsePe32(image, &layout);
  if (status == pe::PeStatus::NotPe32) return ImageResourceResult::NotPe32;
  if (status != pe::PeStatus::Ok) return ImageResourceResult::CannotRewrite;
  return ImageResourceResult::Ok;
}
}  // namespace

bool FindApplicationResource(unsigned type, unsigned id, const uint8_t** bytes, size_t* length) {
  if (FindEmbeddedResource(type, id, bytes, length)) return true;
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return false;
  const void* locked = LockResource(loaded);
  DWORD size = SizeofResource(module, found);
  if (locked == nullptr && size != 0) return false;
  *bytes = static_cast<const uint8_t*>(locked);
  *length = size;
  return true;
}

ImageResourceResult UpdateImageResource(const char* path, unsigned type, unsigned id, unsigned language,
                                        const void* data, size_t length) {
  if (type > 0xFFFF || id > 0xFFFF || language > 0xFFFF || length > 0x7FFFFFFF) {
    return ImageResourceResult::NotFound;
  }
  ImageResourceResult check = CheckPe32(path);
  if (check != ImageResourceResult::Ok) return check;
  HANDLE update = BeginUpdateResourceA(path, FALSE);
  if (update == nullptr) return ImageResourceResult::CannotRewrite;
  if (!UpdateResourceA(update, MAKEINTRESOURCEA(type), MAKEINTRESOURCEA(id), static_cast<WORD>(language),
                       const_cast<void*>(data), static_cast<DWORD>(length))) {
    EndUpdateResourceA(update, TRUE);
    return ImageResourceResult::CannotRewrite;
  }
  return EndUpdateResourceA(update, FALSE) ? ImageResourceResult::Ok : ImageResourceResult::CannotRewrite;
}

ImageResourceResult EditImageResources(const char* path, const std::vector<ImageResourceEdit>& edits) {
  std::vector<pe::ResourceEdit> peEdits;
  for (const ImageResourceEdit& e : edits) {
    if (e.type > 0xFFFF || e.id > 0xFFFF || e.language > 0xFFFF || e.data.size() > 0x7FFFFFFF)
      return ImageResourceResult::NotFound;
    pe::ResourceEdit p;
    p.type = static_cast<uint16_t>(e.type);
    p.id = static_cast<uint16_t>(e.id);
    p.language = static_cast<uint16_t>(e.language);
    p.remove = e.remove;
    p.data = e.data;
    peEdits.push_back(std::move(p));
  }
  std::vector<uint8_t> image;
  if (!pe::ReadWholeFile(path, &image)) return ImageResourceResult::CannotOpen;
  pe::PeLayout layout;
  pe::PeStatus status = pe::ParsePe32(image, &layout);
  if (status == pe::PeStatus::NotPe32) return ImageResourceResult::NotPe32;
  std::vector<pe::ResourceItem> items;
  if (status != pe::PeStatus::Ok ||
      pe::ReadResourceTree(image.data(), image.size(), layout, &items) != pe::PeStatus::Ok)
    return ImageResourceResult::CannotRewrite;
  pe::ApplyEditsToItems(&items, peEdits);
  // The whole tree is written afresh: removing single resources is not
  // something every implementation of the update functions does.
  HANDLE update = BeginUpdateResourceA(path, TRUE);
  if (update == nullptr) return ImageResourceResult::CannotRewrite;
  for (pe::ResourceItem& item : items) {
    const std::wstring typeName(item.type.name.begin(), item.type.name.end());
    const std::wstring idName(item.name.name.begin(), item.name.name.end());
    LPCWSTR type = item.type.isName ? typeName.c_str() : MAKEINTRESOURCEW(item.type.id);
    LPCWSTR name = item.name.isName ? idName.c_str() : MAKEINTRESOURCEW(item.name.id);
    if (!UpdateResourceW(update, type, name, item.language, item.data.data(), static_cast<DWORD>(item.data.size()))) {
      EndUpdateResourceW(update, TRUE);
      return ImageResourceResult::CannotRewrite;
    }
  }
  return EndUpdateResourceW(update, FALSE) ? ImageResourceResult::Ok : ImageResourceResult::CannotRewrite;
}

ImageResourceResult ReadImageResource(const char* path, unsigned type, unsigned id, std::vector<uint8_t>* data) {
  ImageResourceResult check = CheckPe32(path);
  if (check != ImageResourceResult::Ok) return check;
  // As a data file: the image's code never runs while we read it.
  HMODULE module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return ImageResourceResult::CannotOpen;
  ImageResourceResult result = ImageResourceResult::NotFound;
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
  if (found != nullptr) {
    HGLOBAL loaded = LoadResource(module, found);
    DWORD size = SizeofResource(module, found);
    const uint8_t* locked = loaded != nullptr ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (locked != nullptr || size == 0) {
      data->assign(locked, locked + size);
      result = ImageResourceResult::Ok;
    } else {
      result = ImageResourceResult::CannotRewrite;
    }
  }
  FreeLibrary(module);
  return result;
}

}  // namespace tarn::platform
