#include "runtime/exceptions.h"

namespace cv {

EConvertError EConvertError::NotANumber(std::string_view text) {
  std::string message;
  message.reserve(text.size() + 48);
  message += '\'';
  message += text;
  message += "' は浮動小数点数ではありません";
  return EConvertError(std::move(message));
}

EZeroDivide::EZeroDivide() : EMathError("0 による浮動小数点数除算") {}
EInvalidOp::EInvalidOp() : EMathError("不正な浮動小数点数演算命令") {}
EOverflow::EOverflow() : EMathError("浮動小数点数のオーバーフロー") {}

EFCreateError::EFCreateError(std::string_view path, std::string_view reason)
    : Exception("ファイル " + std::string(path) + " を作成できません: " + std::string(reason)) {}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // A final multi-byte character always ends in a byte above '.', so Japanese
  // messages get their full stop too.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace cv
