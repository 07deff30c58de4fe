#pragma once
// Why the last call of a library object failed, in words and with the path
// it concerned. The integer result stays the answer; this text is set where
// the failure happens, so a tool can say more than the code does. One string
// and no formatting engine, built out of line with Add: the stub carries
// this code too, and every failure site stays a few calls.
#include <cstdint>
#include <string>

class CLastError {
 public:
  // "path: what" (only what when path is null or empty); gives result back
  // so that a failure site reads `return m_error.Set(TARN_ERR_WRITE, path, "...")`.
  int Set(int result, const char* path, const char* what);
  int Set(int result, const char* path, const std::string& what) { return Set(result, path, what.c_str()); }
  // Appends text or a number in decimal to what Set began.
  CLastError& Add(const char* text);
  CLastError& Add(const std::string& text) { return Add(text.c_str()); }
  CLastError& Add(int64_t number);
  // Takes a lower layer's text as it is; keeps the current one when that is
  // empty (the lower layer said nothing about this failure).
  int Pass(int result, const std::string& text);
  void Clear() { m_text.clear(); }
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
};
