#include "measured/capacitance_from.h"

#include <algorithm>
#include <cmath>

#include "measured/text_lines.h"
#include "runtime/exceptions.h"
#include "runtime/shortest_text.h"

namespace cv {
namespace {

constexpr double kTwoPi = 6.283185307179586476925;

std::string Described(const ColumnInfo& c) {
  return c.unit.empty() ? c.name : c.name + " [" + c.unit + "]";
}

[[noreturn]] void Fail(const std::string& file, size_t line, const std::string& what) {
  throw EInOutError(file + (line ? ":" + std::to_string(line) : std::string()) + ": " + what);
}

}  // namespace

BlockPoints CapacitanceFrom(Block& block, const FileTables& tables, const ReadOptions& options,
                            const std::string& file) {
  BlockPoints out;
  const size_t rows = block.Rows();
  auto column = [&](Role r) -> const Values* {
    const int i = block.Find(r);
    return i < 0 ? nullptr : &block.values[static_cast<size_t>(i)];
  };
  auto info = [&](Role r) -> const ColumnInfo& {
    return block.columns[static_cast<size_t>(block.Find(r))];
  };
  auto use = [&](Role r) { out.columns.push_back(Described(info(r))); };

  // The voltage: a column, else the block's header (one potential per sub-table).
  Values header_voltage;
  const Values* v = column(Role::Voltage);
  if (v) {
    use(Role::Voltage);
  } else {
    Metadata both = block.metadata;
    const auto potential = PotentialFromMetadata(both);
    if (!potential)
      Fail(file, block.names_line,
           "no voltage column (name it Voltage, V, Bias, E or Potential, or give --columns)");
    header_voltage.assign(rows, *potential);
    v = &header_voltage;
    out.voltage_from_header = true;
    out.columns.push_back("potential " + ShortestText(*potential) + " V (block header)");
  }

  // The frequency: a column, else the header.
  Values frequency;
  if (const auto* column_f = column(Role::Frequency)) {
    frequency = *column_f;
    use(Role::Frequency);
  } else {
    std::optional<double> f = FrequencyFromMetadata(block.metadata);
    if (!f) f = FrequencyFromMetadata(tables.metadata);
    if (f) frequency.assign(rows, *f);
  }

  const auto* zre = column(Role::ZReal);
  const auto* zim = column(Role::ZImag);
  const auto* zmod = column(Role::ZModulus);
  const auto* phase = column(Role::ZPhase);
  const auto* c = column(Role::Capacitance);
  const auto* cp = column(Role::ParallelC);
  const auto* cs = column(Role::SeriesC);
  const auto* g = column(Role::Conductance);
  const auto* d = column(Role::Dissipation);
  const auto* rs = column(Role::SeriesR);
  const auto* rp = column(Role::ParallelR);

  const bool has_z = zim || (zmod && phase);
  const bool asked = (options.model && *options.model != CapacitanceModel::AsGiven) ||
                     options.series_resistance != 0;
  const bool cp_z = cp && (g || d || rp);
  const bool cs_z = cs && (rs || d);
  const bool via_z = !frequency.empty() && (has_z || (asked && (cp_z || cs_z)));
  const CapacitanceModel model = options.model && *options.model != CapacitanceModel::AsGiven
                                     ? *options.model
                                     : CapacitanceModel::Series;

  if (!via_z) {
    if (options.series_resistance != 0)
      Fail(file, block.names_line,
           "--rs needs impedance (Z', Z'' or |Z| and phase), Cp with G or D, or Cs with Rs or D, "
           "and the frequency");
    const Values* chosen = c ? c : cp ? cp : cs;
    const Role role = c ? Role::Capacitance : cp ? Role::ParallelC : Role::SeriesC;
    if (!chosen) {
      if (has_z)
        Fail(file, block.names_line, "impedance without a frequency column: C cannot be had");
      Fail(file, block.names_line, "no capacitance column (C, Cp, Cs) and no impedance");
    }
    const ColumnInfo& s = info(role);
    use(role);
    out.c_from = role == Role::Capacitance ? "C" : role == Role::ParallelC ? "Cp" : "Cs";
    out.per_area = s.per_area;
    if (!s.has_unit && !options.capacitance_unit && !chosen->empty()) {
      // Typical values, not the largest: a model's sweep near Vbi has a few huge ones.
      Values magnitudes;
      magnitudes.reserve(chosen->size());
      for (double x : *chosen) magnitudes.push_back(std::fabs(x));
      const auto middle = magnitudes.begin() + static_cast<long>(magnitudes.size() / 2);
      std::nth_element(magnitudes.begin(), middle, magnitudes.end());
      if (*middle >= 1e-3)
        Fail(file, block.names_line,
             "column " +
                 std::to_string(block.field_index[static_cast<size_t>(block.Find(role))] + 1) +
                 " (" + QuoteField(s.name) + ") has no unit and typical values of " +
                 ShortestText(*middle) +
                 ", which cannot be farads of a junction; give its unit: "
                 "--c-unit pF (and --v-unit mV for millivolts)");
    }
    // The columns as they are: moved, not copied.
    out.voltage = header_voltage.empty()
                      ? std::move(block.values[static_cast<size_t>(block.Find(Role::Voltage))])
                      : std::move(header_voltage);
    out.capacitance = std::move(block.values[static_cast<size_t>(block.Find(role))]);
    out.frequency = std::move(frequency);
    return out;
  }

  // Impedance, row by row: Z'' < 0 for a capacitive point.
  Values re(rows), im(rows);
  if (has_z) {
    if (zim) {
      use(Role::ZImag);
      const bool neg = info(Role::ZImag).negated;
      for (size_t i = 0; i < rows; ++i) im[i] = neg ? -(*zim)[i] : (*zim)[i];
      if (zre) {
        use(Role::ZReal);
        re = *zre;
      } else if (zmod) {
        use(Role::ZModulus);
        for (size_t i = 0; i < rows; ++i)
          re[i] = std::sqrt(std::fmax(0.0, (*zmod)[i] * (*zmod)[i] - im[i] * im[i]));
      }
    } else {
      use(Role::ZModulus);
      use(Role::ZPhase);
      const bool neg = info(Role::ZPhase).negated;
      for (size_t i = 0; i < rows; ++i) {
        const double p = neg ? -(*phase)[i] : (*phase)[i];
        re[i] = (*zmod)[i] * std::cos(p);
        im[i] = (*zmod)[i] * std::sin(p);
      }
    }
    // The name's sign holds ("-Im(Z)" is -Z''). Under a name without one, a
    // column with no negative value at all holds -Z'' (capacitive points
    // have Z'' < 0): files label -Z'' both ways. A column of both signs is
    // read as named, so that inductive points stay inductive.
    const ColumnInfo& imaginary = zim ? info(Role::ZImag) : info(Role::ZPhase);
    bool any_negative = false, any_positive = false;
    for (double x : im) {
      any_negative |= x < 0;
      any_positive |= x > 0;
    }
    if (!imaginary.negated && any_positive && !any_negative) {
      for (double& x : im) x = -x;
      out.columns.back() += " (read as -Z'')";
    }
    out.c_from = model == CapacitanceModel::Series ? "series" : "parallel";
  } else if (cp_z && (!cs_z || model == CapacitanceModel::Series)) {
    use(Role::ParallelC);
    const Role loss = g ? Role::Conductance : rp ? Role::ParallelR : Role::Dissipation;
    use(loss);
    for (size_t i = 0; i < rows; ++i) {
      const double w = kTwoPi * frequency[i];
      const double C = (*cp)[i];
      const double G = g ? (*g)[i] : rp ? 1 / (*rp)[i] : (*d)[i] * w * C;
      const double den = G * G + w * w * C * C;
      re[i] = G / den;
      im[i] = -w * C / den;
    }
    out.c_from = model == CapacitanceModel::Series ? "series" : "parallel";
  } else {
    use(Role::SeriesC);
    use(rs ? Role::SeriesR : Role::Dissipation);
    for (size_t i = 0; i < rows; ++i) {
      const double w = kTwoPi * frequency[i];
      const double C = (*cs)[i];
      re[i] = rs ? (*rs)[i] : (*d)[i] / (w * C);
      im[i] = -1 / (w * C);
    }
    out.c_from = model == CapacitanceModel::Series ? "series" : "parallel";
  }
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
  }
  return out;
}

}  // namespace cv
