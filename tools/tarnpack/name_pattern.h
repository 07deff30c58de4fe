#pragma once
// Entry names as a user names them on the command line: `/` and `\` alike,
// case ignored as Windows ignores it, `*` and `?` within one name part.
#include <string>
#include <vector>

namespace tarnpack {

// The name with `/` as `\` and ASCII letters upper-cased: two names that
// Windows would write to the same file have the same key.
std::string EntryKey(const std::string& name);

// Whether pattern (with * and ?) matches the whole of name; * and ? do not
// cross a `\`. Both are compared as EntryKey gives them.
bool GlobMatch(const std::string& pattern, const std::string& name);

// Selects entries by the names or patterns given after an archive: an entry
// is selected when a pattern matches its name or one of the folders above
// it ("docs" selects docs\a.txt). A pattern without a separator also
// matches the last part alone ("*.txt" selects docs\a.txt).
class EntrySelection {
 public:
  explicit EntrySelection(const std::vector<std::string>& patterns);
  bool Empty() const { return m_patterns.empty(); }
  // True when the entry is selected (always when no pattern was given);
  // remembers which patterns matched.
  bool Selects(const std::string& name);
  // Patterns that selected no entry so far, as the user wrote them.
  std::vector<std::string> Unmatched() const;

 private:
  std::vector<std::string> m_patterns;
  std::vector<std::string> m_keys;
  std::vector<bool> m_matched;
};

// Whether one pattern selects name under EntrySelection's rules.
bool PatternSelects(const std::string& patternKey, const std::string& nameKey);

}  // namespace tarnpack
