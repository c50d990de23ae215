// Every record names its source the one way: the same keys in the same
// order at the head of each JSON line, and the same columns in CSV.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fitting/admittance.h"
#include "fitting/drt.h"
#include "fitting/fit_report.h"
#include "fitting/mos.h"
#include "measured/measured_data.h"
#include "measured/spectrum.h"
#include "report/admittance_report.h"
#include "report/drt_report.h"
#include "report/mos_report.h"
#include "report/provenance_report.h"
#include "report/report.h"
#include "report/spectrum_report.h"

namespace cv {
namespace {

// The first `n` keys of a JSON line, in order, "kind" left aside.
std::vector<std::string> HeadKeys(const std::string& line, size_t n) {
  std::vector<std::string> keys;
  const nlohmann::ordered_json object = nlohmann::ordered_json::parse(line);
  for (const auto& [key, value] : object.items())
    if (key != "kind" && keys.size() < n) keys.push_back(key);
  return keys;
}

CurveProvenance CircuitCurve() {
  CurveProvenance p;
  p.file = "E, \"1\".txt";
  p.index = 3;
  p.layout = "Gamry .DTA";
  p.direction = "up";
  p.c_from = "circuit";
  p.circuit = "rq";
  p.ceff = "brug";
  p.scale = "RHE";
  return p;
}

TEST(Provenance, EveryCurveRecordBeginsWithTheCurvesProvenance) {
  MeasuredCurve curve;
  static_cast<CurveProvenance&>(curve) = CircuitCurve();
  FitReport fit;
  static_cast<CurveProvenance&>(fit) = curve;
  const std::vector<std::string> want = {"file",  "curve",  "layout",  "frequency", "direction",
                                         "block", "c_from", "circuit", "ceff",      "scale"};
  for (const std::string& line :
       {CurveJsonLine(curve), FitJsonLine(fit), MosJsonLine(curve, MosResult{})}) {
    EXPECT_EQ(HeadKeys(line, want.size()), want) << line;
    const auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j["file"], curve.file);
    EXPECT_EQ(j["scale"], "RHE");
    EXPECT_EQ(j["ceff"], "brug");
  }
  // CSV: the same columns; the file's comma and quotes quoted.
  EXPECT_EQ(FitCsvHeader(false, false).rfind(CurveProvenanceCsvHeader() + ",", 0), 0u);
  EXPECT_EQ(FitCsvRow(fit, false, false)
                .rfind("\"E, \"\"1\"\".txt\",3,Gamry .DTA,,up,,circuit,rq,brug,RHE,", 0),
            0u);
}

TEST(Provenance, EverySpectrumRecordBeginsWithTheSpectrumsProvenance) {
  Spectrum s;
  s.file = "cell.z";
  s.index = 2;
  s.layout = "ZPlot .z";
  Drt drt;
  const std::vector<std::string> want = {"file", "spectrum", "layout"};
  for (const std::string& line :
       {SpectrumJsonLine(s, nullptr, nullptr), DrtJsonLine(s, drt, {}), DrtGammaJsonLine(s, drt)})
    EXPECT_EQ(HeadKeys(line, want.size()), want) << line;
  EXPECT_EQ(DrtGammaHeader().rfind(ProvenanceCsvHeader("spectrum") + ",", 0), 0u);
  EXPECT_EQ(KkCsvHeader().rfind(ProvenanceCsvHeader("spectrum") + ",", 0), 0u);

  AdmittanceCurve c;
  static_cast<Provenance&>(c) = s;
  const std::vector<std::string> admittance = {"file", "curve", "layout"};
  EXPECT_EQ(HeadKeys(InflectionJsonLine(c, Inflection{}), 3), admittance);
  EXPECT_EQ(InflectionCsvRow(c, Inflection{}).rfind("cell.z,2,ZPlot .z,", 0), 0u);
}

}  // namespace
}  // namespace cv
