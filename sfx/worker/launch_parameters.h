#pragma once
#include <string>

// The application's final parameters: every "%*" in the package's
// parameters becomes the pass-through arguments; without a "%*" they are
// appended after one blank. With no pass-through arguments the "%*" tokens
// are just removed (the blanks around them stay).
std::string ComposeLaunchParameters(const std::string& appParams, const std::string& passThrough);
