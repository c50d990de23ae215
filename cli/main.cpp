#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/cvsweep.h"

namespace {

// Writes through stdio straight to standard output, remembering the first
// failed write's reason.
class CheckedStdout : public std::streambuf {
 public:
  int error = 0;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (error) return 0;
    const size_t written = std::fwrite(s, 1, static_cast<size_t>(n), stdout);
    if (written != static_cast<size_t>(n)) error = errno ? errno : EIO;
    return static_cast<std::streamsize>(written);
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  int sync() override {
    if (!error && std::fflush(stdout) != 0) error = errno ? errno : EIO;
    return error ? -1 : 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  CheckedStdout buffer;
  std::ostream out(&buffer);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = cv::RunCvsweep(args, out, std::cerr);
  out.flush();
  // A full disk or a closed pipe is a failure, as in the core utilities.
  if (!buffer.error && std::fclose(stdout) != 0) buffer.error = errno ? errno : EIO;
  if (buffer.error) {
    std::cerr << "cvsweep: write error: " << std::strerror(buffer.error) << '\n';
    return 1;
  }
  return status;
}
