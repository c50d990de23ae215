/*
 * Lays one measured curve over the two model charts and keeps its fitted line drawn on the second.
 * Load reads the file, fills the marker series and hands the data to the analysis window, whose
 * fitted signal comes back to DrawFit. A Shift+drag on the second chart reaches the same window by
 * another way, as a new voltage range to fit. The series are made once and afterwards only
 * refilled or emptied, so a non-null series does not mean that there is data; HasData looks at the
 * count.
 */
#include "ui/measured_overlay.h"

#include <qcustomplot.h>

#include <QFileDialog>
#include <QMenu>
#include <QMouseEvent>

#include "measured/measured_data.h"
#include "charts/chart_view.h"
#include "charts/file_dialogs.h"
#include "charts/message_box.h"
#include "runtime/exceptions.h"
#include "ui/analysis_window.h"

namespace cv {
namespace {

const QColor kMeasured(0, 90, 200);
const QColor kFit(0, 150, 0);

QCPGraph* MarkerGraph(QCustomPlot* chart) {
  QCPGraph* graph = chart->addGraph();
  graph->setLineStyle(QCPGraph::lsNone);
  graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, kMeasured, 4));
  return graph;
}

}  // namespace

MeasuredOverlay::MeasuredOverlay(const Targets& targets)
    : QObject(targets.window),
      targets_(targets),
      analysis_(new AnalysisWindow(targets.n_box, targets.epsr_box, targets.vbi_box,
                                   targets.area_box, targets.window)) {
  for (ChartView* view : {targets.view1, targets.view2})
    connect(view, &ChartView::menuBuilding, this, &MeasuredOverlay::AddMenuEntries);
  connect(analysis_, &AnalysisWindow::fitted, this, &MeasuredOverlay::DrawFit);

  // Shift+drag across the 1/C² chart sets the fit window; a plain drag pans.
  QCustomPlot* chart2 = targets.chart2;
  chart2->selectionRect()->setPen(QPen(kFit, 1, Qt::DashLine));
  // QCustomPlot emits mousePress before it looks at the selection mode, so the mode set here
  // already holds for the drag that this press begins. srmCustom only reports the rectangle; it
  // neither zooms nor selects points.
  connect(chart2, &QCustomPlot::mousePress, this, [this, chart2](QMouseEvent* e) {
    const bool select =
        HasData() && e->button() == Qt::LeftButton && (e->modifiers() & Qt::ShiftModifier);
    chart2->setSelectionRectMode(select ? QCP::srmCustom : QCP::srmNone);
  });
  connect(chart2->selectionRect(), &QCPSelectionRect::accepted, this,
          [this, chart2](const QRect& rect, QMouseEvent*) {
            // The axis coordinates carry the view's power of ten, so the negated exponent takes
            // them back to volts, the unit that SetRange expects.
            const double a = chart2->xAxis->pixelToCoord(rect.left());
            const double b = chart2->xAxis->pixelToCoord(rect.right());
            const int exponent = targets_.view2->XView().exponent;
            analysis_->SetRange(ScaleDown(a, -exponent), ScaleDown(b, -exponent));
            chart2->setSelectionRectMode(QCP::srmNone);
          });
}

MeasuredOverlay::~MeasuredOverlay() = default;

// The three series are made together, so testing capacitance_ here and in Remove, or fit_line_ in
// DrawFit, answers for the other two as well.
void MeasuredOverlay::AddGraphs() {
  // Made with the first measurement: until then each chart holds its one series.
  if (capacitance_) return;
  capacitance_ = std::make_unique<ChartSeries>(targets_.chart1, MarkerGraph(targets_.chart1));
  inverse_square_ = std::make_unique<ChartSeries>(targets_.chart2, MarkerGraph(targets_.chart2));
  QCPGraph* line = targets_.chart2->addGraph();
  line->setPen(QPen(kFit, 1.5, Qt::DashLine));
  fit_line_ = std::make_unique<ChartSeries>(targets_.chart2, line);
  targets_.view1->AddSeries(capacitance_.get());
  targets_.view2->AddSeries(inverse_square_.get());
  targets_.view2->AddSeries(fit_line_.get());
}

void MeasuredOverlay::Load(const QString& path) {
  ReadOptions read;
  read.regular_files_only = true;
  // The main window overlays a file's first curve; the workbench shows them all.
  const MeasuredCurve data = ReadMeasuredFile(path.toStdString(), read).front();
  std::vector<Point> c, r;
  c.reserve(data.voltage.size());
  r.reserve(data.voltage.size());
  for (size_t i = 0; i < data.voltage.size(); ++i) {
    c.push_back({data.voltage[i], data.capacitance[i]});
    const double inverse = 1 / (data.capacitance[i] * data.capacitance[i]);
    // A capacitance of zero, or one so small that its square underflows, gives infinity and is
    // left off this chart only, so the two series can differ in length. For 1e-10 F the point lies
    // at 1e20.
    if (std::isfinite(inverse)) r.push_back({data.voltage[i], inverse});
  }
  AddGraphs();
  capacitance_->SetPoints(std::move(c));
  inverse_square_->SetPoints(std::move(r));
  targets_.view1->ResetView();
  targets_.view2->ResetView();
  // The data goes to the analysis window after the markers are filled: its fit comes back through
  // DrawFit, which draws nothing while HasData is false.
  analysis_->SetData(data, path);
  analysis_->show();
  analysis_->raise();
}

void MeasuredOverlay::LoadShowingErrors(const QString& path) {
  try {
    Load(path);
  } catch (const Exception& e) {
    ShowException(e);
  }
}

void MeasuredOverlay::AskAndLoad() {
  if (open_elsewhere) {
    const QStringList paths = QFileDialog::getOpenFileNames(
        targets_.window, QStringLiteral("Load measured data"), QString(),
        QStringLiteral(
            "Measured data (*.csv *.txt *.tsv *.dat *.mpt *.DTA *.dta *.mdm);;All files (*)"));
    // A cancelled dialog gives an empty list, which is not handed on.
    if (!paths.isEmpty()) open_elsewhere(paths);
    return;
  }
  const QString path = AskOpenFile(
      targets_.window, QStringLiteral("Load measured data"),
      {QStringLiteral("Measured data (*.csv *.txt *.tsv *.dat)"), QStringLiteral("All files (*)")});
  if (!path.isEmpty()) LoadShowingErrors(path);
}

void MeasuredOverlay::Remove() {
  if (!capacitance_) return;
  capacitance_->Clear();
  inverse_square_->Clear();
  fit_line_->Clear();
  analysis_->hide();
  targets_.view1->ResetView();
  targets_.view2->ResetView();
}

void MeasuredOverlay::DrawFit() {
  const auto& fit = analysis_->Fit();
  if (!fit_line_) return;
  // Remove empties the series but not the analysis window, which may still hold a fit. Without the
  // HasData test a later fitted signal would draw a line over charts that have no measured points.
  if (!fit || !HasData()) {
    fit_line_->Clear();
    return;
  }
  // Two end points are enough for a straight line. With an intercept of 1e20 and a slope of -1e20
  // per volt, a window from -2 to 0 V runs from 3e20 down to 1e20.
  const FitResult& r = fit->result;
  fit_line_->SetPoints(
      {{r.from, r.intercept + r.slope * r.from}, {r.to, r.intercept + r.slope * r.to}});
}

void MeasuredOverlay::AddMenuEntries(QMenu* menu) {
  menu->addSeparator();
  QAction* load =
      menu->addAction(QStringLiteral("Load measured data…"), this, [this] { AskAndLoad(); });
  load->setObjectName(QStringLiteral("LoadData"));
  QAction* show = menu->addAction(QStringLiteral("Analysis…"), this, [this] {
    analysis_->show();
    analysis_->raise();
  });
  show->setObjectName(QStringLiteral("ShowAnalysis"));
  // The menu is filled anew on each menuBuilding signal, so these states are current when it
  // opens. Without open_elsewhere the entry is shown greyed until there is data; with it, the
  // entry stays hidden until then.
  show->setVisible(!open_elsewhere || HasData());
  show->setEnabled(HasData());
  QAction* remove =
      menu->addAction(QStringLiteral("Remove measured data"), this, [this] { Remove(); });
  remove->setObjectName(QStringLiteral("RemoveData"));
  remove->setVisible(!open_elsewhere || HasData());
  remove->setEnabled(HasData());
}

}  // namespace cv
