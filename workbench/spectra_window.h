// A file's impedance spectra, one per potential: Nyquist (-Z'' against Z')
// and Bode (|Z| and the phase against log f) plots, each spectrum in its own
// colour with its fitted circuit drawn through it, and the circuit's values
// listed, with each spectrum's Kramers-Kronig verdict (a failing one marked
// ✗) and the residuals of the chosen one against log f, ±noise. Each plot
// has the charts' readout, zoom and export.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "fitting/circuit_fit.h"
#include "fitting/kk_test.h"
#include "measured/spectrum.h"
#include "workbench/plot_panel.h"

class QComboBox;
class QCustomPlot;
class QPlainTextEdit;

namespace cv {

class SpectraWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SpectraWindow(QWidget* parent = nullptr);
  ~SpectraWindow() override;

  // Shows `spectra` (of `file`, a name for the title), fitting the chosen circuit to each.
  void Show(const QString& file, std::vector<Spectrum> spectra);

  enum Which { kNyquist, kModulus, kPhase, kResidual, kPlots };
  QCustomPlot* Plot(Which which) const { return plots_[which]->Chart(); }
  int SeriesCount(Which which) const { return plots_[which]->SeriesCount(); }
  // The circuit's values of each spectrum, or why it has none.
  QString Summary() const;

 private:
  void Redraw();
  std::unique_ptr<PlotPanel> plots_[kPlots];
  QComboBox* circuit_;
  QComboBox* kk_spectrum_;  // whose Kramers-Kronig residuals are drawn
  QPlainTextEdit* summary_;
  std::vector<Spectrum> spectra_;
  std::vector<KkTest> tests_;  // of each spectrum
};

}  // namespace cv
