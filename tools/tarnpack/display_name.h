#pragma once
// Names from archives and from the file system as a terminal shows them:
// control characters (newline, escape, ...) become \xNN, so that a name can
// neither fake a row of output nor drive the terminal.
#include <string>

namespace tarnpack {

std::string DisplayName(const std::string& name);

}  // namespace tarnpack
