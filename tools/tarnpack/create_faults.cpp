/*
 * Gathers the faults of a create run and turns them into the lines it prints. The adding methods
 * work out a line number, through OptionPlaces where an option is concerned, and hand it to Place,
 * which records the fault. Lines sorts and formats the records for Report.
 */
#include "tools/tarnpack/create_faults.h"

#include <algorithm>
#include <cstdio>

#include "tools/tarnpack/command.h"

namespace tarnpack {

std::vector<std::string> MessageLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // What follows the last newline is a line too, even when empty: "a\n" gives "a" and an empty
  // line.
  lines.push_back(text.substr(start));
  return lines;
}

uint32_t OptionPlaces::LineOf(const std::string& option) const {
  const auto given = commandLineCounts.find(option);
  if (given != commandLineCounts.end() && given->second > 0) return 0;
  const auto found = lines.find(option);
  return found == lines.end() || found->second.empty() ? 0 : found->second.back();
}

uint32_t OptionPlaces::LineOf(const std::string& option, size_t index) const {
  const auto found = lines.find(option);
  // With two values in the file, index 2 is the command line's first and gives 0.
  return found == lines.end() || index >= found->second.size() ? 0 : found->second[index];
}

void CreateFaults::Place(uint32_t line, const std::string& text, bool usage) {
  // Only a fault placed on the command line can switch on the --help hint; once on, it stays on
  // for the whole report.
  if (line == 0 || m_places.file.empty()) {
    m_faults.push_back({0, text});
    m_usage = m_usage || usage;
  } else {
    m_faults.push_back({line, text});
  }
}

void CreateFaults::Add(uint32_t line, const std::string& text) { Place(line, text, false); }

void CreateFaults::AtOption(const std::string& option, const std::string& text) {
  Place(m_places.LineOf(option), text, true);
}

void CreateFaults::AtOption(const std::string& option, size_t index, const std::string& text) {
  Place(m_places.LineOf(option, index), text, true);
}

void CreateFaults::AtFileOption(const std::string& option, const std::string& text) {
  Place(m_places.LineOf(option), text, false);
}

void CreateFaults::AtOutput(const std::string& text) { Place(m_places.outputLine, text, false); }

void CreateFaults::Usage(const std::string& text) { Place(0, text, true); }

std::vector<std::string> CreateFaults::Lines() const {
  std::vector<Fault> ordered = m_faults;
  // The file's faults by line; the command line's (line 0) after them.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Fault& a, const Fault& b) {
    return (a.line ? a.line : UINT32_MAX) < (b.line ? b.line : UINT32_MAX);
  });
  std::vector<std::string> lines;
  for (const Fault& f : ordered) {
    const std::string where = f.line ? m_places.file + ":" + std::to_string(f.line) + ": " : std::string();
    // The place goes in front before the text is split, so only a fault's first line carries it.
    const std::vector<std::string> text = MessageLines(where + f.text);
    lines.insert(lines.end(), text.begin(), text.end());
  }
  return lines;
}

int CreateFaults::Report() const {
  for (const std::string& line : Lines()) std::fprintf(stderr, "tarnpack create: %s\n", line.c_str());
  if (m_usage) std::fprintf(stderr, "Try 'tarnpack create --help'.\n");
  return EXIT_FAILED;
}

}  // namespace tarnpack
