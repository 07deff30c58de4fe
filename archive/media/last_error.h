#pragma once
// Why the last call of a library object failed, in words and with the path
// it concerned. The integer result stays the answer; this text is set where
// the failure happens, so a tool can say more than the code does. One string,
// no formatting engine: the stub carries this code too.
#include <string>

class CLastError {
 public:
  // "path: what" (only what when path is empty); gives result back so that a
  // failure site reads `return m_error.Set(TARN_ERR_WRITE, path, "...")`.
  int Set(int result, const std::string& path, const std::string& what) {
    m_text = path.empty() ? what : path + ": " + what;
    return result;
  }
  // Takes a lower layer's text as it is; keeps the current one when that is
  // empty (the lower layer said nothing about this failure).
  int Pass(int result, const std::string& text) {
    if (!text.empty()) m_text = text;
    return result;
  }
  void Clear() { m_text.clear(); }
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
};
