// The small window that fits a loaded measurement: the fit window, N and Vbi
// with their standard errors, R², the points used and the constants; it puts
// the fitted junction into the input boxes and saves results and profiles.
#pragma once

#include <QWidget>
#include <optional>

#include "measured/measured_data.h"
#include "report/report.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cv {

class AnalysisWindow : public QWidget {
  Q_OBJECT
 public:
  // Reads eps_r and A from `epsr_box` and `area_box` (as the command reads
  // them) and writes the fitted N, Vbi (and the file's own area when it was
  // used) into `n_box`, `vbi_box` and `area_box`.
  AnalysisWindow(QLineEdit* n_box, QLineEdit* epsr_box, QLineEdit* vbi_box, QLineEdit* area_box,
                 QWidget* parent);

  // Takes a new measurement and fits it, from the automatic window.
  void SetData(const MeasuredCurve& data, const QString& file);
  // Sets the fit window (V) and fits again.
  void SetRange(double from, double to);
  // Fits again with what the boxes say now.
  void Refit();

  // The last fit; empty when it was refused (Status() says why).
  const std::optional<FitReport>& Fit() const { return fit_; }
  QString Status() const;

  // Writes the fitted N and Vbi into the input boxes.
  void UseFit();
  // Write the results or the doping profile; throw EFCreateError.
  void SaveResults(const QString& path) const;
  void SaveProfile(const QString& path) const;

 signals:
  // The fit changed (or was refused: Fit() is empty).
  void fitted();

 private:
  QLineEdit* n_box_;
  QLineEdit* epsr_box_;
  QLineEdit* vbi_box_;
  QLineEdit* area_box_;
  QLineEdit* from_;
  QLineEdit* to_;
  QCheckBox* codata_;
  QLabel* result_;
  QLabel* status_;
  QPushButton* use_;
  QPushButton* save_results_;
  QPushButton* save_profile_;
  MeasuredCurve data_;
  QString file_;
  std::optional<FitReport> fit_;
  bool file_area_used_ = false;
};

}  // namespace cv
