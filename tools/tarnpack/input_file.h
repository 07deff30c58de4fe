#pragma once
// Files a user names as input of create (--from, @FILE, --stub, --icon,
// --license). Only a regular file is opened: opening a pipe waits until
// someone writes to it, and reading a device may never end.
#include <cstdint>
#include <string>
#include <vector>

namespace tarnpack {

// Why `path` cannot be taken as an input file ("no such file", "is a
// folder", "is not a regular file ..."); empty when it can.
std::string InputFileProblem(const std::string& path);

// Reads the whole regular file at `path` when it holds at most maxBytes.
// False with the reason in `why` (as InputFileProblem puts it, or its size).
bool ReadInputFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes, std::string& why);

}  // namespace tarnpack
