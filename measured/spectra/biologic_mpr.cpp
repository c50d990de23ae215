// BioLogic EC-Lab .mpr: "BIO-LOGIC MODULAR FILE", then modules, each
// "MODULE", a short and a long name (10 and 25 bytes), and (in files of
// EC-Lab 11.50 on) 0xFFFFFFFF, the data's length, 4 bytes, the module's
// version and a date (4, 4, 4 and 8 bytes; older files: the length, the
// version and the date), then the data. The "VMP data" module: the number of
// rows (4 bytes), of columns (2 bytes), each column's id (2 bytes, little-
// endian), then the rows at the end of the module, little-endian, each
// column as wide as its id says (8-byte time, cycle number and charges,
// 2-byte current range and step number, 1 byte of flag bits for the flag
// ids together, 4-byte floats for the rest). Impedance: freq/Hz (32),
// Re(Z)/Ohm (37), -Im(Z)/Ohm (38); the potential <Ewe>/V (77) or Ewe/V (6).
#include "measured/spectra/biologic_mpr.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/exceptions.h"

namespace cv::spectra {
namespace {

constexpr std::string_view kMagic = "BIO-LOGIC MODULAR FILE";

uint32_t U32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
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

// The width of a column in a row, 0 for a flag (the flags share one byte).
size_t Width(uint16_t id) {
  if (IsFlag(id)) return 0;
  switch (id) {
    case 4: case 7: case 13: case 23: case 24: case 74: case 123: case 124: case 125:
    case 126: case 434: case 435:
      return 8;
    case 39: case 131:
      return 2;
    default:
      return 4;
  }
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
  double last = 0, sum = 0, t_sum = 0;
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
    if (!open || turns) {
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

void ReadMpr(std::string_view b, const std::string& file, std::vector<Spectrum>& out) {
  size_t at = b.find("MODULE", kMagic.size());
  while (at != std::string_view::npos) {
    if (at + 41 + 12 > b.size()) Broken(file, at, "a module's header runs past the end");
    const std::string_view short_name = b.substr(at + 6, 10);
    size_t length = 0, data = 0;
    if (U32(b, at + 41) == 0xFFFFFFFFu) {
      length = U32(b, at + 45);
      data = at + 65;
    } else {
      length = U32(b, at + 41);
      data = at + 59;
    }
    if (data > b.size() || length > b.size() - data)
      Broken(file, at, "the module '" + std::string(short_name) + "' runs past the end of the file");
    if (short_name.substr(0, 8) == "VMP data") {
      const std::string_view m = b.substr(data, length);
      if (m.size() < 6) Broken(file, data, "the data module is cut short");
      const size_t rows = U32(m, 0), columns = U16(m, 4);
      if (6 + 2 * columns > m.size()) Broken(file, data, "the column ids run past the module");
      std::vector<uint16_t> ids(columns);
      size_t width = 0;
      bool flags = false;
      for (size_t c = 0; c < columns; ++c) {
        ids[c] = U16(m, 6 + 2 * c);
        width += Width(ids[c]);
        flags |= IsFlag(ids[c]);
      }
      width += flags;
      if (width == 0 || rows > m.size() / width || 6 + 2 * columns + rows * width > m.size())
        Broken(file, data, std::to_string(rows) + " rows of " + std::to_string(width) +
                               " bytes do not fit the data module");
      // The rows end the module.
      const size_t first = m.size() - rows * width;
      Values f, re, im, e;
      int fc = -1, rc = -1, ic = -1, ec = -1, ewe = -1;
      std::vector<size_t> offset(columns);
      size_t o = flags;  // the flag byte comes first
      for (size_t c = 0; c < columns; ++c) {
        offset[c] = o;
        o += Width(ids[c]);
        const int k = static_cast<int>(c);
        if (ids[c] == 32) fc = k;
        if (ids[c] == 37) rc = k;
        if (ids[c] == 38) ic = k;
        if (ids[c] == 77) ec = k;
        if (ids[c] == 6) ewe = k;
      }
      if (ec < 0) ec = ewe;
      if (fc < 0 || rc < 0 || ic < 0)
        throw EInOutError(file + ": the data module holds no freq/Hz, Re(Z) and -Im(Z) columns");
      auto value = [&](size_t row, int c) {
        const size_t p = first + row * width + offset[static_cast<size_t>(c)];
        return Width(ids[static_cast<size_t>(c)]) == 8 ? F64(m, p) : F32(m, p);
      };
      for (size_t r = 0; r < rows; ++r) {
        f.push_back(value(r, fc));
        re.push_back(value(r, rc));
        im.push_back(-value(r, ic));
        if (ec >= 0) e.push_back(value(r, ec));
      }
      Spectrum like;
      like.layout = "EC-Lab .mpr";
      SplitSweeps(f, re, im, ec >= 0 ? &e : nullptr, like, out);
      if (out.empty()) throw EInOutError(file + ": the data module holds no point at a frequency > 0");
      return;
    }
    at = b.find("MODULE", data + length);
  }
  throw EInOutError(file + ": no VMP data module");
}

}  // namespace cv::spectra
