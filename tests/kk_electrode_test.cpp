// The CPE electrode of the spectra tests (N 1e24 m^-3, flat band -0.5 V) at
// 21 potentials, three of whose spectra were taken while Rp drifted: cvsweep
// leaves those three out of its Mott-Schottky fit, names them, and gets the
// electrode back; --keep-invalid keeps them.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>

#include "cli/cvsweep.h"
#include "scratch_folder.h"

namespace cv {
namespace {
constexpr int kDrifting[] = {4, 10, 16};  // -0.1, 0.2 and 0.5 V

// E00.txt .. E20.txt at -0.3 .. 0.7 V, 43 frequencies from 100 kHz to
// 0.1 Hz; at the drifting potentials Rp grows by 20 % over the sweep, each
// point lasting max(3/f, 1 s).
void DriftingElectrode(const test::Folder& folder) {
  const double q = 1.6e-19, e0 = 8.8454e-12, eps = 30, area = 1e-4, n_d = 1e24, efb = -0.5;
  const double kt = 1.380649e-23 * 300 / q, rs = 20, rp = 1e5, n = 0.92;
  double total = 0;
  for (int i = 0; i < 43; ++i) total += std::max(3 / (1e5 * std::pow(10.0, -6.0 * i / 42)), 1.0);
  for (int k = 0; k < 21; ++k) {
    const double e = -0.3 + 0.05 * k;
    const double c = 1 / std::sqrt(2 * (e - efb - kt) / (q * e0 * eps * area * area * n_d));
    const double qq = std::pow(c, n) * std::pow(1 / rs + 1 / rp, 1 - n);
    const bool drifts = k == kDrifting[0] || k == kDrifting[1] || k == kDrifting[2];
    std::string text = "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n";
    double elapsed = 0;
    for (int i = 0; i < 43; ++i) {
      const double f = 1e5 * std::pow(10.0, -6.0 * i / 42);
      const double lasts = std::max(3 / f, 1.0);
      const double r = rp * (1 + (drifts ? 0.2 * (elapsed + lasts / 2) / total : 0));
      elapsed += lasts;
      const std::complex<double> jwn =
          std::polar(std::pow(2 * std::numbers::pi * f, n), std::numbers::pi * n / 2);
      const std::complex<double> z = rs + r / (1.0 + r * qq * jwn);
      char row[160];
      std::snprintf(row, sizeof row, "%.10g\t%.10g\t%.10g\t%.4f\n", f, z.real(), -z.imag(), e);
      text += row;
    }
    char name[16];
    std::snprintf(name, sizeof name, "E%02d.txt", k);
    folder.Write(name, text);
  }
}

TEST(CvsweepKramersKronig, DriftingSpectraAreLeftOutOfMottSchottky) {
  test::Folder folder;
  DriftingElectrode(folder);
  const std::vector<std::string> fit = {"fit",  "--combine",     "--epsr", "30",     "--area",
                                        "1e-4", "--temperature", "300",    "--json", folder.Path()};
  struct {
    const char* name;
    std::vector<std::string> more;
    std::vector<double> left_out;
  } cases[] = {
      {"circuit", {"--circuit", "rq"}, {-0.1, 0.2, 0.5}},
      {"circuit, kept", {"--circuit", "rq", "--keep-invalid"}, {}},
      {"at 1 kHz", {"--frequency", "1000"}, {-0.1, 0.2, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = fit;
    args.insert(args.begin() + 1, c.more.begin(), c.more.end());
    std::ostringstream out, err;
    ASSERT_EQ(RunCvsweep(args, out, err), 0) << err.str();
    const auto json = nlohmann::json::parse(out.str());
    // The potentials as the reader gives them: the mean of each file's column.
    const auto left_out = json["kk_left_out"].get<std::vector<double>>();
    ASSERT_EQ(left_out.size(), c.left_out.size());
    for (size_t i = 0; i < left_out.size(); ++i) EXPECT_NEAR(left_out[i], c.left_out[i], 1e-12);
    // Each drifting spectrum named once, with its potential and why.
    std::istringstream lines(err.str());
    size_t named = 0;
    for (std::string line; std::getline(lines, line);) {
      SCOPED_TRACE(line);
      const std::string file = "/E" + std::to_string(kDrifting[named] / 10) +
                               std::to_string(kDrifting[named] % 10) + ".txt spectrum 1 at ";
      ASSERT_LT(named, 3u);
      EXPECT_NE(line.find(file), std::string::npos);
      EXPECT_NE(line.find("fails the Kramers-Kronig test: systematic residuals"),
                std::string::npos);
      EXPECT_NE(line.find(c.left_out.empty() ? "; kept" : "; left out"), std::string::npos);
      ++named;
    }
    EXPECT_EQ(named, 3u);
    if (std::string(c.name) == "circuit") {
      // The electrode's own doping and flat band, from the 18 good spectra.
      EXPECT_NEAR(json["N"].get<double>() / 1e24, 1, 1e-6);
      EXPECT_NEAR(json["Vbi_corrected"].get<double>(), -0.5, 1e-6);
    }
  }
}

}  // namespace
}  // namespace cv
