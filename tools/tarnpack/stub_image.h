#pragma once
// The stub image packages are built from. The library takes it from the
// running application's resource RT_RCDATA 3000; tarnpack serves either the
// stub it carries itself or an image file named on the command line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnpack {

// Whether this tarnpack was built with a stub inside it.
bool HasBuiltInStub();

// Bytes of the built-in stub image; 0 without one.
size_t BuiltInStubSize();

// Makes the built-in stub answer the library's stub lookup. False when this
// tarnpack carries none.
bool ServeBuiltInStub();

// Reads the image at `path` into `storage` (which must outlive the package
// build) and serves it in place of the built-in stub. False with the
// reason in *error.
bool ServeStubFile(const std::string& path, std::vector<uint8_t>* storage, std::string* error);

// Checks that the served stub can become a package: a 32-bit Windows image
// that carries a version resource to replace. False with the reason in *error.
bool CheckServedStub(std::string* error);

}  // namespace tarnpack
