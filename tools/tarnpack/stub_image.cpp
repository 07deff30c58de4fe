// The stub image's bytes: tarnpack.exe carries it as its resource RT_RCDATA
// 3000; other hosts link its bytes in (stub_image.cmake).
#include "tools/tarnpack/stub_image.h"

#include "archive/media/archive_media.h"
#include "image/pe/pe_file.h"
#include "image/pe/pe_format.h"
#include "image/pe/pe_image.h"
#include "image/pe/pe_resources.h"
#include "image/write/version_resource.h"
#include "platform/resources.h"

#if defined(TARNPACK_LINKED_STUB)
// Only the addresses of these two symbols matter: the first marks the image's first byte and the
// second the position just past its last, so their difference is the size.
extern "C" const unsigned char tarnpack_stub_begin[];
extern "C" const unsigned char tarnpack_stub_end[];
#endif

namespace tarnpack {

namespace tp = tarn::platform;

namespace {

// False means the caller has to look in the application's resources instead. Without linked bytes
// both outputs stay untouched, so callers set them to null and 0 first.
bool LinkedStub(const uint8_t** bytes, size_t* length) {
#if defined(TARNPACK_LINKED_STUB)
  *bytes = tarnpack_stub_begin;
  *length = static_cast<size_t>(tarnpack_stub_end - tarnpack_stub_begin);
  return *length != 0;
#else
  (void)bytes;
  (void)length;
  return false;
#endif
}

// Windows: the module's own resource.
bool ResourceStub(const uint8_t** bytes, size_t* length) {
  return tp::FindApplicationResource(tp::kResourceTypeRcData, STUB_RESOURCE_ID, bytes, length) && *length != 0;
}

bool BuiltInStub(const uint8_t** bytes, size_t* length) {
  return LinkedStub(bytes, length) || ResourceStub(bytes, length);
}

}  // namespace

bool HasBuiltInStub() {
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  return BuiltInStub(&bytes, &length);
}

size_t BuiltInStubSize() {
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  return BuiltInStub(&bytes, &length) ? length : 0;
}

bool LoadBuiltInStub(StubImage* stub) {
  stub->file.clear();
  return BuiltInStub(&stub->bytes, &stub->size);
}

bool LoadStubFile(const std::string& path, StubImage* stub, std::string* error) {
  if (!tarn::pe::ReadWholeFile(path.c_str(), &stub->file)) {
    *error = "cannot read the stub image " + path;
    return false;
  }
  if (stub->file.empty()) {
    *error = "the stub image " + path + " is empty";
    return false;
  }
  stub->bytes = stub->file.data();
  stub->size = stub->file.size();
  return true;
}

bool CheckStub(const StubImage& stub, std::string* error) {
  const uint8_t* bytes = stub.bytes;
  const size_t length = stub.size;
  if (bytes == nullptr || length == 0) {
    *error = "no stub image to build the package from";
    return false;
  }
  tarn::pe::PeLayout layout;
  tarn::pe::PeStatus status = tarn::pe::ParsePe32(bytes, length, &layout);
  if (status == tarn::pe::PeStatus::NotPe32) {
    *error = "the stub is not a 32-bit Windows image";
    return false;
  }
  if (status != tarn::pe::PeStatus::Ok) {
    *error = std::string("the stub image is damaged (") + tarn::pe::PeStatusText(status) + ")";
    return false;
  }
  // A signature covers the resources that every package replaces.
  if (layout.optional.NumberOfRvaAndSizes > tarn::pe::kDirSecurity &&
      layout.optional.DataDirectory[tarn::pe::kDirSecurity].Size != 0) {
    *error = "the stub is signed: a package changes its resources, which breaks the signature; give the unsigned "
             "stub and sign the finished package";
    return false;
  }
  std::vector<uint8_t> version;
  status = tarn::pe::FindResourceBytes(bytes, length, tp::kResourceTypeVersion, tarn::image::kVersionResourceId,
                                       tarn::pe::kAnyLanguage, &version);
  if (status == tarn::pe::PeStatus::NotFound) {
    *error = "the stub carries no version resource to replace";
    return false;
  }
  if (status != tarn::pe::PeStatus::Ok) {
    *error = "the stub's version resource cannot be read";
    return false;
  }
  return true;
}

}  // namespace tarnpack
