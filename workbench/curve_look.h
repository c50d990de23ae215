// How a curve is told apart in the workbench: its colour and marker shape
// (ten colours, then the same colours with another shape, so that 50 curves
// are all different), and the words that say what it is. Pure functions,
// safe from any thread; the pixmaps are for the GUI thread.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include "measured/measured_data.h"

namespace cv {

enum class MarkerShape { Disc, Square, Triangle, Diamond, Cross };

struct CurveLook {
  QColor colour;
  MarkerShape shape = MarkerShape::Disc;
};

// The look of the `i`-th curve loaded.
CurveLook LookOf(int i);

// A marker of `size` pixels in the look, made once per look and size.
QPixmap MarkerPixmap(const CurveLook& look, int size);
// The marker as the list's swatch.
QIcon Swatch(const CurveLook& look);

// What the curve is, in its file: "1 kHz, up", "C_eff of Rs–(Rp‖CPE),
// Brug", "10 kHz, in voltage order"; "" where the file has one curve only.
QString CurveWhat(const MeasuredCurve& curve);
// Its number and what it is: "2: 1 kHz, down".
QString CurveLabel(const MeasuredCurve& curve);
// Its file's name and label, for readouts and legends: "E01.DTA 2: 1 kHz".
QString CurveTitle(const MeasuredCurve& curve);

}  // namespace cv
