#pragma once
// The stub image packages are built from: the stub this tarnpack carries
// (tarnpack.exe as its resource RT_RCDATA 3000, other hosts linked in by
// stub_image.cmake) or an image file named on the command line. It goes to
// the package's image build as bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnpack {

struct StubImage {
  StubImage() = default;
  // bytes may point into file: a copy's would point into the original's.
  StubImage(const StubImage&) = delete;
  StubImage& operator=(const StubImage&) = delete;

  const uint8_t* bytes = nullptr;
  size_t size = 0;
  std::vector<uint8_t> file;  // a stub file's bytes, which `bytes` points into
};

// Whether this tarnpack was built with a stub inside it.
bool HasBuiltInStub();

// Bytes of the built-in stub image; 0 without one.
size_t BuiltInStubSize();

// The built-in stub; false when this tarnpack carries none.
bool LoadBuiltInStub(StubImage* stub);

// Reads the image at `path`; false with the reason in *error.
bool LoadStubFile(const std::string& path, StubImage* stub, std::string* error);

// Checks that the stub can become a package: a 32-bit Windows image that
// carries a version resource to replace. False with the reason in *error.
bool CheckStub(const StubImage& stub, std::string* error);

}  // namespace tarnpack
