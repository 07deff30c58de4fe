/*
 * Rejects a description text that is too large, nested too deep or has too long a dotted key. The
 * byte limit is tested first, then one pass classifies each character by the string, comment or
 * plain text it stands in. Dots and brackets count in plain text alone. The first limit passed
 * sets a reason, which stops the pass and is handed back with the current line.
 */
#include "tools/tarnpack/description_bounds.h"

namespace tarnpack {
namespace {

enum class Place { Plain, Comment, Basic, Literal, MultiBasic, MultiLiteral };

class BoundsScan {
 public:
  explicit BoundsScan(std::string_view text) : m_text(text) {}

  bool Run(size_t& line, std::string& reason) {
    for (m_at = 0; m_at < m_text.size(); ++m_at) {
      const char c = m_text[m_at];
      if (c == '\n') {
        ++m_line;
        m_dots = 0;
        // A line break ends a comment and a one-line string, even one left unclosed, so later
        // lines are still counted; multi-line strings run on.
        if (m_place != Place::MultiBasic && m_place != Place::MultiLiteral) m_place = Place::Plain;
        continue;
      }
      switch (m_place) {
        case Place::Plain: Plain(c); break;
        case Place::Comment: break;
        case Place::Basic:
          if (c == '\\') SkipEscaped();
          else if (c == '"') m_place = Place::Plain;
          break;
        case Place::Literal:
          if (c == '\'') m_place = Place::Plain;
          break;
        case Place::MultiBasic:
          if (c == '\\') SkipEscaped();
          else if (c == '"') CloseMultiLine('"');
          break;
        case Place::MultiLiteral:
          if (c == '\'') CloseMultiLine('\'');
          break;
      }
      if (!m_reason.empty()) {
        line = m_line;
        reason = m_reason;
        return false;
      }
    }
    return true;
  }

 private:
  bool Run3(char quote) const {
    return m_at + 2 < m_text.size() && m_text[m_at + 1] == quote && m_text[m_at + 2] == quote;
  }

  void Plain(char c) {
    switch (c) {
      case '#': m_place = Place::Comment; break;
      case '"':
      case '\'':
        if (Run3(c)) {
          m_place = c == '"' ? Place::MultiBasic : Place::MultiLiteral;
          // Stops on the third quote; the loop in Run then steps past it.
          m_at += 2;
        } else {
          m_place = c == '"' ? Place::Basic : Place::Literal;
        }
        break;
      case '[':
      case '{':
        m_dots = 0;
        // The 32nd open bracket passes and the 33rd fails. A table header such as [a] closes
        // again, so it adds no lasting depth.
        if (++m_depth > kDescriptionMaxNesting)
          m_reason = "arrays and tables nest more than " + std::to_string(kDescriptionMaxNesting) +
                     " deep here, more than a description file takes";
        break;
      case ']':
      case '}':
        m_dots = 0;
        // Guards the unsigned count: a stray closing bracket at depth 0 would wrap it to a huge
        // value.
        if (m_depth > 0) --m_depth;
        break;
      case '=':
      case ',': m_dots = 0; break;
      case '.':
        // Parts are dots plus one: 31 dots make 32 parts and pass, the 32nd dot fails.
        if (++m_dots + 1 > kDescriptionMaxKeyParts)
          m_reason = "a key of more than " + std::to_string(kDescriptionMaxKeyParts) +
                     " dotted parts, more than a description file takes";
        break;
      default: break;
    }
  }

  // A backslash in a basic string escapes the next character; a line break
  // after it is still a line.
  void SkipEscaped() {
    // The line break is left for Run, which counts it.
    if (m_at + 1 < m_text.size() && m_text[m_at + 1] != '\n') ++m_at;
  }

  // Three quotes or more end a multi-line string (up to two of them may
  // belong to its text).
  void CloseMultiLine(char quote) {
    if (!Run3(quote)) return;
    while (m_at + 1 < m_text.size() && m_text[m_at + 1] == quote) ++m_at;
    m_place = Place::Plain;
  }

  std::string_view m_text;
  size_t m_at = 0;
  size_t m_line = 1;
  size_t m_dots = 0;   // dots since a key or value began
  size_t m_depth = 0;  // open arrays and tables
  Place m_place = Place::Plain;
  std::string m_reason;
};

}  // namespace

bool CheckDescriptionBounds(std::string_view text, size_t& line, std::string& reason) {
  if (text.size() > kDescriptionMaxBytes) {
    line = 1;
    // Counts the line breaks among the bytes within the limit, which gives the line of the first
    // byte beyond it.
    for (size_t i = 0; i < kDescriptionMaxBytes; ++i) line += text[i] == '\n';
    reason = "the file is larger than " + std::to_string(kDescriptionMaxBytes) +
             " bytes, more than a description file takes";
    return false;
  }
  return BoundsScan(text).Run(line, reason);
}

}  // namespace tarnpack
