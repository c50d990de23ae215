#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "measured/column_names.h"
#include "measured/curve_split.h"
#include "measured/fields.h"
#include "measured/impedance_units.h"
#include "measured/measured_data.h"
#include "measured/spectra/biologic_mpr.h"
#include "measured/spectra/ivium.h"
#include "measured/spectra/pssession.h"
#include "measured/spectra/spectra_text.h"
#include "measured/spectra/zahner_ism.h"
#include "measured/spectrum.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

constexpr size_t kMaxBytes = size_t{256} << 20;

// Impedance given per area (Ω·cm²) becomes ohms with the file's area, or
// stays per area with a note saying so.
void PerArea(const ColumnInfo& column, std::optional<double> area, Values& re, Values& im,
             Spectrum& like) {
  const double unit_area = ImpedanceUnitArea(column.unit);
  if (unit_area == 0) return;
  if (area && *area > 0) {
    const double factor = unit_area / *area;
    for (double& x : re) x *= factor;
    for (double& x : im) x *= factor;
    like.notes.push_back("impedance per area (" + column.unit + ") divided by the stated area");
  } else {
    like.notes.push_back("impedance per area (" + column.unit +
                         "), kept per area: the file states no area");
  }
}

// Spectra from a table of any layout the C-V reader knows (EC-Lab .mpt,
// NOVA, PSTrace, delimited) with frequency, Z' and Z'' columns: a spectrum
// is each sweep of the frequency, at the mean of its potentials. An LCR
// meter's C-f table (Cp with G, Rp or D; Cs with Rs or D; C alone, taken as
// Cp) at one bias is read as the impedance it stands for.
void FromTables(TextLines& lines, std::vector<Spectrum>& out) {
  FileTables tables = TablesOf(lines, ReadOptions{});
  for (const Block& block : tables.blocks) {
    const int f = block.Find(Role::Frequency), re = block.Find(Role::ZReal),
              im = block.Find(Role::ZImag), v = block.Find(Role::Voltage),
              t = block.Find(Role::Temperature);
    if (f < 0) continue;
    auto column = [&](int i) -> const ColumnInfo& { return block.columns[static_cast<size_t>(i)]; };
    auto values = [&](int i) -> const Values& { return block.values[static_cast<size_t>(i)]; };
    // The rows hold SI units already (the reader scaled them).
    const Values& fv = values(f);
    const size_t n = block.Rows();
    Values freq(n), re_z(n), im_z(n), e, temps;
    for (size_t i = 0; i < n; ++i) freq[i] = fv[i];
    if (v >= 0)
      for (size_t i = 0; i < n; ++i) e.push_back(values(v)[i]);
    if (t >= 0)
      for (size_t i = 0; i < n; ++i) temps.push_back(values(t)[i] + column(t).offset);
    Spectrum like;
    like.layout = tables.layout;
    like.area = tables.area;
    like.temperature = tables.temperature;
    if (tables.temperature) like.temperature_from = "header";
    // Without a potential column, the potential the block's or the file's
    // header states ("E (V): 0.5", "DC potential = 500 mV").
    if (v < 0) {
      std::optional<double> stated = PotentialFromMetadata(block.metadata);
      if (!stated) stated = PotentialFromMetadata(tables.metadata);
      if (stated) {
        like.potential = stated;
        like.potential_from = "header";
      }
    }
    const int mod = block.Find(Role::ZModulus), phase = block.Find(Role::ZPhase);
    if ((re < 0 || im < 0) && mod >= 0 && phase >= 0) {
      // |Z| and its phase. A phase without a unit is in degrees where a value
      // lies beyond ±π/2 (no impedance's phase does in radians), else in radians.
      double scale = 1;
      if (!column(phase).has_unit) {
        std::string note;
        scale = UnitlessPhaseScale(values(phase), note);
        like.notes.push_back(std::move(note));
      }
      const double sign = column(phase).negated ? -1 : 1;
      for (size_t i = 0; i < n; ++i) {
        const double p = sign * values(phase)[i] * scale;
        re_z[i] = values(mod)[i] * std::cos(p);
        im_z[i] = values(mod)[i] * std::sin(p);
      }
      // As for Z'': a phase never negative is that of -Z''.
      bool negative = false, positive = false;
      for (double x : im_z) negative |= x<0, positive |= x> 0;
      if (!column(phase).negated && positive && !negative) {
        for (double& x : im_z) x = -x;
        like.notes.push_back("phase read as that of -Z'': no value is negative");
      }
      PerArea(column(mod), tables.area, re_z, im_z, like);
    } else if (re >= 0 && im >= 0) {
      const Values& rv = values(re);
      const Values& iv = values(im);
      // As for C: a name without a sign over values never negative holds -Z''.
      bool negative = false, positive = false;
      for (double x : iv) {
        negative |= x < 0;
        positive |= x > 0;
      }
      const double sign = column(im).negated || (positive && !negative) ? -1 : 1;
      for (size_t i = 0; i < n; ++i) {
        re_z[i] = rv[i];
        im_z[i] = sign * iv[i];
      }
      if (!column(im).negated && sign < 0)
        like.notes.push_back("Z'' read as -Z'': no value is negative");
      PerArea(column(re), tables.area, re_z, im_z, like);
    } else {
      int c = block.Find(Role::ParallelC);
      if (c < 0) c = block.Find(Role::Capacitance);
      const bool series = c < 0 && (c = block.Find(Role::SeriesC)) >= 0;
      if (c < 0) continue;
      // C against frequency at one bias: a swept voltage makes it C-V, a
      // bias with an instrument's noise on it does not.
      double f_lo = INFINITY, f_hi = -INFINITY;
      for (double x : freq) f_lo = std::min(f_lo, x), f_hi = std::max(f_hi, x);
      if ((!e.empty() && VoltageSwept(e)) || !(f_hi > f_lo)) continue;
      const int g = block.Find(Role::Conductance), rp = block.Find(Role::ParallelR),
                rs = block.Find(Role::SeriesR), d = block.Find(Role::Dissipation);
      for (size_t i = 0; i < n; ++i) {
        const double w = 2 * std::numbers::pi * freq[i];
        const double cap = values(c)[i];
        std::complex<double> z;
        if (series) {
          const double r = rs >= 0 ? values(rs)[i] : d >= 0 ? values(d)[i] / (w * cap) : 0.0;
          z = {r, -1 / (w * cap)};
        } else {
          const double conductance = g >= 0    ? values(g)[i]
                                     : rp >= 0 ? 1 / values(rp)[i]
                                     : d >= 0  ? values(d)[i] * w * cap
                                               : 0.0;
          z = 1.0 / std::complex<double>(conductance, w * cap);
        }
        re_z[i] = z.real();
        im_z[i] = z.imag();
      }
      like.notes.push_back(std::string("impedance from ") + (series ? "Cs" : "Cp") + " and " +
                           (series ? (rs >= 0  ? "Rs"
                                      : d >= 0 ? "D"
                                               : "no loss")
                                   : (g >= 0    ? "G"
                                      : rp >= 0 ? "Rp"
                                      : d >= 0  ? "D"
                                                : "no loss")));
      if (column(c).per_area) like.notes.push_back("capacitance per area: Z in ohm m²");
    }
    spectra::SplitSweeps(freq, re_z, im_z, v >= 0 ? &e : nullptr, like, out,
                         t >= 0 ? &temps : nullptr);
  }
  if (out.empty())
    throw EInOutError(lines.File() + ": no frequency with Z' and Z'' or with a capacitance");
}

}  // namespace

namespace spectra {

std::optional<double> Number(std::string_view field) {
  double value;
  if (ParseNumber(TrimBlanks(field), false, value) != NumberParse::Ok || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace spectra

std::vector<Spectrum> ParseSpectra(std::string_view bytes, const std::string& file) {
  std::vector<Spectrum> out;
  try {
    if (spectra::ClaimsPsSession(bytes)) {
      spectra::ReadPsSession(bytes, file, out);
    } else if (spectra::ClaimsMpr(bytes)) {
      spectra::ReadMpr(bytes, file, out);
    } else if (spectra::ClaimsIvium(bytes)) {
      spectra::ReadIvium(bytes, file, out);
    } else if (spectra::ClaimsIsm(bytes) || spectra::LooksLikeIsm(bytes)) {
      // A file that begins as an .ism does and breaks its rules is refused
      // as a broken .ism, with the rule it breaks.
      spectra::ReadIsm(bytes, file, out);
    } else if (IsBinary(bytes)) {
      throw EInOutError(file +
                        ": a binary file of none of the layouts read here (BioLogic .mpr, Ivium "
                        ".idf/.ids, PalmSens .pssession, Zahner .ism)");
    } else {
      bool read = false;
      for (auto reader : {&spectra::ReadGamry, &spectra::ReadChi, &spectra::ReadZPlot,
                          &spectra::ReadAdmittance}) {
        TextLines lines(bytes, file);
        if ((read = reader(lines, out))) break;
      }
      if (!read) {
        TextLines lines(bytes, file);
        FromTables(lines, out);
      }
    }
  } catch (const std::bad_alloc&) {
    throw EInOutError(file + ": not enough memory to read the file");
  }
  // Points without a frequency > 0 (a potential settling, a zero row) are
  // no points of a spectrum; a spectrum without points is none.
  std::vector<Spectrum> kept;
  for (Spectrum& s : out) {
    size_t k = 0, dropped = 0;
    for (size_t i = 0; i < s.frequency.size(); ++i) {
      if (!(s.frequency[i] > 0) || !std::isfinite(s.frequency[i]) || !std::isfinite(s.z_real[i]) ||
          !std::isfinite(s.z_imag[i])) {
        ++dropped;
        continue;
      }
      s.frequency[k] = s.frequency[i];
      s.z_real[k] = s.z_real[i];
      s.z_imag[k] = s.z_imag[i];
      ++k;
    }
    s.frequency.resize(k);
    s.z_real.resize(k);
    s.z_imag.resize(k);
    if (dropped)
      s.notes.push_back(std::to_string(dropped) +
                        " rows without a frequency > 0 or a finite impedance left out");
    if (k > 0) kept.push_back(std::move(s));
  }
  if (kept.empty()) throw EInOutError(file + ": no point of impedance at a frequency > 0");
  for (size_t i = 0; i < kept.size(); ++i) {
    kept[i].file = file;
    kept[i].index = i + 1;
  }
  return kept;
}

std::vector<Spectrum> ReadSpectra(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw EInOutError(path + ": " + std::strerror(errno));
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EInOutError(path + ": not a regular file");
  }
  if (static_cast<unsigned long long>(st.st_size) > kMaxBytes) {
    ::close(fd);
    throw EInOutError(path + ": larger than 256 MiB, not a spectrum file");
  }
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  if (got != bytes.size()) throw EInOutError(path + ": the file changed while it was read");
  return ParseSpectra(bytes, path);
}

}  // namespace cv
