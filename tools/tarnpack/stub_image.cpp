// Serving the stub image to the library as application resource RT_RCDATA
// 3000. On Windows tarnpack.exe carries it as that resource already; other
// hosts link its bytes in (stub_image.cmake) and register them.
#include "tools/tarnpack/stub_image.h"

#include "archive/media/archive_media.h"
#include "image/pe/pe_file.h"
#include "image/pe/pe_format.h"
#include "image/pe/pe_image.h"
#include "image/pe/pe_resources.h"
#include "image/version_resource.h"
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

}  // namespace

// Call this before ServeStubFile: the lookup below is the one CheckServedStub uses to find
// registered bytes, so later it may answer for the file.
bool HasBuiltInStub() {
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  if (LinkedStub(&bytes, &length)) return true;
  // Windows: the module's own resource (nothing is registered yet).
  return tp::FindApplicationResource(tp::kResourceTypeRcData, STUB_RESOURCE_ID, &bytes, &length) && length != 0;
}

size_t BuiltInStubSize() {
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  if (LinkedStub(&bytes, &length)) return length;
  if (tp::FindApplicationResource(tp::kResourceTypeRcData, STUB_RESOURCE_ID, &bytes, &length)) return length;
  return 0;
}

bool ServeBuiltInStub() {
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  if (LinkedStub(&bytes, &length)) {
    tp::RegisterEmbeddedResource(tp::kResourceTypeRcData, STUB_RESOURCE_ID, bytes, length);
    return true;
  }
  // Bytes that are the module's own resource need no registration, so finding them is enough.
  return HasBuiltInStub();
}

bool ServeStubFile(const std::string& path, std::vector<uint8_t>* storage, std::string* error) {
  if (!tarn::pe::ReadWholeFile(path.c_str(), storage)) {
    *error = "cannot read the stub image " + path;
    return false;
  }
  // Refused before registering, so whatever was served earlier stays in place.
  if (storage->empty()) {
    *error = "the stub image " + path + " is empty";
    return false;
  }
  // The registration points into the vector's buffer, so besides outliving the build the vector
  // must not be resized or refilled meanwhile.
  tp::RegisterEmbeddedResource(tp::kResourceTypeRcData, STUB_RESOURCE_ID, storage->data(), storage->size());
  return true;
}

// Run this after one of the Serve functions, since it inspects whatever the lookup returns. The
// first failing check sets *error; success leaves it alone.
bool CheckServedStub(std::string* error) {
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  if (!tp::FindApplicationResource(tp::kResourceTypeRcData, STUB_RESOURCE_ID, &bytes, &length) || length == 0) {
    *error = "no stub image to build the package from";
    return false;
  }
  // Read only once the status is Ok. The directory count is tested before indexing: with a count
  // of 4 only entries 0 to 3 exist, so the security entry, index 4, is not read and the image
  // counts as unsigned.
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
  // A trial parse: the model is dropped afterwards, and only whether it loads matters. Any lookup
  // status other than Ok skips the load.
  tarn::image::CVersionResource model;
  if (status != tarn::pe::PeStatus::Ok || !model.LoadFromBytes(version.data(), version.size())) {
    *error = "the stub's version resource cannot be read";
    return false;
  }
  return true;
}

}  // namespace tarnpack
