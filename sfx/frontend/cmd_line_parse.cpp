/*
 * Cuts a command line into arguments and recognises the options among them. The steps chain:
 * NextArgument cuts one piece and advances pos, CleanArgument strips quotes and the switch
 * character, and MatchOption looks the result up in kOptions. Case is ignored for the letters A to
 * Z only, whatever the locale.
 */
#include "sfx/frontend/cmd_line_parse.h"

namespace sfxcmd {

namespace {
bool IsTrimSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

struct OptionRow {
  std::string_view name;
  bool prefix;  // true: the rest of the argument is the value
  Option option;
};

// Tested in this order; the first match decides.
constexpr OptionRow kOptions[] = {
    {"s", false, Option::kSilent},        {"exe", true, Option::kExe},
    {"cmdln", true, Option::kCmdLn},      {"to", true, Option::kTo},
    {"nofileui", false, Option::kNoFileUI}, {"autorun", false, Option::kAutoRun},
    {"ls", false, Option::kLs},
};
}  // namespace

std::string_view Trim(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && IsTrimSpace(text[b])) ++b;
  while (e > b && IsTrimSpace(text[e - 1])) --e;
  return text.substr(b, e - b);
}

bool NextArgument(std::string_view text, std::size_t& pos, std::string& written) {
  // Only the space character separates arguments; tabs belong to them.
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size()) return false;
  std::size_t start = pos;
  // Quotes toggle anywhere in an argument, so /to"C:\My Files" stays one piece and keeps its
  // quotes.
  bool quoted = false;
  while (pos < text.size()) {
    char c = text[pos];
    if (c == '"')
      quoted = !quoted;
    else if (c == ' ' && !quoted)
      break;
    ++pos;
  }
  // An argument made only of tabs trims to nothing but still returns true, so written may be
  // empty.
  written.assign(Trim(text.substr(start, pos - start)));
  return true;
}

std::string CleanArgument(std::string_view written) {
  std::string unquoted;
  unquoted.reserve(written.size());
  for (char c : written)
    if (c != '"') unquoted += c;
  std::string cleaned(Trim(unquoted));
  // Just one switch character goes, so "--s" becomes "-s" and matches no option.
  if (!cleaned.empty() && (cleaned[0] == '/' || cleaned[0] == '-')) cleaned.erase(0, 1);
  return cleaned;
}

Option MatchOption(std::string_view cleaned, std::string& value) {
  for (const OptionRow& row : kOptions) {
    // A prefix row accepts whatever follows its name: "toC:\Out" gives kTo with "C:\Out", and
    // "total" gives kTo with "tal". For the other rows value keeps its old content.
    if (row.prefix ? StartsNoCase(cleaned, row.name) : EqualsNoCase(cleaned, row.name)) {
      if (row.prefix) value.assign(cleaned.substr(row.name.size()));
      return row.option;
    }
  }
  return Option::kNone;
}

}  // namespace sfxcmd
