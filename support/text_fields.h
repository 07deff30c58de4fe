#pragma once
// Small text helpers shared by every layer: the fixed-width text fields of
// the on-disk records, token replacement, and the one "%s" of a string-table
// text. Header-only and without a formatting engine (the stub uses them).
#include <cstddef>
#include <cstring>
#include <string>

namespace tarn::text {

// The text of a fixed-width field: up to its first NUL, or all width bytes
// when the field holds none.
inline std::string FieldText(const char* field, std::size_t width) {
  const void* end = std::memchr(field, '\0', width);
  return std::string(field, end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : width);
}
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

// Copies text into a fixed-width field, NUL-terminated and zero-filled.
// False when it does not fit; the field then holds its first width - 1 bytes.
inline bool SetFieldText(char* field, std::size_t width, const std::string& text) {
  if (width == 0) return text.empty();
  std::memset(field, 0, width);
  const bool fits = text.size() < width;
  std::memcpy(field, text.data(), fits ? text.size() : width - 1);
  return fits;
}
template <std::size_t N>
bool SetFieldText(char (&field)[N], const std::string& text) {
  return SetFieldText(field, N, text);
}

// Replaces every occurrence of from in text, left to right, never looking
// inside what was put in; nothing when from is empty. How many there were.
template <class String>
int ReplaceAll(String& text, const String& from, const String& to) {
  if (from.empty()) return 0;
  int count = 0;
  for (std::size_t at = 0; (at = text.find(from, at)) != String::npos; at += to.size(), ++count)
    text.replace(at, from.size(), to);
  return count;
}
inline int ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  return ReplaceAll<std::string>(text, from, to);
}

// A string-table text with its first "%s" replaced by argument; unchanged
// without one. The argument is data: a '%' in it stays as it is.
template <class String>
String FillPlaceholder(String format, const String& argument) {
  static constexpr typename String::value_type kPlaceholder[] = {'%', 's', 0};
  const std::size_t at = format.find(kPlaceholder);
  if (at != String::npos) format.replace(at, 2, argument);
  return format;
}

// The same with two "%s": the first takes `first`, the next one after it
// `second` (never one that `first` brought in).
template <class String>
String FillPlaceholders(String format, const String& first, const String& second) {
  static constexpr typename String::value_type kPlaceholder[] = {'%', 's', 0};
  std::size_t at = format.find(kPlaceholder);
  if (at == String::npos) return format;
  format.replace(at, 2, first);
  at = format.find(kPlaceholder, at + first.size());
  if (at != String::npos) format.replace(at, 2, second);
  return format;
}

}  // namespace tarn::text
