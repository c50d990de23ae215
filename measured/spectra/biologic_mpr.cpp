// BioLogic EC-Lab .mpr: "BIO-LOGIC MODULAR FILE", then modules, each
// "MODULE", a short and a long name (10 and 25 bytes), and (in files of
// EC-Lab 11.50 on) 0xFFFFFFFF, the data's length, the version, 4 bytes and a
// date (4, 4, 4 and 8 bytes; older files: the length, the version and the
// date), then the data. The "VMP data" module: the number of rows (4 bytes),
// of columns, each column's id (little-endian), then the rows at the end of
// the module, little-endian, each column as wide as its id says (8-byte
// time, cycle number and charges, 2-byte current range and step number, 1
// byte of flag bits for the flag ids together, 4-byte floats for the rest).
// Impedance: freq/Hz (32), Re(Z)/Ohm (37), -Im(Z)/Ohm (38); the potential
// <Ewe>/V (77 or 174) or Ewe/V (6).
#include "measured/spectra/biologic_mpr.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>

#include "runtime/exceptions.h"

namespace cv::spectra {
namespace {

constexpr std::string_view kMagic = "BIO-LOGIC MODULAR FILE";

uint32_t U32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}
uint16_t U16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}
double F32(std::string_view b, size_t at) {
  const uint32_t v = U32(b, at);
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}
double F64(std::string_view b, size_t at) {
  const uint64_t v = U32(b, at) | static_cast<uint64_t>(U32(b, at + 4)) << 32;
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

bool IsFlag(uint16_t id) {
  return id == 1 || id == 2 || id == 3 || id == 21 || id == 31 || id == 65;
}

// The widths a column id may have in a row, the likelier first; empty for an
// id this reader does not know. The flags share one byte (width 0 here, the
// byte counted once). Public readers disagree on a few ids (the cycle number,
// <I>/mA, the charge capacitances, (Q-Qo)/C and dQ/C: 4 or 8 bytes); the
// module's own structure decides between them.
std::vector<size_t> Widths(uint16_t id) {
  if (IsFlag(id)) return {0};
  switch (id) {
    case 24:
    case 11:
    case 125:
    case 126:
    case 211:
      return {8, 4};
    case 434:
    case 435:
      return {4, 8};
    case 4:
    case 7:
    case 13:
    case 23:
    case 25:
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
    case 74:
    case 123:
    case 124:
    case 175:
    case 437:
    case 438:
    case 439:
    case 440:
    case 442:
    case 443:
    case 449:
    case 450:
    case 467:
    case 498:
    case 499:
    case 500:
    case 501:
    case 502:
      return {8};
    case 39:
    case 131:
      return {2};
    case 509:
      return {1};
    default:
      break;
  }
  // Floats and 4-byte counters: the ids of EC-Lab's documented columns.
  if ((id >= 5 && id <= 164) || (id >= 167 && id <= 433) || id == 436 || id == 441 ||
      (id >= 444 && id <= 448) || (id >= 451 && id <= 454) || id == 462 ||
      (id >= 468 && id <= 497) || id == 505)
    return {4};
  return {};
}

[[noreturn]] void Broken(const std::string& file, size_t at, const std::string& why) {
  throw EInOutError(file + ": byte " + std::to_string(at) + ": " + why);
}

}  // namespace

bool ClaimsMpr(std::string_view bytes) {
  return bytes.substr(0, kMagic.size()) == kMagic;
}

void SplitSweeps(const Values& f, const Values& re, const Values& im, const Values* e,
                 const Spectrum& like, std::vector<Spectrum>& out, const Values* t) {
  bool open = false;
  int direction = 0;
  double last = 0, sum = 0, t_sum = 0, last_e = NAN;
  size_t count = 0, t_count = 0;
  auto finish = [&] {
    if (open && count) {
      out.back().potential = sum / static_cast<double>(count);
      if (out.back().potential_from.empty()) out.back().potential_from = "mean of the potential";
    }
    if (open && t_count) {
      out.back().temperature = t_sum / static_cast<double>(t_count);
      out.back().temperature_from = "mean of the temperature column";
    }
    sum = t_sum = 0;
    count = t_count = 0;
  };
  for (size_t i = 0; i < f.size(); ++i) {
    if (!(f[i] > 0) || !std::isfinite(f[i])) continue;
    const bool turns = open && direction != 0 && f[i] != last && (f[i] > last) != (direction > 0);
    // A step of the potential starts a spectrum whichever way the next
    // sweeps, unless the sweep goes on through it (a potential that drifts
    // under a galvanostatic sweep is one spectrum).
    const bool goes_on = f[i] != last && (direction == 0 || (f[i] > last) == (direction > 0));
    const bool steps = open && e && i > 0 && std::isfinite((*e)[i]) && std::isfinite(last_e) &&
                       std::fabs((*e)[i] - last_e) > kPotentialStep && !goes_on;
    if (e) last_e = (*e)[i];
    if (!open || turns || steps) {
      finish();
      out.push_back(like);
      open = true;
      direction = 0;
    } else if (direction == 0 && f[i] != last) {
      direction = f[i] > last ? 1 : -1;
    }
    last = f[i];
    out.back().frequency.push_back(f[i]);
    out.back().z_real.push_back(re[i]);
    out.back().z_imag.push_back(im[i]);
    if (e && std::isfinite((*e)[i])) {
      sum += (*e)[i];
      ++count;
    }
    if (t && std::isfinite((*t)[i]) && (*t)[i] > 0) {
      t_sum += (*t)[i];
      ++t_count;
    }
  }
  finish();
}

namespace {

// The columns of a data module: where its ids stand and how wide each is.
struct Table {
  std::vector<uint16_t> ids;
  std::vector<size_t> width;  // per column, 0 for a flag
  size_t row = 0;             // bytes in a row, the flag byte counted once
  size_t first = 0;           // where the rows begin in the module
};

// Where the rows of a data module begin in the files public readers know:
// after the ids and zeros up to byte 100 (one-byte ids), 405 or 406
// (versions 2 and 3), or 1007 (EC-Lab 11.50 on).
constexpr size_t kRowStarts[] = {100, 405, 406, 1007};

// The data module's columns as one layout has them (`count_width` bytes of
// column count at byte 4, ids of `id_width` bytes from `ids_at`), with the
// widths that make the rows fill the module to its end from a known start.
// Nothing where the layout does not check out; `unknown` is set to an id
// the reader does not know.
std::optional<Table> Layout(std::string_view m, size_t count_width, size_t ids_at, size_t id_width,
                            std::optional<uint16_t>& unknown) {
  const size_t rows = U32(m, 0);
  const size_t columns = count_width == 2 ? U16(m, 4) : static_cast<unsigned char>(m[4]);
  if (columns == 0 || ids_at + id_width * columns > m.size()) return std::nullopt;
  Table t;
  std::vector<std::vector<size_t>> options;
  bool flags = false;
  for (size_t c = 0; c < columns; ++c) {
    const uint16_t id =
        id_width == 2 ? U16(m, ids_at + 2 * c) : static_cast<unsigned char>(m[ids_at + c]);
    if (id == 0) return std::nullopt;
    options.push_back(Widths(id));
    if (options.back().empty()) {
      if (!unknown) unknown = id;
      return std::nullopt;
    }
    flags |= IsFlag(id);
    t.ids.push_back(id);
  }
  // Each combination of the ids' possible widths, the likelier first; at
  // most a few ids have two.
  std::vector<size_t> ambiguous;
  for (size_t c = 0; c < columns; ++c)
    if (options[c].size() > 1) ambiguous.push_back(c);
  if (ambiguous.size() > 8) return std::nullopt;
  const size_t ids_end = ids_at + id_width * columns;
  std::optional<Table> fallback;
  for (size_t pick = 0; pick < (size_t{1} << ambiguous.size()); ++pick) {
    t.width.assign(columns, 0);
    for (size_t c = 0; c < columns; ++c) t.width[c] = options[c][0];
    for (size_t k = 0; k < ambiguous.size(); ++k)
      if (pick >> k & 1) t.width[ambiguous[k]] = options[ambiguous[k]][1];
    t.row = flags;
    for (size_t w : t.width) t.row += w;
    if (t.row == 0 || rows > (m.size() - ids_end) / t.row) continue;
    t.first = m.size() - rows * t.row;
    for (size_t start : kRowStarts)
      if (t.first == start) return t;
    if (pick == 0) fallback = t;
  }
  // A start no public reader knows: the likelier widths, where the rows fit
  // after the ids and the bytes between are zeros.
  if (fallback) {
    for (size_t i = ids_end; i < fallback->first; ++i)
      if (m[i] != 0 && m[i] != 1) return std::nullopt;
    return fallback;
  }
  return std::nullopt;
}

}  // namespace

void ReadMpr(std::string_view b, const std::string& file, std::vector<Spectrum>& out) {
  const std::string where = file + ": EC-Lab .mpr: ";
  size_t at = b.find("MODULE", kMagic.size());
  if (at == std::string_view::npos) throw EInOutError(where + "no MODULE after the file's header");
  while (at != std::string_view::npos) {
    if (at + 41 + 12 > b.size())
      throw EInOutError(where + "byte " + std::to_string(at) +
                        ": a module's header runs past the end");
    const std::string_view short_name = b.substr(at + 6, 10);
    std::string name(short_name);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    // The header is the names, then (EC-Lab 11.50 on) 0xFFFFFFFF, the length
    // and 20 bytes, or (older) the length and 16 bytes; versions differ by a
    // few bytes, so the size is the one after which the module ends exactly
    // where the next begins (or the file ends).
    const bool v2 = U32(b, at + 41) == 0xFFFFFFFFu;
    const size_t length = v2 ? U32(b, at + 45) : U32(b, at + 41);
    const size_t sizes_v2[] = {65, 63, 67}, sizes_v1[] = {57, 59, 55, 61};
    size_t data = 0;
    for (size_t size : v2 ? std::vector<size_t>(std::begin(sizes_v2), std::end(sizes_v2))
                          : std::vector<size_t>(std::begin(sizes_v1), std::end(sizes_v1))) {
      const size_t d = at + size;
      if (d > b.size() || length > b.size() - d) continue;
      if (d + length == b.size() || b.substr(d + length, 6) == "MODULE") {
        data = d;
        break;
      }
    }
    if (data == 0)
      throw EInOutError(
          where + "byte " + std::to_string(at) + ": the module '" + name + "' of " +
          std::to_string(length) +
          " bytes ends neither where a next MODULE begins nor at the end of the file");
    if (short_name.substr(0, 8) == "VMP data") {
      const std::string_view m = b.substr(data, length);
      if (m.size() < 6) Broken(file, data, "EC-Lab .mpr: the data module is cut short");
      std::optional<uint16_t> unknown;
      // Two-byte ids after a two-byte count (byte 5 is then 0), after a
      // one-byte count (versions 2 and 3), or one-byte ids (the oldest).
      std::optional<Table> t =
          m[5] == 0 ? Layout(m, 2, 6, 2, unknown) : Layout(m, 1, 5, 1, unknown);
      if (!t) t = Layout(m, 1, 5, 2, unknown);
      if (!t) {
        if (unknown)
          throw EInOutError(where + "the data module holds column id " + std::to_string(*unknown) +
                            ", whose width in a row this reader does not know");
        throw EInOutError(where + "the data module's " + std::to_string(U32(m, 0)) +
                          " rows do not fill it from where its columns' widths put them");
      }
      const size_t rows = U32(m, 0), columns = t->ids.size();
      std::vector<size_t> offset(columns);
      size_t o = 0;
      bool flag_placed = false;
      int fc = -1, rc = -1, ic = -1, ec = -1, ewe = -1;
      for (size_t c = 0; c < columns; ++c) {
        // The flag byte stands where the first flag id does.
        if (IsFlag(t->ids[c]) && !flag_placed) {
          flag_placed = true;
          ++o;
        }
        offset[c] = o;
        o += t->width[c];
        const int k = static_cast<int>(c);
        const uint16_t id = t->ids[c];
        if (id == 32) fc = k;
        if (id == 37) rc = k;
        if (id == 38) ic = k;
        if ((id == 77 || id == 174) && ec < 0) ec = k;
        if (id == 6) ewe = k;
      }
      if (ec < 0) ec = ewe;
      if (fc < 0 || rc < 0 || ic < 0)
        throw EInOutError(where + "the data module holds no freq/Hz, Re(Z) and -Im(Z) columns");
      auto value = [&](size_t row, int c) {
        const size_t p = t->first + row * t->row + offset[static_cast<size_t>(c)];
        return t->width[static_cast<size_t>(c)] == 8 ? F64(m, p) : F32(m, p);
      };
      Values f, re, im, e;
      for (size_t r = 0; r < rows; ++r) {
        f.push_back(value(r, fc));
        re.push_back(value(r, rc));
        im.push_back(-value(r, ic));
        if (ec >= 0) e.push_back(value(r, ec));
      }
      Spectrum like;
      like.layout = "EC-Lab .mpr";
      SplitSweeps(f, re, im, ec >= 0 ? &e : nullptr, like, out);
      if (out.empty())
        throw EInOutError(where + "the data module holds no point at a frequency > 0");
      return;
    }
    at = data + length;
    if (at >= b.size()) break;
  }
  throw EInOutError(where + "no VMP data module");
}

}  // namespace cv::spectra
