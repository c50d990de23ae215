// A file's impedance spectra, one per potential: Nyquist (-Z'' against Z')
// and Bode (|Z| and the phase against log f) plots, each spectrum in its own
// colour with its fitted circuit drawn through it, and the circuit's values
// listed. Each plot has the charts' readout, zoom and export.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "fitting/circuit_fit.h"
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

  enum Which { kNyquist, kModulus, kPhase, kPlots };
  QCustomPlot* Plot(Which which) const { return plots_[which]->Chart(); }
  int SeriesCount(Which which) const { return plots_[which]->SeriesCount(); }
  // The circuit's values of each spectrum, or why it has none.
  QString Summary() const;

 private:
  void Redraw();
  std::unique_ptr<PlotPanel> plots_[kPlots];
  QComboBox* circuit_;
  QPlainTextEdit* summary_;
  std::vector<Spectrum> spectra_;
};

}  // namespace cv
