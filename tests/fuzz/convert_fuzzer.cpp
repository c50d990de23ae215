// The conversion on arbitrary bytes, checked against the MPFR model: every
// text must give the same double or the same error class. The first byte
// picks the decimal separator ("." or ",") and is part of the text too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reference/x87_reference.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char separator = size > 0 && (data[0] & 1) ? ',' : '.';
  std::string got;
  try {
    got = ref::Repr(cv::TextToDouble(text, std::string(1, separator)));
  } catch (const cv::Exception& e) {
    got = e.ClassName();
  }
  const std::string want = ref::Convert(text, separator);
  if (got != want) {
    std::fprintf(stderr, "mismatch: got %s, want %s\n", got.c_str(), want.c_str());
    std::abort();
  }
  return 0;
}
