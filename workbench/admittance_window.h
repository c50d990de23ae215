// Admittance spectroscopy in a window: C against f per temperature, -f dC/df
// with each inflection, the Arrhenius plot with its line and Ea ± σ, and the
// density of states against E; a results table, exports and a PDF report.
#pragma once

#include <QWidget>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fitting/admittance.h"
#include "workbench/plot_panel.h"

class QCheckBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTimer;

namespace cv {

class AdmittanceWindow : public QWidget {
  Q_OBJECT
 public:
  explicit AdmittanceWindow(QWidget* parent = nullptr);
  ~AdmittanceWindow() override;

  // Adds the C-f curves of one file's spectra and analyses all again.
  void AddSpectra(const QString& file, const std::vector<Spectrum>& spectra);
  // Reads each of `paths` (a folder: its files) and adds its curves; a file
  // that cannot be read is shown in an error box, the others stay.
  void AddFiles(const QStringList& paths);
  void Clear();
  int CurveCount() const { return static_cast<int>(curves_.size()); }

  enum Which { kCapacitance, kDerivative, kArrhenius, kDos, kPlots };
  QCustomPlot* Plot(Which which) const { return plots_[which]->Chart(); }
  int SeriesCount(Which which) const { return plots_[which]->SeriesCount(); }
  // A row per curve, in order of bias and temperature; the T column's check
  // box leaves the curve in or out of the Arrhenius fit.
  QTableWidget* Results() const { return table_; }
  // The Arrhenius result in words, or why there is none.
  QString Summary() const;

  // CSV: a row per curve with its step and, where the curve is on an
  // Arrhenius line, that line's Ea, ξ (or ν₀) and σ with their errors; JSON:
  // cvsweep admittance's lines.
  void SaveResults(const QString& path);
  void SaveReport(const QString& path);

 private:
  void Analyze();
  void Redraw();
  std::unique_ptr<PlotPanel> plots_[kPlots];
  QCheckBox* t2_;
  QLineEdit *mstar_, *vbi_, *epsr_, *area_;
  QLabel* summary_;
  QTableWidget* table_;
  QTimer* rest_;
  QStringList files_;
  std::vector<AdmittanceCurve> curves_;
  AdmittanceResult result_;
  bool analysed_ = false;
  QString problem_;
  std::set<std::pair<std::string, size_t>> left_out_;  // file and curve, out of the fit by the user
  std::vector<const AdmittanceCurve*> rows_;           // the table's, analysed or left out
};

}  // namespace cv
