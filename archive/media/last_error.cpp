/*
 * Builds one error text in place: Set starts it afresh, Add extends it and Pass replaces it with a
 * non-empty lower-layer text, while the result code goes straight back to the caller.
 */
#include "archive/media/last_error.h"

int CLastError::Set(int result, const char* path, const char* what) {
  m_text.clear();
  if (path && *path) {
    m_text = path;
    m_text += ": ";
  }
  m_text += what;
  return result;
}

CLastError& CLastError::Add(const char* text) {
  m_text += text;
  return *this;
}

CLastError& CLastError::Add(int64_t number) {
  // Digits fill from the end; a magnitude up to 2^63 needs 19.
  char digits[21];
  char* at = digits + sizeof(digits);
  // By magnitude, so that the most negative number converts too.
  uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) m_text += '-';
  m_text.append(at, digits + sizeof(digits));
  return *this;
}

int CLastError::Pass(int result, const std::string& text) {
  if (!text.empty()) m_text = text;
  return result;
}
