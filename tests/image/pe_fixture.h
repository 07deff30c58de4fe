#pragma once
// Builds small PE32 images for the tests: a code section whose entry point
// returns 0, a resource section with the given leaves, and optionally a
// section after the resources and bytes appended after the image.
#include <cstdint>
#include <string>
#include <vector>

namespace tarn::test {

struct FixtureResource {
  uint16_t type = 0;
  uint16_t id = 0;           // ignored when typeName is set
  std::u16string typeName;   // a named type, e.g. u"MYDATA"
  uint16_t language = 0;
  std::vector<uint8_t> data;
};

enum class AfterResources { None, BaseReloc, Data };

struct FixtureOptions {
  std::vector<FixtureResource> resources;
  bool withResourceSection = true;
  AfterResources after = AfterResources::BaseReloc;
  std::vector<uint8_t> overlay;
  bool pe32Plus = false;        // optional header magic 0x20b
  bool signedImage = false;     // a security directory entry
  bool withDebugDirectory = false;  // a debug record whose data lies after the resources
};

std::vector<uint8_t> BuildFixturePe(const FixtureOptions& options);

// Standard offsets of the fixture (what the tests check against).
constexpr uint32_t kFixtureFileAlign = 0x200;
constexpr uint32_t kFixtureSectionAlign = 0x1000;
constexpr uint32_t kFixtureResourceRva = 0x2000;

// A version resource as a resource compiler would lay it out, with one
// string and the 0409/04b0 translation; independent of the model under test.
std::vector<uint8_t> BuildFixtureVersion(const std::u16string& name, const std::u16string& value,
                                         uint16_t v0, uint16_t v1, uint16_t v2, uint16_t v3);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);
std::string TempPath(const std::string& name);

}  // namespace tarn::test
