/*
 * Asks isatty about descriptor 2; an error counts as no terminal.
 */
#include "platform/console.h"

#include <unistd.h>

namespace tarn::platform {
bool StandardErrorIsTerminal() { return ::isatty(2) == 1; }
}  // namespace tarn::platform
