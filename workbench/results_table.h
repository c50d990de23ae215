// The results table: one row per checked curve, each value ± σ rounded to
// σ's two significant digits, the inputs as the decimals given; copying a
// row (Ctrl+C) gives every digit. Each row has its curve's swatch; choosing a
// row chooses its curve everywhere. GUI thread only.
#pragma once

#include <QColor>
#include <QTableWidget>
#include <vector>

#include "fitting/curve_fit.h"
#include "workbench/curve_look.h"

namespace cv {

class ResultsTable : public QTableWidget {
  Q_OBJECT
 public:
  explicit ResultsTable(QWidget* parent = nullptr);

  struct Row {
    const MeasuredCurve* curve;
    const CurveAnalysis* analysis;
    CurveLook look;
    QString epsr_text;  // εr as typed
  };
  // The rows, `chosen` (or none, -1) the current one.
  void SetRows(const std::vector<Row>& rows, int chosen = -1);

  // The selected rows (all where none is selected) as tab-separated text
  // with full digits, the header first.
  QString FullText() const;

 signals:
  // The user made row `row` the current one.
  void rowChosen(int row);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool filling_ = false;  // rows being set: no choice of the user's
};

}  // namespace cv
