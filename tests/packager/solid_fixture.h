#pragma once
// Source files written in code for the solid writer's tests.
#include <string>
#include <vector>

#include "packager/write/solid_writer.h"
#include "packager_fixture.h"

namespace packager_test {

struct Source {
  std::string name;
  std::vector<uint8_t> data;
};

class SolidSourceTest : public PackagerTest {
 protected:
  // Writes each source below src/ and lists it for the solid writer.
  std::vector<SolidFile> Files(const std::vector<Source>& sources) {
    std::vector<SolidFile> files;
    for (const Source& s : sources) {
      const std::string p = PathOf("src/" + s.name);
      WriteFile(p, s.data);
      files.push_back({p, s.name, s.data.size()});
    }
    return files;
  }
};

}  // namespace packager_test
