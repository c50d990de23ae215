// The results table: one row per checked curve, each value ± σ rounded to
// σ's two significant digits, the inputs as the decimals given; copying a
// row (Ctrl+C) gives every digit.
#pragma once

#include <QColor>
#include <QTableWidget>
#include <vector>

#include "fitting/curve_fit.h"

namespace cv {

class ResultsTable : public QTableWidget {
  Q_OBJECT
 public:
  explicit ResultsTable(QWidget* parent = nullptr);

  struct Row {
    const MeasuredCurve* curve;
    const CurveAnalysis* analysis;
    QColor colour;
    QString epsr_text;  // εr as typed
  };
  void SetRows(const std::vector<Row>& rows);

  // The selected rows (all where none is selected) as tab-separated text
  // with full digits, the header first.
  QString FullText() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

}  // namespace cv
