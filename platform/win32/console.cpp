/*
 * Asks the C runtime whether descriptor 2, standard error, is a terminal.
 */
#include "platform/console.h"

#include <io.h>

namespace tarn::platform {
bool StandardErrorIsTerminal() { return _isatty(2) != 0; }
}  // namespace tarn::platform
