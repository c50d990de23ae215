// The analysis settings of the workbench, the same as cvsweep fit's options:
// how files are read (the columns, the units of columns that give none, how C
// comes from impedance, Rs, the frequency and sweep direction kept), εr,
// area, reference electrode and pH, temperature, constants, the fit window
// and the junction law. GUI thread only.
#pragma once

#include <QWidget>
#include <optional>

#include "fitting/circuit_fit.h"
#include "fitting/curve_fit.h"
#include "pipeline/analysis_request.h"

class QCheckBox;
class QFormLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace cv {

class SettingsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPanel(QWidget* parent = nullptr);

  // What the boxes say, or the message of the first one that cannot be read
  // (the box is named as the panel labels it).
  struct Values {
    // The whole request, as cvsweep would make it of the same settings.
    AnalysisRequest request;
    ReadOptions read;
    // C_eff of this circuit fitted to each spectrum of a file, where set.
    std::optional<CircuitModel> circuit;
    EffectiveCapacitance ceff = EffectiveCapacitance::Brug;
    // The files added together are one data set of spectra, one per potential.
    bool combine = false;
    AnalysisSettings analysis;
    std::optional<std::string> reference;
    std::optional<double> ph;
    // The rule for a window not typed (analysis.window holds it only where
    // none is typed): each data set keeps its own window.
    WindowRule window_rule;
  };
  std::optional<Values> Read(QString* error) const;

  // The fit window's boxes; empty boxes: the automatic window. SetWindow
  // shows the ends rounded to `digits` decimals (every digit where -1) and
  // fits with the shown numbers.
  void SetWindow(double from, double to, int digits = -1);
  void ClearWindow();
  // Shows a data set's window in the boxes (empty ends: automatic) without
  // fitting anything again.
  void ShowWindow(std::optional<double> from, std::optional<double> to);
  // The window's boxes as typed.
  QString WindowText() const;
  // The boxes as typed, for the report: "εr: 11.7", …
  QStringList Describe() const;
  // εr as typed.
  QString EpsrText() const;

 signals:
  // A setting changed and the input has rested for a moment (not per key).
  void changed();
  // The reading options changed: the files must be read again.
  void readingChanged();

 private:
  QLineEdit* AddBox(const char* name, const QString& label, const QString& text,
                    const QString& placeholder = {});

  QLineEdit* epsr_;
  QLineEdit* area_;
  QComboBox* model_;
  QComboBox* spectra_;
  QCheckBox* combine_;
  QLineEdit* rs_;
  QLineEdit* c_unit_;
  QLineEdit* v_unit_;
  QLineEdit* columns_;
  QLineEdit* frequency_;
  QComboBox* direction_;
  QComboBox* reference_;
  QLineEdit* ph_;
  QLineEdit* temperature_;
  QComboBox* constants_;
  QLineEdit* from_;
  QLineEdit* to_;
  QCheckBox* power_;
  QComboBox* window_rule_;
  QTimer* rest_;
  bool reading_dirty_ = false;
  QFormLayout* form_;
};

}  // namespace cv
