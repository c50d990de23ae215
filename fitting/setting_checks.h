// The one rule for each analysis setting, whichever front-end took it: why a
// value cannot be used, in words that name the setting, or nothing. The
// command line adds its flag, Python its keyword, the window its box.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cv {

using Problem = std::optional<std::string>;

// The measuring frequency to select: a finite number > 0 (Hz). Safe to call concurrently.
Problem FrequencyProblem(double hertz);
// The sweep direction to select: "up", "down" or "any" (every point of a
// frequency as one curve, in voltage order). Safe to call concurrently.
Problem DirectionProblem(std::string_view direction);
// The temperature: a finite number > 0 (K) and below 10000 K. Safe to call concurrently.
Problem TemperatureProblem(double kelvin);
// The junction area: a finite number > 0 (m²). Safe to call concurrently.
Problem AreaProblem(double square_metres);
// The relative permittivity: a finite number > 0. Safe to call concurrently.
Problem PermittivityProblem(double epsr);
// The pH: a finite number from -2 to 16. Safe to call concurrently.
Problem PhProblem(double ph);
// A series resistance: finite and >= 0 (Ω). Safe to call concurrently.
Problem SeriesResistanceProblem(double ohms);
// The fit window's ends: finite, the first below the second where both are given.
// Safe to call concurrently.
Problem WindowProblem(std::optional<double> from, std::optional<double> to);

}  // namespace cv
