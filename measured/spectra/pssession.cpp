// PalmSens .pssession: UTF-16LE JSON (with bytes after the last '}'), keys in
// any case. Each measurement holds data arrays, each with a description, an
// array type, a unit and its values; an impedance measurement has
// Frequency, ZRe and ZIm (stored as -Z'', its unit says so) and the DC
// potential. A scan over potentials, and each channel, gives a spectrum per
// DC potential. Measurements of other methods are passed over with a word.
#include "measured/spectra/pssession.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "measured/spectra/biologic_mpr.h"
#include "measured/text_lines.h"
#include "runtime/exceptions.h"

namespace cv::spectra {
namespace {

using Json = nlohmann::json;

// The member `key` of `object`, whatever the case of its letters, or null.
const Json* Member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& k = it.key();
    if (k.size() != key.size()) continue;
    bool same = true;
    for (size_t i = 0; i < k.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(k[i])) ==
             std::tolower(static_cast<unsigned char>(key[i]));
    if (same) return &it.value();
  }
  return nullptr;
}

std::string Text(const Json* j) {
  return j && j->is_string() ? j->get<std::string>() : std::string();
}

// The values of a data array, or an empty list where one is not a number.
Values ValuesOf(const Json& array) {
  Values v;
  const Json* list = Member(array, "DataValues");
  if (!list || !list->is_array()) return v;
  for (const Json& item : *list) {
    const Json* value = Member(item, "V");
    if (!value || !value->is_number()) return {};
    v.push_back(value->get<double>());
  }
  return v;
}

struct Arrays {
  Values frequency, real, imag, potential;
  bool imag_negated = true;
};

// The data set's arrays, a group per channel: a description met again
// (a second "Frequency") begins the next channel's arrays.
std::vector<Arrays> ArraysOf(const Json& data_set) {
  std::vector<Arrays> groups(1);
  const Json* values = Member(data_set, "Values");
  if (!values || !values->is_array()) return groups;
  std::vector<std::string> seen;
  for (const Json& array : *values) {
    std::string d = Text(Member(array, "Description"));
    for (char& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (d != "frequency" && d != "zre" && d != "zim" && d != "potential") continue;
    if (std::find(seen.begin(), seen.end(), d) != seen.end()) {
      groups.emplace_back();
      seen.clear();
    }
    seen.push_back(d);
    Arrays& a = groups.back();
    const Json* unit = Member(array, "Unit");
    const std::string q = unit ? Text(Member(*unit, "Q")) : std::string();
    if (d == "frequency")
      a.frequency = ValuesOf(array);
    else if (d == "zre")
      a.real = ValuesOf(array);
    else if (d == "zim") {
      a.imag = ValuesOf(array);
      a.imag_negated = q.empty() || q[0] == '-';
    } else
      a.potential = ValuesOf(array);
  }
  return groups;
}

// "CH 7: 5 freqs" → 7.
std::optional<int> ChannelOf(const std::string& title) {
  const size_t at = title.find("CH ");
  if (at == std::string::npos) return std::nullopt;
  int channel = 0;
  size_t i = at + 3, digits = 0;
  for (; i < title.size() && std::isdigit(static_cast<unsigned char>(title[i])) && digits < 6;
       ++i, ++digits)
    channel = channel * 10 + (title[i] - '0');
  return digits ? std::optional<int>(channel) : std::nullopt;
}

}  // namespace

bool ClaimsPsSession(std::string_view bytes) {
  // UTF-16LE JSON: a byte order mark and '{', or '{' and a zero byte.
  return (bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("\xFF\xFE{\0", 4)) ||
         (bytes.size() >= 2 && bytes.substr(0, 2) == std::string_view("{\0", 2));
}

void ReadPsSession(std::string_view bytes, const std::string& file, std::vector<Spectrum>& out) {
  // Decoded as the text reader decodes UTF-16 (which needs the byte order
  // mark; without one the bytes get it), then cut after the last '}'.
  std::string marked;
  if (bytes.substr(0, 2) != "\xFF\xFE") {
    marked = "\xFF\xFE";
    marked.append(bytes);
    bytes = marked;
  }
  TextLines lines(bytes, file);
  std::string text;
  std::string_view line;
  while (lines.Next(line)) {
    text.append(line);
    text.push_back('\n');
  }
  const size_t end = text.rfind('}');
  if (end == std::string::npos) throw EInOutError(file + ": no JSON object in the session file");
  text.resize(end + 1);
  const size_t begin = text.find('{');
  Json session;
  try {
    session = Json::parse(text.begin() + static_cast<std::ptrdiff_t>(begin), text.end());
  } catch (const Json::exception& e) {
    throw EInOutError(file + ": the session's JSON cannot be read (" + e.what() + ")");
  }
  const Json* measurements = Member(session, "Measurements");
  if (!measurements || !measurements->is_array())
    throw EInOutError(file + ": the session holds no measurements");
  std::vector<std::string> skipped, notes;
  std::vector<Spectrum> found;
  std::vector<double> sums;  // of each spectrum's potentials
  for (const Json& m : *measurements) {
    const std::string title = Text(Member(m, "Title"));
    // Each channel's data where the session lists them, else the measurement's own.
    std::vector<std::pair<const Json*, std::string>> sets;
    if (const Json* list = Member(m, "EISDataList"); list && list->is_array())
      for (const Json& eis : *list)
        if (const Json* d = Member(eis, "DataSet"))
          sets.emplace_back(d, Text(Member(eis, "Title")));
    if (sets.empty())
      if (const Json* d = Member(m, "DataSet")) sets.emplace_back(d, title);
    bool any = false;
    for (const auto& [data_set, set_title] : sets) {
      const std::vector<Arrays> groups = ArraysOf(*data_set);
      for (size_t g = 0; g < groups.size(); ++g) {
        const Arrays& a = groups[g];
        const size_t n = a.frequency.size();
        if (n == 0 || a.real.size() != n || a.imag.size() != n) {
          if (n > 0 || !a.real.empty())
            notes.push_back("a data set of '" + (set_title.empty() ? title : set_title) +
                            "' whose arrays differ in length, passed over");
          continue;
        }
        any = true;
        // The channel from the title; several groups in one set are channels too.
        std::optional<int> channel = ChannelOf(set_title);
        if (!channel) channel = ChannelOf(title);
        if (!channel && groups.size() > 1) channel = static_cast<int>(g + 1);
        const bool has_potential = a.potential.size() == n;
        for (size_t i = 0; i < n; ++i) {
          const std::optional<double> e =
              has_potential ? std::optional<double>(a.potential[i]) : std::nullopt;
          // A step of the potential, not its noise, starts the next spectrum.
          if (i == 0 || (e && std::fabs(*e - a.potential[i - 1]) > kPotentialStep)) {
            Spectrum s;
            s.layout = "PalmSens .pssession";
            s.channel = channel;
            found.push_back(std::move(s));
            sums.push_back(0);
          }
          Spectrum& s = found.back();
          s.frequency.push_back(a.frequency[i]);
          s.z_real.push_back(a.real[i]);
          s.z_imag.push_back(a.imag_negated ? -a.imag[i] : a.imag[i]);
          if (e) {
            sums.back() += *e;
            s.potential = sums.back() / static_cast<double>(s.frequency.size());
            s.potential_from = "potential array";
          }
        }
      }
    }
    if (!any) skipped.push_back(title.empty() ? "untitled" : title);
  }
  if (found.empty())
    throw EInOutError(file + ": no impedance measurement in the session" +
                      (skipped.empty() ? std::string() : " (only " + skipped.front() + ")"));
  for (Spectrum& s : found) {
    for (const std::string& n : notes) s.notes.push_back(n);
    for (const std::string& t : skipped)
      s.notes.push_back("measurement '" + t + "' holds no impedance, passed over");
    out.push_back(std::move(s));
  }
}

}  // namespace cv::spectra
