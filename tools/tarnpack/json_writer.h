#pragma once
// A flat JSON object written key by key, for commands that print one record.
// Strings are quoted with JsonQuote (bytes above 0x7F become \u00XX).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/tarnpack/json_util.h"

namespace tarnpack {

class JsonObjectWriter {
 public:
  JsonObjectWriter& String(const char* key, const std::string& value) { return Raw(key, JsonQuote(value)); }
  JsonObjectWriter& Number(const char* key, uint64_t value) { return Raw(key, std::to_string(value)); }
  JsonObjectWriter& Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }
  JsonObjectWriter& Null(const char* key) { return Raw(key, "null"); }
  JsonObjectWriter& Strings(const char* key, const std::vector<std::string>& values) {
    std::string list = "[";
    for (size_t i = 0; i < values.size(); ++i) list += (i ? "," : "") + JsonQuote(values[i]);
    return Raw(key, list + "]");
  }
  // value must already be valid JSON text.
  JsonObjectWriter& Raw(const char* key, const std::string& value) {
    text_ += text_.empty() ? "{" : ",";
    text_ += JsonQuote(key) + ":" + value;
    return *this;
  }
  std::string Finish() const { return (text_.empty() ? "{" : text_) + "}"; }

 private:
  std::string text_;
};

}  // namespace tarnpack
