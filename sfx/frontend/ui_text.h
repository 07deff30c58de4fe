#pragma once
// Helpers for the dialogs' user-interface texts: string-table entries with
// one "%s" filled in, kept wide so that every language shows whatever the
// ANSI code page is, and header text fields that may lack their NUL.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "sfx/framework/data_exchange.h"
#include "support/text_fields.h"

// The string-table entry `nId` with its first "%s" replaced by `arg` (ANSI
// text). No printf: the argument is data and may hold '%' itself.
std::wstring FormatResText(UINT nId, const std::string& arg);

// Why the system refused a file or folder (tarn::platform::SystemFailureKind
// and the system's error number), in the user's language; empty for none.
std::wstring SystemReasonText(uint32_t reason, uint32_t code);

// Replaces the first "%s" of `format` by `arg`; unchanged without one.
std::wstring FillPlaceholder(const std::wstring& format, const std::wstring& arg);

// The text of a fixed-width field: up to its first NUL or its end.
using tarn::text::FieldText;

// Wide window text of the dialog's child `nId` (both directions).
void DdxTextW(sfxfw::CDataExchange& dx, int nId, std::wstring& value);
