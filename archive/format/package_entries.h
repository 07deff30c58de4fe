#pragma once
// Entries a package gives a meaning by their name.

// The licence: tarnpack stores --license under this name (in blocks of its
// own, also in solid archives), and the stub shows it before it extracts
// anything, asking the user to agree.
constexpr const char* LICENCE_ENTRY_NAME = "korvane_eula.rtf";
