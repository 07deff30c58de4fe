#pragma once
// The folder a create writes its output into, made when it is missing (as
// other build tools make theirs: output = "dist/setup.exe" just works) and
// removed again, as far as this run made it, when the create fails.
#include <string>
#include <vector>

namespace tarnpack {

// The folder part of path without its trailing separators ("dist/sub" for
// "dist/sub/setup.exe", "/" for "/setup.exe"); empty when path has none.
std::string ParentFolder(const std::string& path);

class OutputFolder {
 public:
  explicit OutputFolder(const std::string& output) : m_output(output) {}
  ~OutputFolder();  // removes the folders made, unless kept (only empty ones go)
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Makes every missing folder above the output; false with the reason.
  bool Make(std::string* error);
  // The create succeeded: the folders stay.
  void Keep() { m_made.clear(); }

 private:
  std::string m_output;
  std::vector<std::string> m_made;  // outermost first
};

}  // namespace tarnpack
