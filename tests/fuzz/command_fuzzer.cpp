// The whole Calculate command on four arbitrary texts (the input split at
// newlines). Whatever the texts, it ends normally or with an exception of the
// family, and what it drew matches the MPFR model of the sweep.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command/calculate_command.h"
#include "reference/x87_reference.h"
#include "runtime/exceptions.h"
#include "test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::array<std::string, 4> texts;
  size_t box = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' && box < 3)
      ++box;
    else
      texts[box] += static_cast<char>(data[i]);
  }
  cv::SweepState state;
  cv::test::RecordingHost host(texts);
  std::string fault;
  try {
    cv::CalculateCommand(state, host);
  } catch (const cv::Exception& e) {
    fault = e.ClassName();
  }
  // The series are cleared only once all four texts converted; then the sweep
  // must match the model.
  if (host.events.empty()) return 0;
  const ref::SweepTrace want =
      ref::Sweep({state.DopingDensity, state.RelativePermittivity, state.BuiltInPotential,
                  state.JunctionArea, state.ElementaryCharge},
                 0.0);
  std::vector<std::string> events(host.events.begin() + 2, host.events.end());
  if (events != want.events || fault != want.fault) {
    std::fprintf(stderr, "mismatch: fault got '%s' want '%s'\n", fault.c_str(), want.fault.c_str());
    std::abort();
  }
  return 0;
}
