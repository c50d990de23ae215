#include "fitting/setting_checks.h"

#include <cmath>

#include "runtime/shortest_text.h"

namespace cv {
namespace {

Problem Unless(bool good, const std::string& what, double value) {
  if (good) return std::nullopt;
  return what + ", not " + ShortestText(value);
}

}  // namespace

Problem FrequencyProblem(double hertz) {
  return Unless(std::isfinite(hertz) && hertz > 0, "the frequency must be a number > 0 (Hz)",
                hertz);
}

Problem DirectionProblem(std::string_view direction) {
  if (direction == "up" || direction == "down" || direction == "any") return std::nullopt;
  return "the direction is up, down or any, not '" + std::string(direction.substr(0, 40)) + "'";
}

Problem TemperatureProblem(double kelvin) {
  return Unless(std::isfinite(kelvin) && kelvin > 0 && kelvin < 1e4,
                "the temperature must be a number of kelvins above 0 and below 10000", kelvin);
}

Problem AreaProblem(double square_metres) {
  return Unless(std::isfinite(square_metres) && square_metres > 0,
                "the junction area must be a number > 0 (m²)", square_metres);
}

Problem PermittivityProblem(double epsr) {
  return Unless(std::isfinite(epsr) && epsr > 0, "the relative permittivity must be a number > 0",
                epsr);
}

Problem PhProblem(double ph) {
  return Unless(std::isfinite(ph) && ph >= -2 && ph <= 16, "the pH must be a number from -2 to 16",
                ph);
}

Problem SeriesResistanceProblem(double ohms) {
  return Unless(std::isfinite(ohms) && ohms >= 0,
                "the series resistance must be a number >= 0 (ohms)", ohms);
}

Problem WindowProblem(std::optional<double> from, std::optional<double> to) {
  if (from && !std::isfinite(*from))
    return "the fit window's start must be a finite number of volts, not " + ShortestText(*from);
  if (to && !std::isfinite(*to))
    return "the fit window's end must be a finite number of volts, not " + ShortestText(*to);
  if (from && to && !(*from < *to))
    return "the fit window's start (" + ShortestText(*from) + " V) must lie below its end (" +
           ShortestText(*to) + " V)";
  return std::nullopt;
}

}  // namespace cv
