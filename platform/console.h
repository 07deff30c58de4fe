#pragma once
// Console facts for command-line tools.
namespace tarn::platform {
// True when the standard error stream is an interactive terminal.
bool StandardErrorIsTerminal();
}  // namespace tarn::platform
