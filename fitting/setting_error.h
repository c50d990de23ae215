// A setting that cannot be used, in words that name it ("the frequency must
// be a number > 0 (Hz), not -5"); each front-end adds its own spelling.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace cv {

class SettingError : public std::invalid_argument {
 public:
  // `settings`: the names of the ones the refusal concerns ("ph",
  // "from,to"), where they are not the one just being set.
  explicit SettingError(const std::string& why, std::string settings = {})
      : std::invalid_argument(why), settings_(std::move(settings)) {}
  const std::string& Settings() const { return settings_; }

 private:
  std::string settings_;
};

}  // namespace cv
