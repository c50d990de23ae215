// A JSON object written field by field on one line, numbers as ResultText
// gives them (shortest round-trip text), a value that is not a number as null.
#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "report/report.h"

namespace cv {

// `s` as a JSON string; bytes that are not UTF-8 become U+FFFD.
inline std::string JsonString(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A JSON array of numbers as ResultText gives them, null where not finite.
template <typename Numbers>
std::string JsonNumbers(const Numbers& values) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); ++i)
    text += (i ? "," : "") + (std::isfinite(values[i]) ? ResultText(values[i]) : "null");
  return text + "]";
}

// A JSON object written field by field, numbers as ResultText gives them.
class JsonObject {
 public:
  JsonObject& Add(const char* key, const std::string& value) {
    Key(key);
    text_ += JsonString(value);
    return *this;
  }
  JsonObject& Add(const char* key, const char* value) { return Add(key, std::string(value)); }
  JsonObject& Add(const char* key, double value) {
    Key(key);
    text_ += std::isfinite(value) ? ResultText(value) : "null";
    return *this;
  }
  JsonObject& Add(const char* key, std::optional<double> value) {
    return value ? Add(key, *value) : Null(key);
  }
  JsonObject& Add(const char* key, size_t value) {
    Key(key);
    text_ += std::to_string(value);
    return *this;
  }
  JsonObject& Add(const char* key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
    return *this;
  }
  JsonObject& Raw(const char* key, const std::string& json) {
    Key(key);
    text_ += json;
    return *this;
  }
  JsonObject& Null(const char* key) {
    Key(key);
    text_ += "null";
    return *this;
  }
  std::string Line() const { return text_ + "}\n"; }

 private:
  void Key(const char* key) {
    text_ += text_.size() > 1 ? "," : "";
    text_ += JsonString(key) + ":";
  }
  std::string text_ = "{";
};

}  // namespace cv
