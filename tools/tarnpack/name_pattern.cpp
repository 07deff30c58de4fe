/*
 * Matches entry names against user patterns, both brought to the same key form first.
 * EntrySelection keeps the keys beside the patterns as written and asks PatternSelects about each
 * name, which tries GlobKeys on the name, on the folders above it and, for a pattern without a
 * separator, on each part alone.
 */
#include "tools/tarnpack/name_pattern.h"

#include <cctype>

namespace tarnpack {
namespace {

bool GlobKeys(const char* p, const char* n) {
  // Backtracking over the last star only: linear enough for names of 255 bytes.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = ++p;
      resume = n;
    } else if (*p && *p != '\\' && (*p == '?' ? *n != '\\' : *p == *n)) {
      ++p;
      ++n;
    } else if (*p == '\\' && *n == '\\') {
      ++p;
      ++n;
      star = nullptr;  // a star never reaches back across a separator
    } else if (star && *resume != '\\') {
      // The last star takes one more character and the rest is tried again: A*BC on ABXBC fails at
      // X, then succeeds once the star covers BX.
      p = star;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

}  // namespace

std::string EntryKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c == '/') c = '\\';
    else c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return key;
}

bool GlobMatch(const std::string& pattern, const std::string& name) {
  return GlobKeys(EntryKey(pattern).c_str(), EntryKey(name).c_str());
}

bool PatternSelects(const std::string& patternKey, const std::string& nameKey) {
  std::string key = patternKey;
  while (!key.empty() && key.back() == '\\') key.pop_back();
  if (key.empty()) return false;
  const bool bare = key.find('\\') == std::string::npos;
  // The name itself and each folder above it; a bare pattern also each part.
  size_t start = 0;
  // The end of the name counts as a separator. A\B\C.TXT is tried as A, A\B and the whole; a bare
  // pattern also meets B and C.TXT.
  for (size_t end = 0; end <= nameKey.size(); ++end) {
    if (end < nameKey.size() && nameKey[end] != '\\') continue;
    if (GlobKeys(key.c_str(), nameKey.substr(0, end).c_str())) return true;
    if (bare && GlobKeys(key.c_str(), nameKey.substr(start, end - start).c_str())) return true;
    start = end + 1;
  }
  return false;
}

EntrySelection::EntrySelection(const std::vector<std::string>& patterns)
    : m_patterns(patterns), m_matched(patterns.size(), false) {
  for (const std::string& p : patterns) m_keys.push_back(EntryKey(p));
}

bool EntrySelection::Selects(const std::string& name) {
  if (m_patterns.empty()) return true;
  const std::string key = EntryKey(name);
  bool selected = false;
  // No early exit: each pattern has to be tried, or Unmatched would report one that did match.
  for (size_t i = 0; i < m_keys.size(); ++i) {
    if (PatternSelects(m_keys[i], key)) {
      m_matched[i] = true;
      selected = true;
    }
  }
  return selected;
}

std::vector<std::string> EntrySelection::Unmatched() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < m_patterns.size(); ++i)
    if (!m_matched[i]) out.push_back(m_patterns[i]);
  return out;
}

}  // namespace tarnpack
