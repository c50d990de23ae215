#include "measured/spectrum.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "measured/fields.h"
#include "measured/measured_data.h"
#include "measured/spectra/biologic_mpr.h"
#include "measured/spectra/pssession.h"
#include "measured/spectra/spectra_text.h"
#include "measured/spectra/zahner_ism.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

constexpr size_t kMaxBytes = size_t{256} << 20;

// Spectra from a table of any layout the C-V reader knows (EC-Lab .mpt,
// NOVA, PSTrace, delimited) with frequency, Z' and Z'' columns: a spectrum
// is each sweep of the frequency, at the mean of its potentials.
void FromTables(TextLines& lines, std::vector<Spectrum>& out) {
  FileTables tables = TablesOf(lines, ReadOptions{});
  for (const Block& block : tables.blocks) {
    const int f = block.Find(Role::Frequency), re = block.Find(Role::ZReal),
              im = block.Find(Role::ZImag), v = block.Find(Role::Voltage);
    if (f < 0 || re < 0 || im < 0) continue;
    const ColumnInfo& fi = block.columns[static_cast<size_t>(f)];
    const ColumnInfo& ri = block.columns[static_cast<size_t>(re)];
    const ColumnInfo& ii = block.columns[static_cast<size_t>(im)];
    const Values& fv = block.values[static_cast<size_t>(f)];
    const Values& rv = block.values[static_cast<size_t>(re)];
    const Values& iv = block.values[static_cast<size_t>(im)];
    // As for C: a name without a sign over values never negative holds -Z''.
    bool negative = false, positive = false;
    for (double x : iv) {
      negative |= x < 0;
      positive |= x > 0;
    }
    const double sign = ii.negated || (positive && !negative) ? -1 : 1;
    const size_t n = block.Rows();
    Values freq(n), re_z(n), im_z(n), e;
    for (size_t i = 0; i < n; ++i) {
      freq[i] = fv[i] * fi.scale;
      re_z[i] = rv[i] * ri.scale;
      im_z[i] = sign * iv[i] * ii.scale;
      if (v >= 0)
        e.push_back(block.values[static_cast<size_t>(v)][i] *
                    block.columns[static_cast<size_t>(v)].scale);
    }
    Spectrum like;
    like.layout = tables.layout;
    like.area = tables.area;
    like.temperature = tables.temperature;
    if (!ii.negated && sign < 0) like.notes.push_back("Z'' read as -Z'': no value is negative");
    spectra::SplitSweeps(freq, re_z, im_z, v >= 0 ? &e : nullptr, like, out);
  }
  if (out.empty()) throw EInOutError(lines.File() + ": no frequency, Z' and Z'' columns");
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
    } else if (spectra::ClaimsIsm(bytes)) {
      spectra::ReadIsm(bytes, file, out);
    } else {
      bool read = false;
      for (auto reader : {&spectra::ReadGamry, &spectra::ReadChi, &spectra::ReadZPlot}) {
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
      if (!(s.frequency[i] > 0) || !std::isfinite(s.frequency[i]) ||
          !std::isfinite(s.z_real[i]) || !std::isfinite(s.z_imag[i])) {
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
  struct stat st{};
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
