// C-f files of one trap level for the window tests: Ea 0.2 eV, σ 1e-22 m²
// (m* = m0), a 20 % step over 1 nF, in Cp and G, 30 frequencies from 20 Hz
// to 2 MHz; the temperature in the header.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <cmath>

#include "fitting/admittance.h"

namespace cv::test {

// Writes the trap's file at `t` K into `dir`; its path.
inline QString WriteTrapFile(const QDir& dir, double t) {
  const double w0 =
      2 * 1e-22 * CrossSectionFactor(1) * t * t * std::exp(-0.2 / (8.617333262e-5 * t));
  QString text = QStringLiteral("Temperature [K]: %1\nFrequency [Hz]\tCp [F]\tG [S]\n").arg(t);
  for (int i = 0; i < 30; ++i) {
    const double f = 20 * std::pow(1e5, i / 29.0), u = 2 * M_PI * f / w0;
    text += QStringLiteral("%1\t%2\t%3\n")
                .arg(f, 0, 'g', 17)
                .arg(1e-9 + 0.2e-9 / (1 + u * u), 0, 'g', 17)
                .arg(2 * M_PI * f * 0.2e-9 * u / (1 + u * u), 0, 'g', 17);
  }
  const QString path = dir.filePath(QStringLiteral("trap_%1K.txt").arg(t));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(text.toUtf8());
  return path;
}

}  // namespace cv::test
