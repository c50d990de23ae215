// The program's one command: read the four input boxes, fill the sweep state,
// empty both curves and run the sweep into them.
#pragma once

#include <string>
#include <string_view>

#include "model/capacitance_sweep.h"
#include "runtime/convert.h"

namespace cv {

// A curve of points in ascending x.
class PointSeries {
 public:
  virtual ~PointSeries() = default;
  // Removes every point.
  virtual void Clear() = 0;
  // Adds the point (x, y) after the last point whose x is <= x.
  virtual void AddXY(double x, double y) = 0;
};

// What the command needs of the window that runs it.
class CalculateHost {
 public:
  virtual ~CalculateHost() = default;
  // The current text of input box `box` (0 to 3: N, eps_r, Vbi, A), UTF-8.
  virtual std::string InputText(int box) = 0;
  // Series 0 shows C(V), series 1 shows 1/C^2.
  virtual PointSeries& Series(int index) = 0;
  // Shows `text` in the modal notice box; returns when it is dismissed.
  virtual void ShowNotice(std::string_view text) = 0;
  // The decimal separator the input texts are read with: the user's regional
  // one, unless the host reads texts that must mean the same everywhere.
  virtual std::string_view Separator() { return DecimalSeparator(); }
};

// The value of the elementary charge that every calculation uses (not 1.602e-19).
inline constexpr double kElementaryCharge = 1.6e-19;

// Converts the four texts in order into `state` (each stored before the next is
// read), sets the charge, clears both series, then runs the sweep into them.
// Conversion errors and arithmetic faults leave as exceptions; what was stored
// or drawn before them stays.
void CalculateCommand(SweepState& state, CalculateHost& host);

}  // namespace cv
