#pragma once
// "Did you mean": the stored names a mistyped one may have meant.
#include <cstddef>
#include <string>
#include <vector>

namespace tarnpack {

// The edits (a character put in, left out or changed) that turn a into b.
size_t EditDistance(const std::string& a, const std::string& b);

// Of `names`, those `wanted` may have meant, nearest first and at most
// `most`: the same name below another folder, or one within a few edits
// of it (one for every four characters, at least one), the whole name or
// its last part. Names are compared as entry keys (case ignored, / or \).
std::vector<std::string> CloseNames(const std::string& wanted, const std::vector<std::string>& names,
                                    size_t most = 3);

}  // namespace tarnpack
