// The variants each impedance layout comes in (versions, decimal commas,
// missing comment blocks, header sizes, channels, several measurements in
// one file), as the vendors' documentation and public readers describe them,
// written here with impedance from an Rs-(Rp‖C) model; and the refusals of
// files that look like a layout and break its rules.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "measured/measured_data.h"
#include "measured/spectrum.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

using Cx = std::complex<double>;

// Z of Rs 10 Ω, Rp 1 kΩ ‖ C 1 µF at f.
Cx Model(double f) {
  return 10.0 + 1000.0 / Cx(1.0, 2 * M_PI * f * 1000.0 * 1e-6);
}

const std::vector<double> kFreqs = {1e5, 1e4, 1e3, 100, 10, 1};

std::string G(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", x);
  return text;
}

std::string Commas(std::string s) {
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

// ---- Gamry .DTA
const std::string kZHead =
    "\tPt\tTime\tFreq\tZreal\tZimag\tZsig\tZmod\tZphz\tIdc\tVdc\n"
    "\t#\ts\tHz\tohm\tohm\tV\tohm\t\xC2\xB0\tA\tV\n";

std::string GamryRows(const std::vector<double>& vdc, bool comma = false) {
  std::string out;
  for (size_t i = 0; i < vdc.size(); ++i) {
    const double f = kFreqs[i % kFreqs.size()];
    const Cx z = Model(f);
    std::string row = "\t" + std::to_string(i) + "\t" + G(i) + "\t" + G(f) + "\t" + G(z.real()) +
                      "\t" + G(z.imag()) + "\t1\t" + G(std::abs(z)) + "\t0\t1e-6\t" + G(vdc[i]);
    out += (comma ? Commas(row) : row) + "\n";
  }
  return out;
}

std::vector<double> Repeat(std::vector<double> levels, size_t each) {
  std::vector<double> v;
  for (double x : levels) v.insert(v.end(), each, x);
  return v;
}

// ---- Zahner .ism: big-endian, strings with their letters' case swapped.
std::string Ism(const std::vector<double>& f, const std::vector<std::string>& texts) {
  std::string b("\0\0\xFF\xFF\xFF\xFE", 6);
  const uint64_t last = f.size() - 1;
  for (int k = 5; k >= 0; --k) b += static_cast<char>(last >> (8 * k) & 0xFF);
  auto put = [&](double x) {
    uint64_t u;
    std::memcpy(&u, &x, 8);
    for (int k = 7; k >= 0; --k) b += static_cast<char>(u >> (8 * k) & 0xFF);
  };
  for (double x : f) put(x);
  for (double x : f) put(std::abs(Model(x)));
  for (double x : f) put(std::arg(Model(x)));
  for (size_t i = 0; i < f.size(); ++i) put(static_cast<double>(i));
  for (size_t i = 0; i < f.size(); ++i) b += std::string("\0\x64", 2);
  for (std::string t : texts) {
    for (char& c : t)
      c = std::isupper(static_cast<unsigned char>(c))   ? std::tolower(c)
          : std::islower(static_cast<unsigned char>(c)) ? std::toupper(c)
                                                        : c;
    b += static_cast<char>(t.size() >> 8);
    b += static_cast<char>(t.size() & 0xFF);
    b += t;
  }
  return b;
}

// ---- EC-Lab .mpr
template <typename T>
std::string Le(T x) {
  std::string s(sizeof x, '\0');
  std::memcpy(s.data(), &x, sizeof x);
  return s;
}

size_t MprWidth(uint16_t id) {
  switch (id) {
    case 4:
    case 438:
    case 11:
      return 8;
    case 39:
    case 131:
      return 2;
    case 1:
    case 3:
      return 0;
    default:
      return 4;
  }
}

// How a data module gives its columns: a two-byte count and ids, the rows
// from byte 1007 (EC-Lab 11.50 on); a one-byte count, two-byte ids, rows
// from 405 (versions 2); a one-byte count and ids, rows from 100 (oldest).
enum class Ids { Wide, Version2, Narrow };

// A file of three modules; `v1`: the header of files before EC-Lab 11.50.
std::string Mpr(const std::vector<uint16_t>& ids, const std::vector<double>& potentials,
                bool v1 = false, Ids layout = Ids::Wide) {
  std::string data = Le<uint32_t>(static_cast<uint32_t>(potentials.size() * kFreqs.size()));
  if (layout == Ids::Wide)
    data += Le<uint16_t>(static_cast<uint16_t>(ids.size()));
  else
    data += static_cast<char>(ids.size());
  for (uint16_t id : ids)
    data += layout == Ids::Narrow ? std::string(1, static_cast<char>(id)) : Le(id);
  data.resize(layout == Ids::Wide ? 1007 : layout == Ids::Version2 ? 405 : 100, '\0');
  for (double e : potentials)
    for (double f : kFreqs) {
      const Cx z = Model(f);
      bool flag = false;
      for (uint16_t id : ids) {
        const double v = id == 32                           ? f
                         : id == 37                         ? z.real()
                         : id == 38                         ? -z.imag()
                         : id == 77 || id == 174 || id == 6 ? e
                                                            : 1.0;
        const size_t w = MprWidth(id);
        if (w == 0 && !flag) data += '\x01', flag = true;
        if (w == 8) data += Le(v);
        if (w == 4) data += Le(static_cast<float>(v));
        if (w == 2) data += Le<uint16_t>(1);
      }
    }
  auto module = [&](std::string name, const std::string& bytes) {
    name.resize(10, ' ');
    std::string long_name = name;
    long_name.resize(25, ' ');
    const std::string length = Le<uint32_t>(static_cast<uint32_t>(bytes.size()));
    return "MODULE" + name + long_name +
           (v1 ? length + Le<uint32_t>(0) + "10/25/18"
               : "\xFF\xFF\xFF\xFF" + length + Le<uint32_t>(0) + Le<uint32_t>(11) + "10/25/24") +
           bytes;
  };
  return "BIO-LOGIC MODULAR FILE\x1a" + std::string(25, ' ') + std::string(4, '\0') +
         module("VMP Set", std::string(100, '\0')) + module("VMP data", data) +
         module("VMP LOG", std::string(300, '\0'));
}

// ---- PalmSens .pssession: UTF-16LE JSON.
std::string PssessionBytes(const std::string& json) {
  std::string bytes = "\xFF\xFE";
  for (char c : json) bytes += c, bytes += '\0';
  return bytes;
}

std::string Array(const char* description, const std::vector<double>& v) {
  std::string s = std::string(R"({"Description":")") + description + R"(","DataValues":[)";
  for (size_t i = 0; i < v.size(); ++i)
    s += (i ? "," : "") + std::string(R"({"V":)") + G(v[i]) + "}";
  return s + "]}";
}

// The arrays of a scan at `potentials`, five frequencies each, the
// potential off by `noise` V from point to point.
std::string ScanArrays(const std::vector<double>& potentials, double noise = 0) {
  std::vector<double> f, re, im, e;
  for (double p : potentials)
    for (size_t i = 0; i < 5; ++i) {
      const Cx z = Model(kFreqs[i]);
      f.push_back(kFreqs[i]);
      re.push_back(z.real());
      im.push_back(-z.imag());
      e.push_back(p + noise * (static_cast<double>(i % 3) - 1));
    }
  return Array("Frequency", f) + "," + Array("ZRe", re) + "," + Array("ZIm", im) + "," +
         Array("potential", e);
}

// ---- Ivium .idf/.ids: binary bytes, then key=value lines and primary data.
std::string Ivium(const std::vector<std::pair<std::string, double>>& sets, bool comma = false,
                  const char* method = "Impedance") {
  std::string t = "Version=11\r\n";
  for (const auto& [title, e] : sets) {
    t += "Title=" + title + "\r\nMethod=" + method + "\r\nE=" + G(e) +
         "\r\nMconfig=x\r\nprimary_data\r\n3\r\n" + std::to_string(kFreqs.size()) + "\r\n";
    for (double f : kFreqs) {
      char row[80];
      std::snprintf(row, sizeof row, "%12.5E %12.5E %12.5E", Model(f).real(), Model(f).imag(), f);
      t += (comma ? Commas(row) : std::string(row)) + "\r\n";
    }
  }
  return std::string(16, '\0') + std::string("\xFB\0\0\0\r\0", 6) + t;
}

std::string Table(const std::string& head, const std::string& names, std::string (*row)(double)) {
  std::string t = head + names + "\n";
  for (double f : kFreqs) t += row(f) + "\n";
  return t;
}

// Gamry's Mott-Schottky experiment: one CURVE table, four frequencies at
// each of three potentials, Vf measured beside the applied Vdc.
std::string MottSchottky() {
  std::string ms =
      "EXPLAIN\nTAG\tMOTTSCHOTTKY\nCURVE\tTABLE\n"
      "\tPt\tT\tVf\tFreq\tZreal\tZimag\tZsig\tZmod\tZphz\tIdc\tVdc\tIERange\n"
      "\t#\ts\tV vs. Ref.\tHz\tohm\tohm\tV\tohm\t\xC2\xB0\tA\tV\t#\n";
  for (double e : {-0.2, 0.0, 0.2})
    for (size_t i = 0; i < 4; ++i) {
      const Cx z = Model(kFreqs[i]);
      ms += "\t0\t0\t" + G(e + 1e-4) + "\t" + G(kFreqs[i]) + "\t" + G(z.real()) + "\t" +
            G(z.imag()) + "\t1\t1\t0\t0\t" + G(e) + "\t5\n";
    }
  return ms;
}

TEST(SpectraVariants, EachReadAtItsPotentialsWithTheModelsImpedance) {
  const std::string zn = "Freq(Hz)\tAmpl\tBias\tTime(Sec)\tZ'(a)\tZ''(b)\tGD\tErr\tRange\n";
  auto zrows = [](double bias, const char* sep) {
    std::string out;
    for (double f : kFreqs)
      out += G(f) + sep + "0.01" + sep + G(bias) + sep + "1" + sep + G(Model(f).real()) + sep +
             G(Model(f).imag()) + sep + "0" + sep + "0" + sep + "3\n";
    return out;
  };
  const std::string zw =
      "\"  Freq (Hz)    Ampl     Bias   Time(Sec)   Z'(a)    Z''(b)    GD   Err   Range\"\n";
  const std::string ms = MottSchottky();
  std::string alternating = "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n";
  for (int k = 0; k < 12; ++k) {
    const double f = k < 6 ? kFreqs[k] : kFreqs[11 - k];
    alternating += G(f) + "\t" + G(Model(f).real()) + "\t" + G(-Model(f).imag()) + "\t" +
                   (k < 6 ? "0.1" : "0.2") + "\n";
  }
  const std::string ri = "freq/Hz\tZ'/Ohm\tZ''/Ohm";
  auto ri_row = [](double f) {
    return G(f) + "\t" + G(Model(f).real()) + "\t" + G(Model(f).imag());
  };
  auto y_row = [](double f) {
    const Cx y = 1.0 / Model(f);
    return G(f) + "\t" + G(y.real()) + "\t" + G(y.imag()) + "\t0.2";
  };
  auto phase_row = [](double f) {
    return G(f) + "\t" + G(std::abs(Model(f))) + "\t" + G(std::arg(Model(f)) * 180 / M_PI) +
           "\t0.3";
  };
  const std::vector<double> p4 = {0.0, 0.1, 0.2, 0.3};
  std::string channels;
  for (int c = 1; c <= 3; ++c)
    channels += std::string(c > 1 ? "," : "") + R"({"Title":"CH )" + std::to_string(c) +
                R"(: scan","DataSet":{"Values":[)" + ScanArrays(p4) + "]}}";
  struct {
    const char* name;
    std::string bytes;
    std::vector<double> potentials;
    std::vector<int> channels;  // per spectrum, where the file gives them
    size_t points;              // of each spectrum
  } cases[] = {
      {"ZPlotW 2.6b: a quoted \"Frequency\" line before the names",
       "\"ZPlotW Data File: Version 2.6b\"\n\"Frequency Sweep\"\n\"\"\n0,2,0,1,0.1,10000\n6\n" +
           zw + zrows(0, ","),
       {0},
       {},
       6},
      {"ZPlotW without a names line: ZPlot's order after the count",
       "\"ZPlotW Data File: Version 2.6b\"\n\"\"\n0,2,0,1,0.1,10000\n6\n" + zrows(0.05, ","),
       {0.05},
       {},
       6},
      {"ZPlot .z without its comment block",
       "ZPLOT2 ASCII\nEnd Comments\n" + zrows(0, "\t"),
       {0},
       {},
       6},
      {"ZPlot .z without End Comments", "ZPLOT2 ASCII\n" + zrows(0.1, "\t"), {0.1}, {}, 6},
      {"ZPlot .z, the names early in the block and two biases",
       "ZPLOT2 ASCII\n  Measured Data, ZPlot:  2.6b\n  " + zn +
           "  Data Points: 12\nEnd Comments\n" + zrows(0.1, "\t") + zrows(0.2, "\t"),
       {0.1, 0.2},
       {},
       6},
      {"Gamry with decimal commas, VDC against EOC",
       "EXPLAIN\nTAG\tEISPOT\nVDC\tPOTEN\t-5,00000E-002\tT\tDC\nEOC\tQUANT\t-0,25\tOpen\n"
       "ZCURVE\tTABLE\n" +
           kZHead + GamryRows(Repeat({0.1}, 6), true),
       {-0.3},
       {},
       6},
      {"Gamry ZCURVE whose Vdc steps",
       "EXPLAIN\nTAG\tEISPOT\nZCURVE\tTABLE\n" + kZHead + GamryRows(Repeat({0.2, 0.4, 0.6}, 6)),
       {0.2, 0.4, 0.6},
       {},
       6},
      {"Gamry EISGALV: a Vdc that drifts through one sweep is one spectrum",
       "EXPLAIN\nTAG\tEISGALV\nZCURVE\tTABLE\n" + kZHead +
           GamryRows({0.10, 0.11, 0.12, 0.13, 0.14, 0.15}),
       {0.125},
       {},
       6},
      {"Gamry, two VDC and two ZCURVEs, each its own",
       "EXPLAIN\nTAG\tEISPOT\nVDC\tPOTEN\t0.1\tF\tDC\nZCURVE\tTABLE\n" + kZHead +
           GamryRows(Repeat({0.1}, 6)) + "VDC\tPOTEN\t0.3\tF\tDC\nZCURVE2\tTABLE\n" + kZHead +
           GamryRows(Repeat({0.3}, 6)),
       {0.1, 0.3},
       {},
       6},
      {"Gamry Mott-Schottky CURVE (Vf ... Vdc)", ms, {-0.2, 0.0, 0.2}, {}, 4},
      {"Zahner, a comment beginning with a voltage",
       Ism(kFreqs, {"151021", "1.5V alkaline cell", "0.2500V, Ampl: 10mV", "1nA"}),
       {0.25},
       {},
       6},
      {"Zahner, the potential in mV",
       Ism(kFreqs, {"151021", "", "-250mV, Ampl: 10mV"}),
       {-0.25},
       {},
       6},
      {"EC-Lab .mpr of 2018: module headers of 57 bytes",
       Mpr({1, 3, 4, 6, 32, 37, 38}, {0.3}, true),
       {0.3},
       {},
       6},
      {"EC-Lab .mpr with step time, <I> and (Q-Qo)/C (438, 11, 434)",
       Mpr({4, 32, 37, 38, 438, 11, 434, 77}, {0.1, 0.2}),
       {0.1, 0.2},
       {},
       6},
      {"EC-Lab .mpr, <Ewe>/V as id 174, flags amid the columns",
       Mpr({4, 32, 1, 37, 38, 174}, {0.45}),
       {0.45},
       {},
       6},
      {"EC-Lab .mpr, version 2 data module",
       Mpr({4, 32, 37, 38, 77, 39}, {0.9, 0.95}, false, Ids::Version2),
       {0.9, 0.95},
       {},
       6},
      {"EC-Lab .mpr, one-byte ids of the oldest files",
       Mpr({4, 32, 37, 38, 77}, {0.8}, true, Ids::Narrow),
       {0.8},
       {},
       6},
      {"PalmSens, 3 channels x 4 potentials",
       PssessionBytes(R"({"Measurements":[{"Title":"Impedance Spectroscopy","EISDataList":[)" +
                      channels + "]}]}"),
       {0, 0.1, 0.2, 0.3, 0, 0.1, 0.2, 0.3, 0, 0.1, 0.2, 0.3},
       {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3},
       5},
      {"PalmSens, three channels' arrays in one data set",
       PssessionBytes(R"({"Measurements":[{"Title":"EIS","DataSet":{"Values":[)" + ScanArrays(p4) +
                      "," + ScanArrays(p4) + "," + ScanArrays(p4) + "]}}]}"),
       {0, 0.1, 0.2, 0.3, 0, 0.1, 0.2, 0.3, 0, 0.1, 0.2, 0.3},
       {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3},
       5},
      {"PalmSens without a byte order mark",
       PssessionBytes(R"({"Measurements":[{"Title":"EIS","DataSet":{"Values":[)" +
                      ScanArrays({0.5}) + "]}}]}")
           .substr(2),
       {0.5},
       {},
       5},
      {"PalmSens, potentials with 1 uV of noise",
       PssessionBytes(R"({"Measurements":[{"Title":"EIS","DataSet":{"Values":[)" +
                      ScanArrays(p4, 1e-6) + "]}}]}"),
       p4,
       {},
       5},
      {"table, \"E (V): 0.5\" above the names",
       Table(
           "E (V): 0.5\n", ri,
           +[](double f) { return G(f) + "\t" + G(Model(f).real()) + "\t" + G(Model(f).imag()); }),
       {0.5},
       {},
       6},
      {"table, \"Potential: 0.5 V\"",
       Table(
           "Potential: 0.5 V\n", ri,
           +[](double f) { return G(f) + "\t" + G(Model(f).real()) + "\t" + G(Model(f).imag()); }),
       {0.5},
       {},
       6},
      {"table, \"DC potential = 500 mV\"",
       Table(
           "DC potential = 500 mV\n", ri,
           +[](double f) { return G(f) + "\t" + G(Model(f).real()) + "\t" + G(Model(f).imag()); }),
       {0.5},
       {},
       6},
      {"table, |Z| and a unitless Phase in degrees",
       Table("", "Frequency\t|Z|\tPhase\tE", phase_row),
       {0.3},
       {},
       6},
      {"table of G and B", Table("", "f (Hz)\tG (S)\tB (S)\tE (V)", y_row), {0.2}, {}, 6},
      {"table of Y' and Y''", Table("", "f (Hz)\tY' (S)\tY'' (S)\tE (V)", y_row), {0.2}, {}, 6},
      {"two potentials swept in alternating directions", alternating, {0.1, 0.2}, {}, 6},
      {"Ivium .idf", Ivium({{"eis", 0.3}}), {0.3}, {}, 6},
      {"Ivium .idf with decimal commas", Ivium({{"eis", 0.3}}, true), {0.3}, {}, 6},
      {"Ivium .ids of two data sets", Ivium({{"a", 0.1}, {"b", 0.2}}), {0.1, 0.2}, {}, 6},
  };
  (void)ri_row;
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    std::vector<Spectrum> spectra;
    try {
      spectra = ParseSpectra(t.bytes, "variant");
    } catch (const EInOutError& e) {
      ADD_FAILURE() << e.Message();
      continue;
    }
    ASSERT_EQ(spectra.size(), t.potentials.size());
    for (size_t k = 0; k < spectra.size(); ++k) {
      const Spectrum& s = spectra[k];
      ASSERT_TRUE(s.potential.has_value()) << k;
      EXPECT_NEAR(*s.potential, t.potentials[k], 1e-6) << k;
      if (!t.channels.empty()) {
        EXPECT_EQ(s.channel, t.channels[k]) << k;
      }
      ASSERT_EQ(s.frequency.size(), t.points) << k;
      for (size_t i = 0; i < s.frequency.size(); ++i) {
        const Cx z = Model(s.frequency[i]);
        // Floats in .mpr, six digits in Ivium rows.
        EXPECT_NEAR(s.z_real[i], z.real(), 1e-5 * std::abs(z)) << k << " " << i;
        EXPECT_NEAR(s.z_imag[i], z.imag(), 1e-5 * std::abs(z)) << k << " " << i;
      }
    }
  }
}

TEST(SpectraVariants, GamrysMottSchottkyTableIsAlsoCurvesOfCAgainstTheAppliedPotential) {
  // Vf's unit "V vs. Ref." once stopped the table reader; Vdc is the potential.
  const auto curves = ParseMeasured(MottSchottky(), "ms.DTA");
  ASSERT_EQ(curves.size(), 4u);
  for (size_t k = 0; k < curves.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(curves[k].voltage, (Values{-0.2, 0.0, 0.2}));
    const Cx z = Model(kFreqs[k]);
    // The series model: C = -1/(ω Z'').
    EXPECT_NEAR(curves[k].capacitance[0], -1 / (2 * M_PI * kFreqs[k] * z.imag()),
                1e-8 * curves[k].capacitance[0]);
  }
}

TEST(SpectraVariants, NotesSayHowAValueWasRead) {
  auto per_area = +[](double f) {
    return G(f) + "\t" + G(Model(f).real()) + "\t" + G(Model(f).imag()) + "\t0.2";
  };
  const std::string names = "freq (Hz)\tZ' (Ohm cm2)\tZ'' (Ohm cm2)\tE (V)";
  struct {
    const char* name;
    std::string text;
    double scale;  // of the model's impedance as read
    const char* note;
  } cases[] = {
      {"Z per area, no area: kept per area", Table("", names, per_area), 1,
       "impedance per area (Ohm cm2), kept per area: the file states no area"},
      {"Z per area over 0.5 cm²: ohms", Table("Area (cm2): 0.5\n", names, per_area), 2,
       "impedance per area (Ohm cm2) divided by the stated area"},
      {"Phase in degrees",
       Table(
           "", "Frequency\t|Z|\tPhase\tE",
           +[](double f) {
             return G(f) + "\t" + G(std::abs(Model(f))) + "\t" +
                    G(std::arg(Model(f)) * 180 / M_PI) + "\t0.3";
           }),
       1, "Phase without a unit read in degrees: values reach beyond ±π/2"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const auto spectra = ParseSpectra(t.text, "notes");
    ASSERT_EQ(spectra.size(), 1u);
    const Spectrum& s = spectra[0];
    EXPECT_NE(std::find(s.notes.begin(), s.notes.end(), t.note), s.notes.end())
        << (s.notes.empty() ? "" : s.notes[0]);
    const Cx z = Model(s.frequency[0]);
    EXPECT_NEAR(s.z_real[0], t.scale * z.real(), 1e-6 * std::abs(z));
    EXPECT_NEAR(s.z_imag[0], t.scale * z.imag(), 1e-6 * std::abs(z));
  }
}

TEST(SpectraVariants, RefusalsNameTheLayoutAndTheRule) {
  std::string gamry_overflow =
      "EXPLAIN\nTAG\tEISPOT\nZCURVE\tTABLE\n" + kZHead + GamryRows(Repeat({0.1}, 6));
  gamry_overflow.replace(gamry_overflow.find(G(Model(100).real())), G(Model(100).real()).size(),
                         "1e999");
  std::string zplot_overflow = "ZPLOT2 ASCII\nEnd Comments\n1000\t0.01\t0\t1\tinf\t-5\t0\t0\t3\n";
  std::string ism = Ism(kFreqs, {"151021", "", "0.5V, Ampl: 10mV"});
  std::string ivium_cut = Ivium({{"eis", 0.3}});
  ivium_cut.resize(ivium_cut.size() - 60);  // through the fifth row
  std::string ivium_short = Ivium({{"eis", 0.3}});
  ivium_short.resize(ivium_short.rfind("\r\n", ivium_short.size() - 3) + 2);  // five rows of six
  struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"an .ism cut short", ism.substr(0, 12 + 6 * 20),
       "cut: Zahner .ism: its 6 points need 216 bytes, the file has 132 (cut short)"},
      {"binary of no known layout",
       std::string("\x00\x01\x02garbage\x00", 11) + std::string(200, 'x'),
       "cut: a binary file of none of the layouts read here (BioLogic .mpr, Ivium .idf/.ids, "
       "PalmSens .pssession, Zahner .ism)"},
      {"an .mpr with a column id of unknown width", Mpr({4, 32, 37, 38, 999}, {0.1}),
       "cut: EC-Lab .mpr: the data module holds column id 999, whose width in a row this reader "
       "does not know"},
      {"an Ivium voltammogram", Ivium({{"cv", 0.1}}, false, "CyclicVoltammetry"),
       "cut: Ivium: no impedance data set (only cv (CyclicVoltammetry))"},
      {"an Ivium file cut short", ivium_cut,
       "cut:13: Ivium: a row of 2 fields where the primary data have 3"},
      {"an Ivium file without its last row", ivium_short,
       "cut: Ivium: the primary data from line 9 state 6 rows, the file ends after 5"},
      {"Gamry, an overflowing Zreal", gamry_overflow,
       "cut:9: '1e999' under Zreal is no finite number"},
      {"ZPlot, an infinite Z'", zplot_overflow, "cut:3: not a row of frequency, Z' and Z''"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    try {
      ParseSpectra(t.bytes, "cut");
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message(), t.message);
    }
  }
}

}  // namespace
}  // namespace cv
