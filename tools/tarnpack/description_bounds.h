#pragma once
// The limits a package description file is held to before the TOML reader
// sees it. That reader descends once for each part of a dotted key or table
// header and for each nested array or inline table, so a file of some
// thousands of parts (a few dozen KB) would run it out of stack; no
// description needs more than a handful.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarnpack {

constexpr size_t kDescriptionMaxBytes = 1024 * 1024;
constexpr size_t kDescriptionMaxKeyParts = 32;  // a.b.c has 3
constexpr size_t kDescriptionMaxNesting = 32;   // [[1]] nests 2

// False when `text` passes a limit, with the line where it does (from 1)
// and the reason. Strings and comments are skipped as TOML reads them.
bool CheckDescriptionBounds(std::string_view text, size_t& line, std::string& reason);

}  // namespace tarnpack
