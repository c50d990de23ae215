// Zahner Thales .ism, big-endian throughout: a version and the number of
// points less one (6-byte integers), then arrays of that many 8-byte floats
// (frequency in Hz, |Z| in Ω, phase in radians, a time stamp), 2-byte
// integers (the significance), then strings of a 2-byte length and ASCII
// whose letters' case is swapped: the date, a comment, "0.0255V, Ampl:
// 10mV" (the DC potential), the current, the temperature, the times. The
// potential is read from that text, never from the file's name. A sweep that
// starts mid-range and turns keeps its points in the file's order.
#include "measured/spectra/zahner_ism.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "measured/spectra/spectra_text.h"
#include "runtime/exceptions.h"

namespace cv::spectra {
namespace {

constexpr size_t kHeader = 12;
constexpr size_t kMaxPoints = 1 << 20;

int64_t Integer(std::string_view bytes, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  // Sign-extended from `width` bytes.
  const unsigned shift = static_cast<unsigned>(64 - 8 * width);
  return static_cast<int64_t>(v << shift) >> shift;
}

double Float(std::string_view bytes, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

// Why `bytes` are no whole .ism, or "" with the number of points in `n`:
// the version and count, arrays that fit the file, frequencies all > 0 and
// finite, and the strings after the arrays within the file.
std::string Broken(std::string_view bytes, size_t& n) {
  n = 0;
  if (bytes.size() < kHeader) return "shorter than the 12 bytes of its header";
  const int64_t last = Integer(bytes, 6, 6);
  if (last < 0 || static_cast<uint64_t>(last) >= kMaxPoints)
    return "the point count " + std::to_string(last + 1) + " is none";
  const size_t points = static_cast<size_t>(last) + 1;
  if (bytes.size() < kHeader + points * 34)
    return "its " + std::to_string(points) + " points need " +
           std::to_string(kHeader + points * 34) + " bytes, the file has " +
           std::to_string(bytes.size()) + " (cut short)";
  for (size_t i = 0; i < points; ++i) {
    const double f = Float(bytes, kHeader + 8 * i);
    if (!(f > 0) || !std::isfinite(f))
      return "frequency " + std::to_string(i + 1) + " is not a number > 0";
  }
  n = points;
  return "";
}

}  // namespace

bool ClaimsIsm(std::string_view bytes) {
  // A version (6 bytes, small) and a count whose arrays of frequencies > 0
  // fit the file: the structure is the proof, the leading zeros alone are not.
  size_t n = 0;
  return Broken(bytes, n).empty();
}

bool LooksLikeIsm(std::string_view bytes) {
  // The version field Thales writes, 0x0000FFFFFFFE, or two zero bytes and
  // a point count a spectrum may have: the header of the layout.
  if (bytes.substr(0, 6) == std::string_view("\0\0\xFF\xFF\xFF\xFE", 6)) return true;
  if (bytes.size() < kHeader || bytes[0] != '\0' || bytes[1] != '\0') return false;
  const int64_t last = Integer(bytes, 6, 6);
  return last >= 0 && last < int64_t{kMaxPoints};
}

void ReadIsm(std::string_view bytes, const std::string& file, std::vector<Spectrum>& out) {
  size_t n = 0;
  if (const std::string why = Broken(bytes, n); !why.empty())
    throw EInOutError(file + ": Zahner .ism: " + why);
  Spectrum s;
  s.layout = "Zahner .ism";
  for (size_t i = 0; i < n; ++i) {
    const double f = Float(bytes, kHeader + 8 * i);
    const double modulus = Float(bytes, kHeader + 8 * (n + i));
    const double phase = Float(bytes, kHeader + 8 * (2 * n + i));
    s.frequency.push_back(f);
    s.z_real.push_back(modulus * std::cos(phase));
    s.z_imag.push_back(modulus * std::sin(phase));
  }
  // The strings after the arrays: the date, the user's comment, the DC
  // potential with the amplitude ("0.0255V, Ampl: 10mV"), the current, the
  // temperature, the times. The potential is the third, never the comment
  // (which may begin with a voltage: "1.5V alkaline cell").
  size_t at = kHeader + n * 34;
  std::vector<std::string> texts;
  for (int k = 0; k < 16 && at + 2 <= bytes.size(); ++k) {
    const int64_t length = Integer(bytes, at, 2);
    at += 2;
    if (length < 0 || at + static_cast<size_t>(length) > bytes.size())
      throw EInOutError(file + ": Zahner .ism: byte " + std::to_string(at - 2) +
                        ": a text of the header runs past the end of the file");
    std::string text(bytes.substr(at, static_cast<size_t>(length)));
    at += static_cast<size_t>(length);
    for (char& c : text) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (std::isupper(u))
        c = static_cast<char>(std::tolower(u));
      else if (std::islower(u))
        c = static_cast<char>(std::toupper(u));
    }
    texts.push_back(std::move(text));
  }
  if (texts.size() > 2) {
    const std::string& text = texts[2];
    const size_t unit = text.find_first_of("Vv");
    if (unit != std::string::npos && unit > 0) {
      const bool milli = text[unit - 1] == 'm';
      const std::string number = text.substr(0, milli ? unit - 1 : unit);
      if (const auto v = Number(number)) {
        s.potential = *v * (milli ? 1e-3 : 1);
        s.potential_from = "header text";
      }
    }
  }
  out.push_back(std::move(s));
}

}  // namespace cv::spectra
