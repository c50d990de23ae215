#include "measured/capacitance_from.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "measured/impedance_units.h"
#include "measured/text_lines.h"
#include "runtime/exceptions.h"
#include "runtime/shortest_text.h"

namespace cv {
namespace {

constexpr double kTwoPi = 6.283185307179586476925;

std::string Described(const ColumnInfo& c) {
  return c.unit.empty() ? c.name : c.name + " [" + c.unit + "]";
}

[[noreturn]] void FailAt(const std::string& file, size_t line, const std::string& what) {
  throw EInOutError(file + (line ? ":" + std::to_string(line) : std::string()) + ": " + what);
}

}  // namespace

namespace {

// One block on its way to C: its columns by role, and what has been used.
struct Conversion {
  Block& block;
  const ReadOptions& options;
  const std::string& file;
  BlockPoints out;

  const Values* Column(Role r) const {
    const int i = block.Find(r);
    return i < 0 ? nullptr : &block.values[static_cast<size_t>(i)];
  }
  const ColumnInfo& Info(Role r) const { return block.columns[static_cast<size_t>(block.Find(r))]; }
  void Use(Role r) { out.columns.push_back(Described(Info(r))); }
  [[noreturn]] void Refuse(const std::string& why) const { FailAt(file, block.names_line, why); }
};

// The voltage: a column, else the block's header (one potential per
// sub-table), written into `header_voltage`.
const Values* VoltageOf(Conversion& k, Values& header_voltage) {
  if (const Values* v = k.Column(Role::Voltage)) {
    k.Use(Role::Voltage);
    return v;
  }
  const auto potential = PotentialFromMetadata(k.block.metadata);
  if (!potential)
    k.Refuse("no voltage column (name it Voltage, V, Bias, E or Potential, or give the columns)");
  header_voltage.assign(k.block.Rows(), *potential);
  k.out.voltage_from_header = true;
  k.out.columns.push_back("potential " + ShortestText(*potential) + " V (block header)");
  return &header_voltage;
}

// The frequency of each row: a column, else the block's or the file's header;
// empty where none is known.
Values FrequencyOf(Conversion& k, const FileTables& tables) {
  if (const Values* f = k.Column(Role::Frequency)) {
    k.Use(Role::Frequency);
    return *f;
  }
  std::optional<double> f = FrequencyFromMetadata(k.block.metadata);
  if (!f) f = FrequencyFromMetadata(tables.metadata);
  Values frequency;
  if (f) frequency.assign(k.block.Rows(), *f);
  return frequency;
}

// C as a column gives it (C, else Cp, else Cs), moved out of the block. A
// column without a unit whose typical values cannot be farads is refused.
void CapacitanceAsGiven(Conversion& k, Values& header_voltage, Values& frequency) {
  const Values* c = k.Column(Role::Capacitance);
  const Values* cp = k.Column(Role::ParallelC);
  const Values* cs = k.Column(Role::SeriesC);
  const Values* chosen = c ? c : cp ? cp : cs;
  const Role role = c ? Role::Capacitance : cp ? Role::ParallelC : Role::SeriesC;
  if (!chosen) {
    if (k.Column(Role::ZImag) || (k.Column(Role::ZModulus) && k.Column(Role::ZPhase)))
      k.Refuse("impedance without a frequency column: C cannot be had");
    std::string unknown;
    for (const std::string& name : k.block.unknown_units)
      unknown += (unknown.empty() ? "" : ", ") + name;
    k.Refuse("no capacitance column (C, Cp, Cs) and no impedance" +
             (unknown.empty() ? std::string() : " (unknown unit in " + unknown + ")"));
  }
  const ColumnInfo& s = k.Info(role);
  k.Use(role);
  k.out.c_from = role == Role::Capacitance ? "C" : role == Role::ParallelC ? "Cp" : "Cs";
  k.out.per_area = s.per_area;
  if (!s.has_unit && !k.options.capacitance_unit && !chosen->empty()) {
    // Typical values, not the largest: a model's sweep near Vbi has a few huge ones.
    Values magnitudes;
    magnitudes.reserve(chosen->size());
    for (double x : *chosen) magnitudes.push_back(std::fabs(x));
    const auto middle = magnitudes.begin() + static_cast<long>(magnitudes.size() / 2);
    std::nth_element(magnitudes.begin(), middle, magnitudes.end());
    if (*middle >= 1e-3)
      k.Refuse("column " +
               std::to_string(k.block.field_index[static_cast<size_t>(k.block.Find(role))] + 1) +
               " (" + QuoteField(s.name) + ") has no unit and typical values of " +
               ShortestText(*middle) +
               ", which cannot be farads of a junction; give its unit by the capacitance unit "
               "setting: --c-unit pF in cvsweep, c_unit='pF' in Python, the C unit box in "
               "the window (and millivolts by "
               "--v-unit mV, v_unit='mV')");
  }
  // The columns as they are: moved, not copied.
  k.out.voltage = header_voltage.empty()
                      ? std::move(k.block.values[static_cast<size_t>(k.block.Find(Role::Voltage))])
                      : std::move(header_voltage);
  k.out.capacitance = std::move(k.block.values[static_cast<size_t>(k.block.Find(role))]);
  k.out.frequency = std::move(frequency);
}

// Z' and Z'' of each row (Z'' < 0 for a capacitive point) from impedance
// columns, or from Cp with G, D or Rp, or Cs with Rs or D.
void ImpedanceOf(Conversion& k, const Values& frequency, Values& re, Values& im,
                 CapacitanceModel model) {
  const size_t rows = k.block.Rows();
  const Values* zre = k.Column(Role::ZReal);
  const Values* zim = k.Column(Role::ZImag);
  const Values* zmod = k.Column(Role::ZModulus);
  const Values* phase = k.Column(Role::ZPhase);
  const Values* cp = k.Column(Role::ParallelC);
  const Values* cs = k.Column(Role::SeriesC);
  const Values* g = k.Column(Role::Conductance);
  const Values* d = k.Column(Role::Dissipation);
  const Values* rs = k.Column(Role::SeriesR);
  const Values* rp = k.Column(Role::ParallelR);
  k.out.c_from = model == CapacitanceModel::Series ? "series" : "parallel";
  if (zim || (zmod && phase)) {
    if (zim) {
      k.Use(Role::ZImag);
      const bool neg = k.Info(Role::ZImag).negated;
      for (size_t i = 0; i < rows; ++i) im[i] = neg ? -(*zim)[i] : (*zim)[i];
      if (zre) {
        k.Use(Role::ZReal);
        re = *zre;
      } else if (zmod) {
        k.Use(Role::ZModulus);
        for (size_t i = 0; i < rows; ++i)
          re[i] = std::sqrt(std::fmax(0.0, (*zmod)[i] * (*zmod)[i] - im[i] * im[i]));
      }
    } else {
      k.Use(Role::ZModulus);
      k.Use(Role::ZPhase);
      const bool neg = k.Info(Role::ZPhase).negated;
      double scale = 1;
      if (!k.Info(Role::ZPhase).has_unit) {
        std::string note;
        scale = UnitlessPhaseScale(*phase, note);
        k.out.notes.push_back(std::move(note));
      }
      for (size_t i = 0; i < rows; ++i) {
        const double p = (neg ? -(*phase)[i] : (*phase)[i]) * scale;
        re[i] = (*zmod)[i] * std::cos(p);
        im[i] = (*zmod)[i] * std::sin(p);
      }
    }
    // The name's sign holds ("-Im(Z)" is -Z''). Under a name without one, a
    // column with no negative value at all holds -Z'' (capacitive points
    // have Z'' < 0): files label -Z'' both ways. A column of both signs is
    // read as named, so that inductive points stay inductive.
    const ColumnInfo& imaginary = zim ? k.Info(Role::ZImag) : k.Info(Role::ZPhase);
    bool any_negative = false, any_positive = false;
    for (double x : im) {
      any_negative |= x < 0;
      any_positive |= x > 0;
    }
    if (!imaginary.negated && any_positive && !any_negative) {
      for (double& x : im) x = -x;
      k.out.columns.back() += " (read as -Z'')";
    }
    // Impedance per area (Ω·cm²) gives C per area, as a "C (F/cm²)" column
    // does: Z in Ω·m², so that C comes out in F/m².
    const ColumnInfo& magnitude = zim ? k.Info(Role::ZImag) : k.Info(Role::ZModulus);
    if (const double area = ImpedanceUnitArea(magnitude.unit); area > 0) {
      for (double& x : re) x *= area;
      for (double& x : im) x *= area;
      k.out.per_area = true;
      k.out.notes.push_back("impedance per area (" + magnitude.unit +
                            "): C per area, F/m², as a capacitance per area column gives it");
    }
    return;
  }
  const bool cs_z = cs && (rs || d);
  if (cp && (g || d || rp) && (!cs_z || model == CapacitanceModel::Series)) {
    k.Use(Role::ParallelC);
    k.Use(g ? Role::Conductance : rp ? Role::ParallelR : Role::Dissipation);
    for (size_t i = 0; i < rows; ++i) {
      const double w = kTwoPi * frequency[i];
      const double C = (*cp)[i];
      const double G = g ? (*g)[i] : rp ? 1 / (*rp)[i] : (*d)[i] * w * C;
      const double den = G * G + w * w * C * C;
      re[i] = G / den;
      im[i] = -w * C / den;
    }
    return;
  }
  k.Use(Role::SeriesC);
  k.Use(rs ? Role::SeriesR : Role::Dissipation);
  for (size_t i = 0; i < rows; ++i) {
    const double w = kTwoPi * frequency[i];
    const double C = (*cs)[i];
    re[i] = rs ? (*rs)[i] : (*d)[i] / (w * C);
    im[i] = -1 / (w * C);
  }
}

}  // namespace

BlockPoints CapacitanceFrom(Block& block, const FileTables& tables, const ReadOptions& options,
                            const std::string& file) {
  Conversion k{block, options, file, {}};
  Values header_voltage;
  const Values* v = VoltageOf(k, header_voltage);
  Values frequency = FrequencyOf(k, tables);
  // A temperature column: each row's in K, for the curves' split and temperatures.
  Values temperature;
  // A column of zeros is no reading: Gamry writes 0 °C in its Temp column
  // where no probe is connected.
  if (const int t = block.Find(Role::Temperature); t >= 0) {
    const ColumnInfo& info = block.columns[static_cast<size_t>(t)];
    const Values& column = block.values[static_cast<size_t>(t)];
    if (std::any_of(column.begin(), column.end(), [](double x) { return x != 0; })) {
      temperature = column;
      for (double& x : temperature) x += info.offset;
    }
  }

  const bool has_z = k.Column(Role::ZImag) || (k.Column(Role::ZModulus) && k.Column(Role::ZPhase));
  const bool asked = (options.model && *options.model != CapacitanceModel::AsGiven) ||
                     options.series_resistance != 0;
  const Values* cp = k.Column(Role::ParallelC);
  const Values* cs = k.Column(Role::SeriesC);
  const bool cp_z = cp && (k.Column(Role::Conductance) || k.Column(Role::Dissipation) ||
                           k.Column(Role::ParallelR));
  const bool cs_z = cs && (k.Column(Role::SeriesR) || k.Column(Role::Dissipation));
  const bool via_z = !frequency.empty() && (has_z || (asked && (cp_z || cs_z)));
  if (!via_z) {
    if (options.series_resistance != 0)
      k.Refuse(
          "the series resistance needs impedance (Z', Z'' or |Z| and phase), Cp with G or D, or "
          "Cs with Rs or D, and the frequency");
    CapacitanceAsGiven(k, header_voltage, frequency);
    k.out.temperature = std::move(temperature);
    return std::move(k.out);
  }
  const CapacitanceModel model = options.model && *options.model != CapacitanceModel::AsGiven
                                     ? *options.model
                                     : CapacitanceModel::Series;
  const size_t rows = block.Rows();
  Values re(rows), im(rows);
  ImpedanceOf(k, frequency, re, im, model);
  if (k.out.per_area && options.series_resistance != 0)
    k.Refuse(
        "the series resistance is in ohms and the impedance per area: give the impedance "
        "in ohms");
  BlockPoints& out = k.out;
  out.voltage.reserve(rows);
  out.capacitance.reserve(rows);
  out.frequency.reserve(rows);
  for (size_t i = 0; i < rows; ++i) {
    // Rows at frequency 0 are logged while a potential settles: no impedance.
    if (!(frequency[i] > 0)) {
      ++out.rows_dropped;
      continue;
    }
    const double w = kTwoPi * frequency[i];
    const double zr = re[i] - options.series_resistance;
    const double C = model == CapacitanceModel::Series ? -1 / (w * im[i])
                                                       : -im[i] / (w * (zr * zr + im[i] * im[i]));
    if (!std::isfinite(C)) {  // Z'' = 0: no capacitance at this point
      ++out.rows_dropped;
      continue;
    }
    out.voltage.push_back((*v)[i]);
    out.capacitance.push_back(C);
    out.frequency.push_back(frequency[i]);
    if (model == CapacitanceModel::Parallel)
      out.conductance.push_back(zr / (zr * zr + im[i] * im[i]));
    if (!temperature.empty()) out.temperature.push_back(temperature[i]);
  }
  return std::move(k.out);
}

}  // namespace cv
