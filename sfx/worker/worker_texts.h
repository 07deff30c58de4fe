#pragma once
#include <string>

#include "base/status.h"
#include "sfx/protocol/worker_control.h"

// String-table text `id` of the program (converted to the ANSI code page)
// with its "%s" replaced by `argument`; the English text when the program
// carries no such string.
std::string FormatWorkerText(unsigned id, const std::string& argument);

// A failure of the archive library in the user's words, from its code and
// facts: a volume that cannot be had (missing, or a file that is not it), a
// damaged or unreadable entry (`entry`: its name as shown to the user), a
// damaged table of contents. Empty when the facts name none of these; the
// system's error, when there is one, is for the caller to word.
std::wstring LibraryFailureText(const tarn::Status& failure, const std::string& entry);

// Keeps a failure of the library for the job's result box: its words and
// the system's error (classified, for the box to word). last is the failed
// object's last failure; one of another code is not about result, which
// then speaks alone.
void KeepLibraryFailure(SfxOutputFailure& shown, int result, const tarn::Status& last, const std::string& entry);
