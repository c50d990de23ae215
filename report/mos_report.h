// A MOS capacitor's analysis as cvsweep prints it: one JSON object per
// curve, or lines for people.
#pragma once

#include <string>

#include "fitting/mos.h"
#include "measured/measured_data.h"

namespace cv {

// One JSON object on one line: file, curve, frequency, type, type_from
// ("shape", "given"), Cox, Cox_stderr, Cmax, Cmin, long_extrapolation; with an
// area tox, C_FB, V_FB, V_FB_stderr, N, N_stderr, N_window [from, to], phi_F,
// L_D, V_T, V_midgap; Q_ox and N_ox with phi_ms; Rs and corrected; Dit_method
// with Dit_E, Dit and Dit_psi arrays; why, the notes. SI units; null where
// not computed.
std::string MosJsonLine(const MeasuredCurve& curve, const MosResult& result);

// The same for people: a few lines, units given.
std::string MosText(const MeasuredCurve& curve, const MosResult& result);

}  // namespace cv
