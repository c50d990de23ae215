// MOS capacitors in a window: C/Cox against the gate's voltage with Cox,
// C_FB, V_FB, V_T and Cmin marked, 1/C² with the depletion window shaded, and
// Dit against the energy from midgap (high-low where the data set has a
// low-frequency curve, else Terman); a results table of every curve, the
// analysis's settings, exports and a PDF report. GUI thread only.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "fitting/curve_fit.h"
#include "fitting/mos.h"
#include "workbench/plot_panel.h"

class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTimer;

namespace cv {

class ChartMarks;

// True where the junction fit refused `curve` because it looks like a MOS
// capacitor's: what the workbench offers to the MOS window. Safe on several threads.
bool RefusedAsMos(const MeasuredCurve& curve, const CurveAnalysis& analysis);

class MosWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MosWindow(QWidget* parent = nullptr);
  ~MosWindow() override;

  // Reads each file as cvsweep mos does (C and G by the parallel model
  // unless `read` names one), a data set each, and analyses all again; a file
  // that cannot be read is shown in an error box, the others stay.
  void AddFiles(const QStringList& paths, ReadOptions read = {});
  // Adds curves already read (a combined data set) as one data set.
  void AddCurves(const QString& name, std::vector<MeasuredCurve> curves);
  void Clear();
  // The table's rows: one per high-frequency curve.
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // Shows the curve of `row` in the plots.
  void ShowRow(int row);

  enum Which { kNormalized, kMottSchottky, kDit, kPlots };
  QCustomPlot* Plot(Which which) const { return plots_[which]->Chart(); }
  int SeriesCount(Which which) const { return plots_[which]->SeriesCount(); }
  // What a mark of a plot stands for, in that plot's units: "Cox", "C_FB",
  // "Cmin" (C/Cox), "V_FB", "V_T" (V) on C/Cox; "window" and "window.to" (V)
  // on 1/C².
  std::optional<double> MarkAt(Which which, const QString& name) const;
  QTableWidget* Results() const { return table_; }
  // The rows as tab-separated text with every digit, the header first.
  QString FullText() const;
  // The analysis of `row`, where it has one.
  const MosResult* Result(int row) const;

  // JSON lines as cvsweep mos --json writes them (*.json), else its text.
  void SaveResults(const QString& path) const;
  void SaveReport(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    QString set;  // the data set's name
    MeasuredCurve curve;
    std::optional<MeasuredCurve> low;
    std::optional<MosResult> result;
    QString error;
    // Terman's Dit where the data set has no low-frequency curve, or why not.
    std::optional<MosResult> terman;
    QString dit_error;
  };
  void Analyze();
  void FillTable();
  void Redraw();
  QStringList Describe() const;

  std::unique_ptr<PlotPanel> plots_[kPlots];
  ChartMarks* marks_[kPlots];
  QComboBox* type_;
  QLineEdit *eps_ox_, *epsr_, *ni_, *temperature_, *phi_ms_, *area_;
  QLabel* summary_;
  QTableWidget* table_;
  QTimer* rest_;
  QStringList files_;
  std::vector<Row> rows_;
  int shown_ = 0;
  QString problem_;
};

}  // namespace cv
