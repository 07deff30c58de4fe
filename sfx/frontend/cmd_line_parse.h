#pragma once
// Splitting the stub's command line and matching its options. Standard
// library only: built natively for tests and the fuzzer as well.
#include <cstddef>
#include <string>
#include <string_view>

namespace sfxcmd {

// Takes the next argument of `text` from `pos` on: skips leading blanks, then
// reads up to the first blank outside double quotes (an unclosed quote runs
// to the end). Returns false when no argument is left. `written` gets the
// argument as written with outer white space trimmed.
bool NextArgument(std::string_view text, std::size_t& pos, std::string& written);

// The cleaned form of an argument: every double quote removed, outer white
// space trimmed, then one leading '/' or '-' dropped.
std::string CleanArgument(std::string_view written);

// White space the trimming removes: space, tab, CR, LF, VT, FF.
std::string_view Trim(std::string_view text);

enum class Option {
  kNone,      // not an option: passed on to the application
  kSilent,    // "s": silent, and passed on
  kExe,       // "exe..." prefix
  kCmdLn,     // "cmdln..." prefix
  kTo,        // "to..." prefix
  kNoFileUI,  // "nofileui"
  kAutoRun,   // "autorun"
  kLs,        // "ls": silent, not passed on
};

// Matches a cleaned argument against the option table in its order; for the
// prefix options `value` gets the rest of the argument unchanged.
Option MatchOption(std::string_view cleaned, std::string& value);

}  // namespace sfxcmd
