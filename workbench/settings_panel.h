// The analysis settings of the workbench, the same as cvsweep fit's options:
// εr, area, how C comes from impedance, Rs, the unit of a capacitance column
// that gives none, reference electrode and pH,
// temperature, constants, the fit window and the junction law.
#pragma once

#include <QWidget>
#include <optional>

#include "fitting/circuit_fit.h"
#include "fitting/curve_fit.h"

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
    ReadOptions read;
    // C_eff of this circuit fitted to each spectrum of a file, where set.
    std::optional<CircuitModel> circuit;
    EffectiveCapacitance ceff = EffectiveCapacitance::Brug;
    // The files added together are one data set of spectra, one per potential.
    bool combine = false;
    AnalysisSettings analysis;
    std::optional<std::string> reference;
    std::optional<double> ph;
  };
  std::optional<Values> Read(QString* error) const;

  // The fit window's boxes; empty boxes: the automatic window.
  void SetWindow(double from, double to);
  void ClearWindow();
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
