#include <iostream>

#include "cli/cvsweep.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = cv::RunCvsweep(args, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
