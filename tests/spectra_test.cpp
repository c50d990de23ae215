// Impedance spectra: the public exports of several potentiostats where they
// lie, and small files of each layout written here from the vendors'
// descriptions, with impedance from an Rs-(Rp‖C) model.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "measured/measured_data.h"
#include "measured/spectrum.h"
#include "pipeline/analysis_request.h"
#include "runtime/exceptions.h"
#include "scratch_folder.h"

namespace cv {
namespace {

const std::string kSpectra = CVPLOT_PUBLIC_SPECTRA;

bool HaveSpectra() {
  struct stat st {};
  return ::stat(kSpectra.c_str(), &st) == 0;
}

TEST(PublicSpectra, EachVendorsFileReadsAtItsPotential) {
  if (!HaveSpectra()) GTEST_SKIP() << "no " << kSpectra << " beside the project";
  struct {
    const char* file;
    const char* layout;
    double potential;
    size_t points;
    double first_f, first_re, first_im;
  } cases[] = {
      // VDC -0.05 V against the open-circuit potential EOC -0.2919803 V; the
      // OCVCURVE table before ZCURVE is passed over.
      {"eis-impedancepy/exampleDataGamry.DTA", "Gamry .DTA", -0.05 + -0.2919803, 72, 200015.6,
       825.8584, -1367.239},
      {"eis-impedancepy/exampleDataCHInstruments.txt", "CH Instruments A.C. Impedance", 0, 73,
       9.961e4, 98.91, -2.748},
      {"eis-impedancepy/exampleDataZPlot.z", "ZPlot .z", 0, 21, 3e5, 147.77, -11.335},
      {"eis-impedancepy/exampleDataAutolab.txt", "ZPlotW text", 0, 41, 10000, 0.013785863964281,
       0.007191946305823},
      {"eis-nomad/EISPOT.DTA", "Gamry .DTA", 0, 61, 1000020, 7.281014, -1.217636},
      // |Z| and phase in big-endian doubles; the potential from the header
      // text ("0.0255V, Ampl: 10mV"), never the name "000_mvdc".
      {"eis-zahner-diode/000_mvdc.ism", "Zahner .ism", 0.0255, 38, 100,
       8636.949499198408 * std::cos(-0.018554562288285732),
       8636.949499198408 * std::sin(-0.018554562288285732)},
      {"eis-nomad/02_peis_ocv.ism", "Zahner .ism", -0.2685, 66, 200000, 0, 0},
      // A sweep that starts mid-range, rises, then falls: in the file's order.
      {"eis-zahner-diode/rc-data.ism", "Zahner .ism", 0.9995, 75, 1049.3, 0, 0},
      // ZIm holds -Z''.
      {"eis-palmsens/eis_5freq.pssession", "PalmSens .pssession", 0, 5, 200000, 569.666,
       -32.340022},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.file);
    const auto spectra = ReadSpectra(kSpectra + "/" + t.file);
    ASSERT_EQ(spectra.size(), 1u);
    const Spectrum& s = spectra[0];
    EXPECT_EQ(s.layout, t.layout);
    ASSERT_TRUE(s.potential.has_value());
    EXPECT_EQ(*s.potential, t.potential);
    ASSERT_EQ(s.frequency.size(), t.points);
    EXPECT_EQ(s.frequency[0], t.first_f);
    if (t.first_re != 0) {
      EXPECT_EQ(s.z_real[0], t.first_re);
      EXPECT_EQ(s.z_imag[0], t.first_im);
    }
  }
  EXPECT_EQ(ReadSpectra(kSpectra + "/eis-palmsens/eis_5freq.pssession")[0].channel, 7);
  // Nothing passed over without a word: the open-circuit table before ZCURVE.
  EXPECT_EQ(ReadSpectra(kSpectra + "/eis-impedancepy/exampleDataGamry.DTA")[0].notes,
            std::vector<std::string>{"table OCVCURVE (no impedance) passed over"});
  // The C-V reader passes over the OCVCURVE table before ZCURVE, whose unit
  // "V vs. Ref." it once refused.
  EXPECT_EQ(ReadMeasuredFile(kSpectra + "/eis-impedancepy/exampleDataGamry.DTA").size(), 72u);
  // EC-Lab's binary: 228 rows of 29 columns, 12 sweeps of 19 frequencies at
  // four potentials, Re(Z) and -Im(Z) as 4-byte floats.
  const auto mpr = ReadSpectra(kSpectra + "/eis-nomad/PEIS_nesd.mpr");
  ASSERT_EQ(mpr.size(), 12u);
  EXPECT_EQ(mpr[0].layout, "EC-Lab .mpr");
  EXPECT_EQ(mpr[0].frequency.size(), 19u);
  EXPECT_EQ(mpr[0].frequency[0], 1000.3201904296875);
  EXPECT_EQ(mpr[0].z_real[0], 1489.2513427734375);
  EXPECT_EQ(mpr[0].z_imag[0], -134.5564422607422);
  EXPECT_NEAR(*mpr[0].potential, 0.25, 1e-3);
  EXPECT_NEAR(*mpr[4].potential, 0.5, 1e-3);
}

// Z of Rs-(Rp‖C) at f.
std::complex<double> Rc(double f) {
  const std::complex<double> j(0, 1);
  return 10.0 + 1000.0 / (1.0 + j * 2.0 * M_PI * f * 1000.0 * 1e-6);
}

// A row of f, Z', Z'' in units of `unit` (1e3: kHz and kΩ).
std::string Row(double f, const char* sep, bool minus_imag = false, double unit = 1) {
  const auto z = Rc(f);
  char text[128];
  std::snprintf(text, sizeof text, "%.9g%s%.9g%s%.9g", f / unit, sep, z.real() / unit, sep,
                (minus_imag ? -z.imag() : z.imag()) / unit);
  return text;
}

TEST(Spectra, EachLayoutOfOwnFixtures) {
  struct {
    const char* name;
    std::string text;
    std::vector<double> potentials;  // per spectrum
    size_t points;                   // of the first
  } cases[] = {
      {"Gamry, VDC not against EOC, aborted mid-table",
       "EXPLAIN\nTAG\tEISPOT\nVDC\tPOTEN\t0.25\tF\tDC Voltage (V)\nZCURVE\tTABLE\n"
       "\tPt\tFreq\tZreal\tZimag\n\t#\tHz\tohm\tohm\n\t0\t" +
           Row(1000, "\t") + "\n\t1\t" + Row(100, "\t") + "\n\t2\t" + Row(10, "\t") +
           "\nEXPERIMENTABORTED\tTOGGLE\tT\tExperiment Aborted\n",
       {0.25},
       3},
      {"CH Instruments",
       "Feb. 20, 2020   15:55:08\nA.C. Impedance\n\nInit E (V) = -0.4\n\n"
       "Freq/Hz, Z'/ohm, Z\"/ohm, Z/ohm, Phase/deg\n\n" +
           Row(1000, ", ") + ", 1, 1\n" + Row(100, ", ") + ", 1, 1\n",
       {-0.4},
       2},
      {"ZPlotW at two biases",
       "\"ZPlotW Data File: Version 3.5\"\n\"\"\n0,2,0,1,0.1,10000\n4\n"
       "\"  Freq (Hz)    Ampl     Bias   Time(Sec)   Z'(a)    Z''(b)\"\n"
       "1000,0.01,0.1,0," +
           Row(1000, ",").substr(Row(1000, ",").find(',') + 1) + "\n100,0.01,0.1,1," +
           Row(100, ",").substr(Row(100, ",").find(',') + 1) + "\n1000,0.01,0.2,2," +
           Row(1000, ",").substr(Row(1000, ",").find(',') + 1) + "\n100,0.01,0.2,3," +
           Row(100, ",").substr(Row(100, ",").find(',') + 1) + "\n",
       {0.1, 0.2},
       2},
      {"a delimited table at two potentials, -Im(Z)",
       "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n" + Row(1000, "\t", true) + "\t0.3\n" +
           Row(100, "\t", true) + "\t0.3\n" + Row(10, "\t", true) + "\t0.3\n" +
           Row(1000, "\t", true) + "\t0.5\n" + Row(100, "\t", true) + "\t0.5\n",
       {0.3, 0.5},
       3},
      {"kHz, kΩ and mV, each scaled once",
       "f (kHz)\tZ' (kOhm)\tZ'' (kOhm)\tE (mV)\n" + Row(1000, "\t", false, 1e3) + "\t300\n" +
           Row(100, "\t", false, 1e3) + "\t300\n",
       {0.3},
       2},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const auto spectra = ParseSpectra(t.text, "fixture");
    ASSERT_EQ(spectra.size(), t.potentials.size());
    for (size_t k = 0; k < spectra.size(); ++k) {
      ASSERT_TRUE(spectra[k].potential.has_value());
      EXPECT_NEAR(*spectra[k].potential, t.potentials[k], 1e-12);
    }
    const Spectrum& s = spectra[0];
    ASSERT_EQ(s.frequency.size(), t.points);
    for (size_t i = 0; i < s.frequency.size(); ++i) {
      const auto z = Rc(s.frequency[i]);
      EXPECT_NEAR(s.z_real[i], z.real(), 1e-6 * std::abs(z));
      EXPECT_NEAR(s.z_imag[i], z.imag(), 1e-6 * std::abs(z));  // capacitive: Z'' < 0
    }
  }
}

// A session file as PalmSens writes it: UTF-16LE with a byte order mark,
// bytes after the last '}', keys in any case.
std::string Session(const std::string& json) {
  std::string bytes = "\xFF\xFE";
  for (char c : json) {
    bytes += c;
    bytes += '\0';
  }
  return bytes + "\xFF\xFE";
}

TEST(Spectra, PalmSensSessionsSplitByPotentialAndSkipOtherMethods) {
  const std::string json =
      R"({"measurements":[{"title":"Cyclic Voltammetry","dataset":{"values":[]}},)"
      R"({"Title":"Impedance Spectroscopy","EISDataList":[{"Title":"CH 2: scan","DataSet":{"Values":[)"
      R"({"Description":"Frequency","DataValues":[{"V":1000},{"V":100},{"V":1000},{"V":100}]},)"
      R"({"Description":"ZRe","DataValues":[{"V":11},{"V":12},{"V":13},{"V":14}]},)"
      R"({"Description":"ZIm","Unit":{"Q":"-Z''"},"DataValues":[{"V":5},{"V":6},{"V":7},{"V":8}]},)"
      R"({"description":"potential","DataValues":[{"V":-0.1},{"V":-0.1},{"V":0.1},{"V":0.1}]}]}}]}]})";
  const auto spectra = ParseSpectra(Session(json), "scan.pssession");
  ASSERT_EQ(spectra.size(), 2u);
  EXPECT_EQ(spectra[0].potential, -0.1);
  EXPECT_EQ(spectra[1].potential, 0.1);
  EXPECT_EQ(spectra[1].channel, 2);
  EXPECT_EQ(spectra[1].z_imag, (Values{-7, -8}));
  ASSERT_EQ(spectra[0].notes.size(), 1u);
  EXPECT_EQ(spectra[0].notes[0],
            "measurement 'Cyclic Voltammetry' holds no impedance, passed over");
}

TEST(Spectra, RefusalsNameTheFileAndTheCause) {
  struct {
    const char* name;
    std::string bytes;
    const char* starts;
  } cases[] = {
      {"a session cut short", Session(R"({"Measurements":[{"Title":"x"},{"DataSet":{"Values":[)"),
       "cut.pssession: the session's JSON cannot be read"},
      {"a session without impedance", Session(R"({"Measurements":[{"Title":"CV"}]})"),
       "cut.pssession: no impedance measurement in the session (only CV)"},
      {"Gamry without ZCURVE", "EXPLAIN\nTAG\tCV\nCURVE\tTABLE\n\tPt\tV\n\t#\tV\n\t0\t1\n",
       "cut.pssession: no ZCURVE table of impedance"},
      {"CH Instruments, a row cut short", "x\nA.C. Impedance\nFreq/Hz, Z'/ohm, Z\"/ohm\n100, 5\n",
       "cut.pssession:4: not a row"},
      {"a table without impedance", "V\tC\n1\t2\n", "cut.pssession: no frequency with Z' and Z''"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    try {
      ParseSpectra(t.bytes, "cut.pssession");
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message().rfind(t.starts, 0), 0u) << e.Message();
    }
  }
}

}  // namespace
}  // namespace cv

namespace cv {
namespace {

using test::Folder;

// An n-type electrode (N 1e24 m^-3, flat band -0.5 V, εr 30, 1 cm²) behind
// Rs 20 Ω, its space charge a CPE with n = 0.92 whose Brug capacitance is the
// depletion capacitance, measured at 21 potentials, one file each.
void Electrode(const Folder& folder) {
  const double q = 1.6e-19, e0 = 8.8454e-12, eps = 30, area = 1e-4, n_d = 1e24, efb = -0.5;
  const double kt = 1.380649e-23 * 300 / q, rs = 20, rp = 1e5, n = 0.92;
  for (int k = 0; k < 21; ++k) {
    const double e = -0.3 + 0.05 * k;
    const double c = 1 / std::sqrt(2 * (e - efb - kt) / (q * e0 * eps * area * area * n_d));
    const double qq = std::pow(c, n) * std::pow(1 / rs + 1 / rp, 1 - n);
    std::string text = "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n";
    for (int i = 0; i < 43; ++i) {
      // A frequency off by a few parts in 10^4 between files, as instruments' are.
      const double f = 1e5 * std::pow(10.0, -6.0 * i / 42) * (1 + 3e-4 * (k % 3));
      const std::complex<double> jwn = std::polar(std::pow(2 * M_PI * f, n), M_PI * n / 2);
      const std::complex<double> z = rs + rp / (1.0 + rp * qq * jwn);
      char row[160];
      std::snprintf(row, sizeof row, "%.10g\t%.10g\t%.10g\t%.4f\n", f, z.real(), -z.imag(), e);
      text += row;
    }
    char name[16];
    std::snprintf(name, sizeof name, "E%02d.txt", k);
    folder.Write(name, text);
  }
}

TEST(CombinedSpectra, TheElectrodesDopingAndFlatBandThroughTheCircuit) {
  Folder folder;
  Electrode(folder);
  AnalysisRequest r;
  SetText(r, *FindOption("circuit"), "rq");
  SetNumber(r, *FindOption("epsr"), 30);
  SetNumber(r, *FindOption("area"), 1e-4);
  SetNumber(r, *FindOption("temperature"), 300);
  FinishRequest(r);
  const auto curves = ReadCombined({folder.Path()}, r);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0].c_from, "circuit");
  EXPECT_EQ(curves[0].voltage.size(), 21u);
  const FitReport fit = FitCurve(curves[0], r.settings);
  EXPECT_EQ(fit.circuit, "rq");
  EXPECT_EQ(fit.ceff, "brug");
  EXPECT_NEAR(fit.result.doping / 1e24, 1, 1e-6);
  EXPECT_NEAR(*fit.result.built_in_corrected, -0.5, 1e-6);

  // C at one frequency by the series model: the known trap of a CPE.
  AnalysisRequest single;
  SetNumber(single, *FindOption("frequency"), 1000);
  SetNumber(single, *FindOption("epsr"), 30);
  SetNumber(single, *FindOption("area"), 1e-4);
  FinishRequest(single);
  const auto at_1k = ReadCombined({folder.Path()}, single);
  ASSERT_EQ(at_1k.size(), 1u);
  EXPECT_EQ(at_1k[0].voltage.size(), 21u);  // the files' 1 kHz points, matched within 1 %
  EXPECT_GT(FitCurve(at_1k[0], single.settings).result.doping, 1.5e24);
}

TEST(CombinedSpectra, RefusalsNameTheFile) {
  Folder folder;
  const std::string no_potential =
      folder.Write("a.txt", "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\n1000\t10\t5\n100\t12\t50\n");
  AnalysisRequest r;
  FinishRequest(r);
  try {
    ReadCombined({no_potential}, r);
    ADD_FAILURE();
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), no_potential +
                               ": no potential stated for spectrum 1 (the header, a potential "
                               "column or a bias column gives it)");
  }
  AnalysisRequest bad;
  SetText(bad, *FindOption("ceff"), "hsu");
  EXPECT_THROW(FinishRequest(bad), SettingError);  // the rule of a CPE without one
}

}  // namespace
}  // namespace cv
