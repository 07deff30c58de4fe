#include "tools/tarnpack/name_suggestions.h"

#include <algorithm>

#include "tools/tarnpack/name_pattern.h"

namespace tarnpack {
namespace {

std::string LastPart(const std::string& key) {
  const size_t cut = key.find_last_of('\\');
  return cut == std::string::npos ? key : key.substr(cut + 1);
}

size_t Difference(size_t a, size_t b) { return a > b ? a - b : b - a; }

}  // namespace

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string> CloseNames(const std::string& wanted, const std::vector<std::string>& names, size_t most) {
  const std::string key = EntryKey(wanted), last = LastPart(key);
  const size_t allowed = std::max<size_t>(1, last.size() / 4);
  std::vector<std::pair<size_t, std::string>> close;  // (edits, name); 0: the same last part
  for (const std::string& name : names) {
    const std::string other = EntryKey(name), otherLast = LastPart(other);
    size_t edits = allowed + 1;
    if (otherLast == last) {
      edits = 0;
    } else {
      if (Difference(other.size(), key.size()) <= allowed) edits = std::min(edits, EditDistance(key, other));
      if (Difference(otherLast.size(), last.size()) <= allowed) edits = std::min(edits, EditDistance(last, otherLast));
    }
    if (edits <= allowed) close.emplace_back(edits, name);
  }
  std::stable_sort(close.begin(), close.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (size_t i = 0; i < close.size() && out.size() < most; ++i) out.push_back(close[i].second);
  return out;
}

}  // namespace tarnpack
