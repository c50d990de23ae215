// Measured curves through the MOS capacitor's analysis, the same for cvsweep,
// the window and the Python module: the settings of the request, the area
// and the gate's polarity from the file where it states them.
#pragma once

#include <optional>
#include <vector>

#include "fitting/mos.h"
#include "measured/measured_data.h"
#include "pipeline/analysis_request.h"

namespace cv {

// The analysis's options from the request: εs from epsr (default 11.7), the
// area, the temperature (default 300 K), the constants and the MOS settings.
// Throws SettingError for a method that cannot go with the rest.
MosOptions MosOptionsOf(const AnalysisRequest& request);

// The gate's polarity in the file: -1 where its IC-CAP comment says "B-High,
// G-Low" (V applied to the substrate), else 1; the analysis's voltages are
// the file's times this. Safe on several threads.
double GateSign(const MeasuredCurve& curve);

// Analyses `high` with `low` where given (and, for the conductance method,
// `frequencies`: the file's curves at each frequency). The area: the
// options', else the file's, else an IC-CAP header's gate (MAIN.W × MAIN.L
// × MAIN.NF × MAIN.M); a file whose comment says "B-High, G-Low" applies V to
// the substrate, so that the gate's voltage is -V. Both are stated in `why`.
// Throws EFitError. Safe on several threads.
MosResult AnalyzeMosCurves(const MeasuredCurve& high, const MeasuredCurve* low, MosOptions options,
                           const std::vector<MeasuredCurve>& frequencies = {});

// The curves of one file as the analysis takes them: with several
// frequencies, the lowest is the low-frequency curve and the highest (or the
// one nearest `frequency`) the analysed; for the conductance method every
// frequency's first curve.
struct MosCurves {
  std::vector<MeasuredCurve> high;
  std::optional<MeasuredCurve> low;
  std::vector<MeasuredCurve> frequencies;
};
// Throws EInOutError where `frequency` selects nothing.
MosCurves PickMosCurves(std::vector<MeasuredCurve> curves, std::optional<double> frequency,
                        bool conductance);

}  // namespace cv
