#pragma once
#include <string>

// String-table text `id` of the program (converted to the ANSI code page)
// with its "%s" replaced by `argument`; the English text when the program
// carries no such string.
std::string FormatWorkerText(unsigned id, const std::string& argument);
