#include "measured/measured_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "measured/capacitance_from.h"
#include "measured/curve_split.h"
#include "measured/layouts/layout.h"
#include "measured/text_lines.h"
#include "runtime/exceptions.h"
#include "runtime/shortest_text.h"

namespace cv {
namespace {

// "680.031 kHz": six significant digits tell the frequencies of a file apart.
std::string FrequencyText(double f) {
  const char* unit = f >= 1e6 ? "MHz" : f >= 1e3 ? "kHz" : "Hz";
  const double scaled = f >= 1e6 ? f / 1e6 : f >= 1e3 ? f / 1e3 : f;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g %s", scaled, unit);
  return buffer;
}

// What the reader passed over in a block, in words.
std::vector<std::string> NotesOf(const Block& block) {
  std::vector<std::string> notes;
  if (block.text_lines)
    notes.push_back(std::to_string(block.text_lines) +
                    (block.text_lines == 1 ? " line" : " lines") +
                    " of text between rows passed over, the first at line " +
                    std::to_string(block.first_text_line) + ": " + QuoteField(block.first_text));
  notes.insert(notes.end(), block.notes.begin(), block.notes.end());
  return notes;
}

// Gives the frequencies a file's header lists ("Measurement.Secondary.
// Frequency, 10000, 100000, 1000000") to the blocks that state none, in
// order: one to each block where they are as many, else to the equal parts
// of a single block that each repeat the same sweep of the voltage (a
// secondary sweep written as one table). Otherwise the list is named in a
// note, never guessed at.
void GiveListedFrequencies(FileTables& tables) {
  std::vector<double> listed = FrequenciesFromMetadata(tables.metadata);
  if (listed.size() < 2) return;
  std::vector<Block*> open;
  for (Block& b : tables.blocks)
    if (b.Find(Role::Frequency) < 0 && FrequenciesFromMetadata(b.metadata) == listed)
      open.push_back(&b);
    else if (b.Find(Role::Frequency) < 0 && FrequenciesFromMetadata(b.metadata).empty())
      open.push_back(&b);
  if (open.empty()) return;
  std::string list;
  for (double f : listed) list += (list.empty() ? "" : ", ") + FrequencyText(f);
  auto add_column = [&](Block& b, Values values) {
    ColumnInfo info;
    info.role = Role::Frequency;
    info.name = "frequency from the header's list";
    b.columns.push_back(std::move(info));
    b.field_index.push_back(b.field_index.empty() ? 0 : b.field_index.back());
    b.values.push_back(std::move(values));
  };
  if (open.size() == listed.size()) {
    for (size_t i = 0; i < open.size(); ++i)
      add_column(*open[i], Values(open[i]->Rows(), listed[i]));
    return;
  }
  // A secondary sweep repeats the same primary sweep at each of its steps.
  auto repeats = [&](const Block& b) {
    const int v = b.Find(Role::Voltage);
    if (v < 0 || b.Rows() == 0 || b.Rows() % listed.size() != 0) return false;
    const Values& volts = b.values[static_cast<size_t>(v)];
    const size_t part = b.Rows() / listed.size();
    const auto [lo, hi] = std::minmax_element(volts.begin(), volts.end());
    const double tolerance = 1e-6 * (*hi - *lo);
    for (size_t i = part; i < volts.size(); ++i)
      if (std::fabs(volts[i] - volts[i % part]) > tolerance) return false;
    return true;
  };
  if (open.size() == 1 && repeats(*open[0])) {
    Block& b = *open[0];
    const size_t part = b.Rows() / listed.size();
    Values values(b.Rows());
    for (size_t i = 0; i < values.size(); ++i) values[i] = listed[i / part];
    add_column(b, std::move(values));
    b.notes.push_back("the header's frequencies (" + list + ") given to " +
                      std::to_string(listed.size()) + " equal parts of " + std::to_string(part) +
                      " rows, in order");
    return;
  }
  for (Block* b : open)
    b->notes.push_back("the header lists " + std::to_string(listed.size()) + " frequencies (" +
                       list + ") for " + std::to_string(open.size()) +
                       (open.size() == 1 ? " table" : " tables") + " of " +
                       std::to_string(b->Rows()) + " rows: none given to them");
}

// The mean of `values` over `rows` (every row when `rows` is empty).
double MeanOver(const Values& values, const std::vector<size_t>& rows) {
  double sum = 0;
  if (rows.empty()) {
    for (double x : values) sum += x;
    return sum / static_cast<double>(values.size());
  }
  for (size_t r : rows) sum += values[r];
  return sum / static_cast<double>(rows.size());
}

// A measuring frequency in a file's base name, with its unit: "CV_1kHz.txt",
// "sweep-100 kHz.csv", "1MHz_diode". A bare "1k" may be anything.
std::optional<double> FrequencyInName(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::optional<double> found;
  for (size_t i = 0; i < name.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (!digit || (i > 0 && ((name[i - 1] >= '0' && name[i - 1] <= '9') || name[i - 1] == '.')))
      continue;
    size_t end = i;
    while (end < name.size() && ((name[end] >= '0' && name[end] <= '9') || name[end] == '.')) ++end;
    size_t at = end;
    while (at < name.size() && (name[at] == ' ' || name[at] == '_')) ++at;
    size_t unit_end = at;
    while (unit_end < name.size() && std::isalpha(static_cast<unsigned char>(name[unit_end])))
      ++unit_end;
    const std::string_view unit = name.substr(at, unit_end - at);
    const bool hz = unit.size() >= 2 &&
                    (unit.substr(unit.size() - 2) == "Hz" || unit.substr(unit.size() - 2) == "hz");
    if (hz) {
      const auto scale = UnitScale(unit, Role::Frequency);
      double value;
      const auto [p, ec] = std::from_chars(name.data() + i, name.data() + end, value);
      if (scale && ec == std::errc() && value > 0) {
        const double f = value * *scale;
        if (found && *found != f) return std::nullopt;  // two frequencies: neither
        found = f;
      }
    }
    i = end - 1;
  }
  return found;
}

}  // namespace

FileTables TablesOf(TextLines& lines, const ReadOptions& options) {
  const std::string_view head = lines.Head();
  // No text layout claims bytes that are no text: said so, not "no rows".
  if (IsBinary(head))
    throw EInOutError(lines.File() +
                      ": a binary file of none of the layouts read here (C-V tables are text; "
                      "impedance spectra are read from BioLogic .mpr, Ivium .idf/.ids, PalmSens "
                      ".pssession, Zahner .ism)");
  const Layout* chosen = nullptr;
  for (const Layout& layout : Layouts())
    if (layout.claims(head)) {
      chosen = &layout;
      break;
    }
  FileTables tables;
  tables.layout = chosen->name;
  chosen->parse(lines, tables, options);
  if (tables.blocks.empty()) throw EInOutError(lines.File() + ": no rows of numbers");
  const bool comma = tables.blocks.front().decimal_comma;
  if (!tables.area) tables.area = AreaFromMetadata(tables.metadata, comma);
  if (!tables.temperature) tables.temperature = TemperatureFromMetadata(tables.metadata);
  return tables;
}

namespace {

// What a curve of `block` says of itself: where it came from, how C was had,
// and the header values, the block's over the file's.
MeasuredCurve Described(const TextLines& lines, const FileTables& tables, const Block& block,
                        const BlockPoints& points) {
  MeasuredCurve c;
  c.file = lines.File();
  c.layout = tables.layout;
  c.encoding = lines.Encoding();
  c.block = points.voltage_from_header ? "" : block.label;
  c.c_from = points.c_from;
  c.columns = points.columns;
  c.per_area = points.per_area;
  c.rows_dropped = points.rows_dropped;
  c.notes = NotesOf(block);
  c.notes.insert(c.notes.end(), points.notes.begin(), points.notes.end());
  c.metadata = tables.metadata;
  if (block.metadata != tables.metadata)
    c.metadata.insert(c.metadata.end(), block.metadata.begin(), block.metadata.end());
  c.area = AreaFromMetadata(block.metadata, block.decimal_comma);
  if (!c.area) c.area = tables.area;
  c.temperature = TemperatureFromMetadata(block.metadata);
  if (!c.temperature) c.temperature = tables.temperature;
  return c;
}

// Splits one block's points into curves (per frequency and sweep) and appends them.
void AddCurves(BlockPoints& points, const Block& block, const TextLines& lines,
               const FileTables& tables, const ReadOptions& options,
               std::vector<MeasuredCurve>& curves) {
  std::vector<CurvePart> parts =
      SplitCurves(points.voltage, points.frequency, !options.sorted_by_voltage, points.temperature);
  // One part over every row in order: the block's columns are the curve's.
  auto in_order = [&](const std::vector<size_t>& rows) {
    return rows.size() == points.voltage.size() &&
           (rows.empty() ||
            (rows.back() == rows.size() - 1 && std::is_sorted(rows.begin(), rows.end())));
  };
  const bool whole = parts.size() == 1 && (parts[0].all || in_order(parts[0].rows));
  for (CurvePart& part : parts) {
    MeasuredCurve c = Described(lines, tables, block, points);
    c.index = curves.size() + 1;
    c.frequency = part.frequency;
    c.direction = part.direction;
    // A temperature column: each curve at the mean of its own rows.
    if (!points.temperature.empty()) c.temperature = MeanOver(points.temperature, part.rows);
    if (whole) {
      c.voltage = std::move(points.voltage);
      c.capacitance = std::move(points.capacitance);
      c.conductance = std::move(points.conductance);
    } else {
      c.voltage.reserve(part.rows.size());
      c.capacitance.reserve(part.rows.size());
      for (size_t r : part.rows) {
        c.voltage.push_back(points.voltage[r]);
        c.capacitance.push_back(points.capacitance[r]);
        if (!points.conductance.empty()) c.conductance.push_back(points.conductance[r]);
      }
    }
    curves.push_back(std::move(c));
  }
}

// Appends `more` to `pooled`: sub-tables at one potential each.
void Pool(BlockPoints& pooled, const BlockPoints& more) {
  pooled.voltage.insert(pooled.voltage.end(), more.voltage.begin(), more.voltage.end());
  pooled.capacitance.insert(pooled.capacitance.end(), more.capacitance.begin(),
                            more.capacitance.end());
  pooled.frequency.insert(pooled.frequency.end(), more.frequency.begin(), more.frequency.end());
  pooled.conductance.insert(pooled.conductance.end(), more.conductance.begin(),
                            more.conductance.end());
  pooled.temperature.insert(pooled.temperature.end(), more.temperature.begin(),
                            more.temperature.end());
  pooled.rows_dropped += more.rows_dropped;
}

std::vector<MeasuredCurve> Read(TextLines& lines, const ReadOptions& options) {
  const std::string& file = lines.File();
  if (options.columns && (options.columns->first < 1 || options.columns->second < 1))
    throw EInOutError(file + ": the columns count from 1");
  FileTables tables = TablesOf(lines, options);
  GiveListedFrequencies(tables);
  std::vector<MeasuredCurve> curves;
  // Sub-tables at one potential each are one measurement: their points are
  // pooled before the split by frequency.
  BlockPoints pooled;
  const Block* pooled_block = nullptr;
  for (Block& block : tables.blocks) {
    BlockPoints points = CapacitanceFrom(block, tables, options, file);
    if (!points.voltage_from_header) {
      AddCurves(points, block, lines, tables, options, curves);
    } else if (!pooled_block) {
      pooled = std::move(points);
      pooled_block = &block;
    } else {
      Pool(pooled, points);
    }
  }
  if (pooled_block) {
    pooled.columns.front() = "potential of each sub-table's header";
    if (pooled.frequency.size() != pooled.voltage.size()) pooled.frequency.clear();
    if (pooled.temperature.size() != pooled.voltage.size()) pooled.temperature.clear();
    AddCurves(pooled, *pooled_block, lines, tables, options, curves);
  }
  if (curves.empty()) throw EInOutError(file + ": no rows of numbers");
  // A file that states no frequency may carry it in its name.
  if (std::none_of(curves.begin(), curves.end(),
                   [](const MeasuredCurve& c) { return c.frequency.has_value(); }))
    if (const auto f = FrequencyInName(file))
      for (MeasuredCurve& c : curves) {
        c.frequency = f;
        c.notes.push_back("the frequency " + FrequencyText(*f) + " from the file name");
      }
  return curves;
}

template <typename F>
std::vector<MeasuredCurve> Guarded(const std::string& file, F&& read) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    throw EInOutError(file + ": not enough memory to read the file");
  } catch (const std::length_error&) {
    throw EInOutError(file + ": not enough memory to read the file");
  }
}

}  // namespace

std::string MeasuredCurve::Label() const {
  std::string label;
  auto add = [&](const std::string& part) {
    if (part.empty()) return;
    label += (label.empty() ? "" : ", ") + part;
  };
  if (frequency) add(FrequencyText(*frequency));
  add(direction);
  if (!block.empty()) add("block " + block);
  return label;
}

std::vector<MeasuredCurve> ParseMeasured(std::string_view text, std::string_view file_name,
                                         const ReadOptions& options) {
  return Guarded(std::string(file_name), [&] {
    TextLines lines(text, std::string(file_name));
    return Read(lines, options);
  });
}

std::vector<MeasuredCurve> ReadMeasuredFile(const std::string& path, const ReadOptions& options) {
  return Guarded(path, [&] {
    int fd;
    if (path == "-" && !options.regular_files_only) {
      fd = ::dup(0);
    } else {
      // The window opens without blocking, so that a FIFO with no writer
      // cannot hang it; cvsweep waits for a writer, as cat does.
      fd = ::open(path.c_str(),
                  O_RDONLY | O_CLOEXEC | (options.regular_files_only ? O_NONBLOCK : 0));
    }
    if (fd < 0) throw EInOutError(path + ": " + std::strerror(errno));
    struct Close {
      int fd;
      ~Close() { ::close(fd); }
    } close_fd{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw EInOutError(path + ": " + std::strerror(errno));
    const bool regular = S_ISREG(info.st_mode);
    if (S_ISDIR(info.st_mode)) throw EInOutError(path + ": is a folder");
    if (!regular && options.regular_files_only)
      throw EInOutError(path + ": not a regular file (pipes and devices are read by cvsweep)");
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Standard input may have been read into already: the rest is the file.
    const off_t offset = regular ? ::lseek(fd, 0, SEEK_CUR) : 0;
    TextLines lines(
        fd, path == "-" ? std::string("(standard input)") : path,
        regular ? std::max<long long>(0, info.st_size - std::max<off_t>(offset, 0)) : -1);
    lines.SetCancel(options.cancel);
    return Read(lines, options);
  });
}

}  // namespace cv
