#include "workbench/mos_window.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "charts/chart_export.h"
#include "charts/chart_series.h"
#include "charts/file_dialogs.h"
#include "charts/local_path.h"
#include "charts/message_box.h"
#include "pipeline/analysis_request.h"
#include "pipeline/mos_curves.h"
#include "report/mos_report.h"
#include "report/report.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"
#include "workbench/chart_marks.h"
#include "workbench/qt_text.h"
#include "workbench/report_pdf.h"
#include "workbench/value_text.h"

namespace cv {
namespace {

enum Column {
  kFile,
  kCurve,
  kType,
  kCox,
  kTox,
  kCmin,
  kCfb,
  kVfb,
  kN,
  kWindow,
  kVt,
  kVmidgap,
  kPhiF,
  kQox,
  kRs,
  kDitRange,  // not kDit: the plots' own name
  kNotes,
  kColumns
};

// Translated where the table is made, after the translator is loaded.
const char* const kHeaders[kColumns] = {QT_TRANSLATE_NOOP("cv::MosWindow", "File"),
                                        QT_TRANSLATE_NOOP("cv::MosWindow", "Curve"),
                                        QT_TRANSLATE_NOOP("cv::MosWindow", "Type"),
                                        "Cox [F]",
                                        "tox [m]",
                                        "Cmin [F]",
                                        "C_FB [F]",
                                        "V_FB [V]",
                                        "N [m⁻³]",
                                        QT_TRANSLATE_NOOP("cv::MosWindow", "Depletion window [V]"),
                                        "V_T [V]",
                                        "V_midgap [V]",
                                        "φF [V]",
                                        "Q_ox [C/m²]",
                                        "Rs [Ω]",
                                        "Dit [m⁻² eV⁻¹]",
                                        QT_TRANSLATE_NOOP("cv::MosWindow", "Notes")};

QStringList Headers() {
  QStringList headers;
  for (const char* h : kHeaders) headers << MosWindow::tr(h);
  return headers;
}

// "1 MHz", "100 kHz", "0.5 Hz".
QString Frequency(double f) {
  const double scale = f >= 1e6 ? 1e6 : f >= 1e3 ? 1e3 : 1;
  return QString::number(f / scale, 'g', 4) + (scale == 1e6   ? QStringLiteral(" MHz")
                                               : scale == 1e3 ? QStringLiteral(" kHz")
                                                              : QStringLiteral(" Hz"));
}

QString DitMethodText(const std::string& method) {
  return method == "high-low"      ? MosWindow::tr("high–low")
         : method == "terman"      ? QStringLiteral("Terman")
         : method == "conductance" ? MosWindow::tr("conductance")
                                   : Q(method);
}

const QColor kCurveColour(31, 119, 180), kLow(44, 160, 44), kOxide(90, 90, 90),
    kFlat(148, 103, 189), kFloor(140, 86, 75), kFlatV(214, 39, 40), kThreshold(255, 127, 14);

}  // namespace

bool RefusedAsMos(const MeasuredCurve& curve, const CurveAnalysis& analysis) {
  return !analysis.fit && LooksLikeMos(curve.voltage, curve.capacitance);
}

MosWindow::MosWindow(QWidget* parent) : QWidget(parent, Qt::Window), rest_(new QTimer(this)) {
  setObjectName(QStringLiteral("Mos"));
  setWindowTitle(tr("MOS capacitor"));
  resize(1200, 820);
  const PlotPanel::Axes kinds[kPlots] = {
      {"NormalizedPlot",
       QStringLiteral("V_G [V]"),
       QStringLiteral("C/Cox"),
       {QStringLiteral("V_G"), QStringLiteral("V"), QStringLiteral("V")},
       {QStringLiteral("C/Cox"), QString(), QStringLiteral("C_over_Cox")}},
      {"MottSchottkyPlot",
       QStringLiteral("V_G [V]"),
       QStringLiteral("1/C² [F⁻²]"),
       {QStringLiteral("V_G"), QStringLiteral("V"), QStringLiteral("V")},
       {QStringLiteral("1/C²"), QStringLiteral("F⁻²"), QStringLiteral("inverse_C2")}},
      {"DitPlot",
       QStringLiteral("E − E_i [eV]"),
       QStringLiteral("Dit [m⁻² eV⁻¹]"),
       {QStringLiteral("E − E_i"), QStringLiteral("eV"), QStringLiteral("E")},
       {QStringLiteral("Dit"), QStringLiteral("m⁻² eV⁻¹"), QStringLiteral("Dit")}},
  };
  auto* grid = new QGridLayout;
  for (int i = 0; i < kPlots; ++i) {
    plots_[i] = std::make_unique<PlotPanel>(this, kinds[i]);
    marks_[i] = new ChartMarks(plots_[i]->Chart(), plots_[i]->View());
  }
  grid->addWidget(plots_[kNormalized]->Chart(), 0, 0, 2, 1);
  grid->addWidget(plots_[kMottSchottky]->Chart(), 0, 1);
  grid->addWidget(plots_[kDit]->Chart(), 1, 1);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);
  // The Dit plot's method, as its title.
  QCustomPlot* dit = plots_[kDit]->Chart();
  dit->plotLayout()->insertRow(0);
  auto* title = new QCPTextElement(dit, QString(), QFont(font().family(), 9));
  title->setObjectName(QStringLiteral("DitTitle"));
  dit->plotLayout()->addElement(0, 0, title);

  auto* settings = new QHBoxLayout;
  type_ = new QComboBox(this);
  type_->setObjectName(QStringLiteral("Type"));
  type_->addItems({tr("from the shape"), QStringLiteral("n"), QStringLiteral("p")});
  type_->setToolTip(tr("The substrate's type"));
  settings->addWidget(new QLabel(tr("Type"), this));
  settings->addWidget(type_);
  auto box = [&](const char* name, const QString& label, const QString& placeholder,
                 const QString& tip) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    edit->setToolTip(tip);
    // As wide as the placeholder, in whatever language.
    edit->setMinimumWidth(std::min(160, edit->fontMetrics().horizontalAdvance(placeholder) + 24));
    edit->setMaximumWidth(160);
    settings->addWidget(new QLabel(label, this));
    settings->addWidget(edit);
    connect(edit, &QLineEdit::textChanged, rest_, qOverload<>(&QTimer::start));
    return edit;
  };
  eps_ox_ = box("EpsOx", QStringLiteral("εox"), QStringLiteral("3.9"),
                tr("The oxide's relative permittivity"));
  epsr_ = box("Epsr", QStringLiteral("εs"), QStringLiteral("11.7"),
              tr("The semiconductor's relative permittivity"));
  ni_ = box("Ni", QStringLiteral("ni [m⁻³]"), QStringLiteral("1e16"),
            tr("The intrinsic carrier density (silicon at 300 K: 1e16 m⁻³)"));
  temperature_ = box("Temperature", QStringLiteral("T [K]"), QStringLiteral("300"),
                     tr("The temperature for kT/q"));
  phi_ms_ = box("PhiMs", QStringLiteral("φms [V]"), tr("none"),
                tr("The work-function difference: with it, the oxide charge"));
  area_ = box("Area", tr("Area [m²]"), tr("from the file"),
              tr("The gate's area; else the file's, or its IC-CAP header's W × L"));
  settings->addStretch(1);
  auto* add = new QPushButton(tr("Add files…"), this);
  add->setObjectName(QStringLiteral("AddMosFiles"));
  auto* clear = new QPushButton(tr("Clear"), this);
  clear->setObjectName(QStringLiteral("ClearMos"));
  auto* results = new QPushButton(tr("Export results…"), this);
  results->setObjectName(QStringLiteral("ExportMosResults"));
  auto* report = new QPushButton(tr("Report (PDF)…"), this);
  report->setObjectName(QStringLiteral("ExportMosReport"));
  // The buttons beside the notes, so that the settings' row stays short in any language.
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {add, clear, results, report}) buttons->addWidget(b);

  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("MosSummary"));
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  table_ = new QTableWidget(0, kColumns, this);
  table_->setObjectName(QStringLiteral("MosResults"));
  table_->setHorizontalHeaderLabels(Headers());
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setMaximumHeight(170);
  table_->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(settings);
  layout->addLayout(grid, 1);
  auto* notes = new QHBoxLayout;
  notes->addWidget(summary_, 1);
  notes->addLayout(buttons);
  notes->setAlignment(buttons, Qt::AlignTop);
  layout->addLayout(notes);
  layout->addWidget(table_);

  rest_->setSingleShot(true);
  rest_->setInterval(300);
  connect(rest_, &QTimer::timeout, this, &MosWindow::Analyze);
  connect(type_, &QComboBox::currentIndexChanged, this, &MosWindow::Analyze);
  connect(table_, &QTableWidget::currentCellChanged, this, [this](int row) {
    if (row >= 0 && row != shown_) ShowRow(row);
  });
  connect(add, &QPushButton::clicked, this,
          [this] { AddFiles(AskOpenFiles(this, tr("Add MOS C-V files"), MeasuredFileFilters())); });
  connect(clear, &QPushButton::clicked, this, &MosWindow::Clear);
  connect(results, &QPushButton::clicked, this, [this] {
    AskAndSave(this, tr("Export results"), QStringLiteral("mos.json"),
               {tr("JSON lines (*.json)"), tr("Text (*.txt)")},
               [this](const QString& path) { SaveResults(path); });
  });
  connect(report, &QPushButton::clicked, this, [this] {
    AskAndSave(this, tr("Save report"), QStringLiteral("mos.pdf"), {tr("PDF document (*.pdf)")},
               [this](const QString& path) { SaveReport(path); });
  });
  Analyze();
}

MosWindow::~MosWindow() = default;

void MosWindow::AddFiles(const QStringList& paths, ReadOptions read) {
  // As cvsweep mos reads them: C and G by the parallel model where the file
  // holds impedance, which the Rs correction takes.
  AnalysisRequest request;
  request.read = read;
  if (!request.read.model) request.read.model = CapacitanceModel::Parallel;
  for (const QString& path : paths) {
    try {
      std::vector<MeasuredCurve> curves = ReadCurves(LocalPathBytes(path), request);
      MosCurves picked = PickMosCurves(std::move(curves), std::nullopt, false);
      for (MeasuredCurve& c : picked.high)
        rows_.push_back({QFileInfo(path).fileName(), std::move(c), picked.low, {}, {}, {}, {}});
      files_ << path;
    } catch (const Exception& e) {
      ShowException(e);
    }
  }
  Analyze();
}

void MosWindow::AddCurves(const QString& name, std::vector<MeasuredCurve> curves) {
  try {
    MosCurves picked = PickMosCurves(std::move(curves), std::nullopt, false);
    for (MeasuredCurve& c : picked.high)
      rows_.push_back({QFileInfo(name).fileName(), std::move(c), picked.low, {}, {}, {}, {}});
    files_ << name;
  } catch (const Exception& e) {
    ShowException(e);
  }
  Analyze();
}

void MosWindow::Clear() {
  rows_.clear();
  files_.clear();
  shown_ = 0;
  Analyze();
}

const MosResult* MosWindow::Result(int row) const {
  if (row < 0 || row >= RowCount() || !rows_[static_cast<size_t>(row)].result) return nullptr;
  return &*rows_[static_cast<size_t>(row)].result;
}

void MosWindow::Analyze() {
  rest_->stop();
  problem_.clear();
  // Each box through the settings' one rule, as cvsweep's flags go.
  AnalysisRequest request;
  struct {
    QLineEdit* box;
    const char* setting;
    QString label;
  } numbers[] = {
      {eps_ox_, "eps_ox", QStringLiteral("εox")},
      {epsr_, "epsr", QStringLiteral("εs")},
      {ni_, "ni", QStringLiteral("ni")},
      {temperature_, "temperature", QStringLiteral("T")},
      {phi_ms_, "phi_ms", QStringLiteral("φms")},
      {area_, "area", tr("Area")},
  };
  std::optional<MosOptions> options;
  try {
    for (const auto& n : numbers) {
      const QString text = n.box->text().trimmed();
      if (text.isEmpty()) continue;
      double value;
      try {
        value = TextToDouble(text.toStdString(), ".");
      } catch (const Exception&) {
        throw SettingError(
            (n.label + QStringLiteral(": ") + tr("'%1' is not a number").arg(text)).toStdString(),
            n.setting);
      }
      try {
        SetNumber(request, *FindOption(n.setting), value);
      } catch (const SettingError& e) {
        throw SettingError((n.label + QStringLiteral(": ")).toStdString() + e.what(), n.setting);
      }
    }
    if (type_->currentIndex() > 0)
      SetText(request, *FindOption("type"), type_->currentText().toStdString());
    options = MosOptionsOf(request);
  } catch (const SettingError& e) {
    problem_ = QString::fromUtf8(e.what());
  }
  for (Row& row : rows_) {
    row.result.reset();
    row.terman.reset();
    row.error.clear();
    row.dit_error.clear();
    if (!options) continue;
    const MeasuredCurve* low = row.low ? &*row.low : nullptr;
    try {
      row.result = AnalyzeMosCurves(row.curve, low, *options);
    } catch (const Exception& e) {
      row.error = Q(e.Message());
      continue;
    }
    // Without a low-frequency curve, Dit by Terman's method beside the
    // numbers cvsweep mos gives by default.
    if (!low && row.result->tox) {
      MosOptions terman = *options;
      terman.dit = DitMethod::Terman;
      try {
        row.terman = AnalyzeMosCurves(row.curve, nullptr, terman);
      } catch (const Exception& e) {
        row.dit_error = Q(e.Message());
      }
    }
  }
  FillTable();
  Redraw();
}

void MosWindow::FillTable() {
  const QSignalBlocker block(table_);
  table_->setRowCount(RowCount());
  for (int r = 0; r < RowCount(); ++r) {
    const Row& row = rows_[static_cast<size_t>(r)];
    // Each cell: what is shown, and the full text copied (UserRole).
    auto set = [&](int column, const QString& shown, const QString& full) {
      auto* item = new QTableWidgetItem(shown);
      item->setData(Qt::UserRole, full);
      table_->setItem(r, column, item);
      return item;
    };
    set(kFile, row.set, Q(row.curve.file))->setToolTip(Q(row.curve.file));
    const QString label =
        QString::number(row.curve.index) +
        (row.curve.Label().empty() ? QString() : QStringLiteral(": ") + Q(row.curve.Label()));
    set(kCurve, label, label);
    for (int c = kType; c < kColumns; ++c) set(c, QString(), QString());
    if (!row.result) {
      const QString why = row.error.isEmpty() ? problem_ : row.error;
      set(kType, why, why)->setToolTip(why);
      continue;
    }
    const MosResult& x = *row.result;
    const QString type = QString(QLatin1Char(x.type));
    set(kType, x.type_from_shape ? tr("%1, from the shape").arg(type) : type, type);
    auto with_error = [&](int column, double value, double error) {
      set(column, Q(ValueWithError(value, error)),
          Full(value) + QStringLiteral(" ± ") + Full(error));
    };
    auto value = [&](int column, const std::optional<double>& v) {
      if (v) set(column, Short(*v), Full(*v));
    };
    with_error(kCox, x.Cox, x.Cox_stderr);
    value(kTox, x.tox);
    value(kCmin, x.Cmin);
    value(kCfb, x.C_FB);
    if (x.V_FB) with_error(kVfb, *x.V_FB, x.V_FB_stderr.value_or(0));
    if (x.N) with_error(kN, *x.N, x.N_stderr.value_or(0));
    if (x.N_window)
      set(kWindow, Short((*x.N_window)[0]) + QStringLiteral(" … ") + Short((*x.N_window)[1]),
          Full((*x.N_window)[0]) + QStringLiteral(" … ") + Full((*x.N_window)[1]));
    value(kVt, x.V_T);
    value(kVmidgap, x.V_midgap);
    value(kPhiF, x.phi_F);
    value(kQox, x.Q_ox);
    value(kRs, x.Rs);
    const MosResult& d = row.terman ? *row.terman : x;
    if (!d.dit.empty()) {
      const auto [lo, hi] = std::minmax_element(d.dit.begin(), d.dit.end());
      const QString method = DitMethodText(d.dit_method);
      set(kDitRange,
          method + QStringLiteral(": ") + Short(*lo) + QStringLiteral(" … ") + Short(*hi),
          Q(d.dit_method) + QStringLiteral(": ") + Full(*lo) + QStringLiteral(" … ") + Full(*hi));
    }
    QStringList notes;
    for (const std::string& w : x.why) notes << Q(w);
    if (!row.dit_error.isEmpty()) notes << QStringLiteral("Dit: ") + row.dit_error;
    const QString joined = notes.join(QStringLiteral("; "));
    set(kNotes, joined, joined)->setToolTip(notes.join(QLatin1Char('\n')));
  }
  table_->resizeColumnsToContents();
  // A refusal or the notes can be long: no column wider than a third of the window.
  for (int c = 0; c < kColumns; ++c)
    table_->setColumnWidth(c, std::min(table_->columnWidth(c), std::max(300, width() / 3)));
  if (shown_ >= RowCount()) shown_ = 0;
  if (RowCount() > 0) table_->setCurrentCell(shown_, kFile);
}

void MosWindow::ShowRow(int row) {
  shown_ = row;
  if (table_->currentRow() != row) {
    const QSignalBlocker block(table_);
    table_->setCurrentCell(row, kFile);
  }
  Redraw();
}

void MosWindow::Redraw() {
  for (int i = 0; i < kPlots; ++i) {
    plots_[i]->Clear();
    marks_[i]->Clear();
  }
  QStringList words;
  if (!problem_.isEmpty()) words << problem_;
  QString dit_title;
  if (shown_ < RowCount()) {
    const Row& row = rows_[static_cast<size_t>(shown_)];
    const double sign = GateSign(row.curve);
    auto points = [&](const MeasuredCurve& c, auto y) {
      std::vector<Point> out;
      for (size_t i = 0; i < c.voltage.size(); ++i)
        if (std::isfinite(c.capacitance[i]) && c.capacitance[i] > 0)
          out.push_back({sign * c.voltage[i], y(c.capacitance[i])});
      return out;
    };
    plots_[kMottSchottky]->Add(kCurveColour, true, 4)->SetPoints(points(row.curve, [](double c) {
      return 1 / (c * c);
    }));
    if (row.result) {
      const MosResult& x = *row.result;
      const double cox = x.Cox;
      auto normalized = [cox](double c) { return c / cox; };
      std::vector<Point> high = points(row.curve, normalized);
      QCustomPlot* chart = plots_[kNormalized]->Chart();
      chart->legend->setVisible(row.low.has_value());
      if (row.low) {
        ChartSeries* lf = plots_[kNormalized]->Add(kLow, true, 3);
        lf->SetPoints(points(*row.low, normalized));
        lf->Graph()->setName(row.low->frequency
                                 ? tr("low frequency (%1)").arg(Frequency(*row.low->frequency))
                                 : tr("low frequency"));
        lf->Graph()->addToLegend();
      }
      // C/Cox from 0 to a little above 1: room for the marks' labels.
      double lo = high.front()[0], hi = high.front()[0];
      for (const Point& p : high) {
        lo = std::min(lo, p[0]);
        hi = std::max(hi, p[0]);
      }
      ChartSeries* frame = plots_[kNormalized]->Add(Qt::transparent, false);
      frame->Graph()->setPen(Qt::NoPen);
      frame->SetPoints({{lo, 0}, {hi, 1.12}});
      ChartSeries* hf = plots_[kNormalized]->Add(kCurveColour, true, 4);
      hf->SetPoints(std::move(high));
      if (row.low) {
        hf->Graph()->setName(row.curve.frequency
                                 ? tr("high frequency (%1)").arg(Frequency(*row.curve.frequency))
                                 : tr("high frequency"));
        hf->Graph()->addToLegend();
      }
      // Labels on the inversion side, where the curve lies low; the legend
      // low on the accumulation side.
      const ChartMarks::Side inversion = x.type == 'p' ? ChartMarks::kRight : ChartMarks::kLeft;
      chart->axisRect()->insetLayout()->setInsetAlignment(
          0, Qt::AlignBottom | (x.type == 'p' ? Qt::AlignLeft : Qt::AlignRight));
      const ChartMarks::Side accumulation = x.type == 'p' ? ChartMarks::kLeft : ChartMarks::kRight;
      ChartMarks& m = *marks_[kNormalized];
      m.AddHorizontal(QStringLiteral("Cox"), 1, QStringLiteral("Cox = %1 F").arg(Short(x.Cox)),
                      kOxide, accumulation, true);
      if (x.C_FB)
        m.AddHorizontal(QStringLiteral("C_FB"), *x.C_FB / cox,
                        QStringLiteral("C_FB = %1 Cox").arg(Short(*x.C_FB / cox)), kFlat, inversion,
                        false);
      m.AddHorizontal(QStringLiteral("Cmin"), x.Cmin / cox,
                      QStringLiteral("Cmin = %1 Cox").arg(Short(x.Cmin / cox)), kFloor, inversion,
                      false);
      if (x.V_FB) {
        m.AddVertical(QStringLiteral("V_FB"), *x.V_FB,
                      QStringLiteral("V_FB = %1 V").arg(Short(*x.V_FB)), kFlatV, inversion);
        if (x.C_FB) {
          ChartSeries* flat = plots_[kNormalized]->Add(kFlatV, true, 8);
          flat->Graph()->setScatterStyle(
              QCPScatterStyle(QCPScatterStyle::ssDiamond, kFlatV, Qt::white, 9));
          flat->SetPoints({{*x.V_FB, *x.C_FB / cox}});
        }
      }
      if (x.V_T)
        m.AddVertical(QStringLiteral("V_T"), *x.V_T,
                      QStringLiteral("V_T = %1 V").arg(Short(*x.V_T)), kThreshold, inversion);
      if (x.N_window)
        marks_[kMottSchottky]->AddBand(QStringLiteral("window"), (*x.N_window)[0], (*x.N_window)[1],
                                       QColor(255, 200, 0, 60));
      const MosResult& d = row.terman ? *row.terman : x;
      if (!d.dit.empty()) {
        std::vector<Point> dit;
        for (size_t i = 0; i < d.dit.size(); ++i)
          if (std::isfinite(d.dit[i])) dit.push_back({d.dit_E[i], d.dit[i]});
        const double first = dit.empty() ? 0 : dit.front()[0];
        double top = 0;
        for (const Point& p : dit) top = std::max(top, p[1]);
        plots_[kDit]->Add(kCurveColour, false)->SetPoints(dit);
        plots_[kDit]->Add(kCurveColour, true, 4)->SetPoints(std::move(dit));
        // Dit from 0 up, its noise shown as what it is, and a little room above.
        ChartSeries* zero = plots_[kDit]->Add(Qt::transparent, false);
        zero->Graph()->setPen(Qt::NoPen);
        zero->SetPoints({{first, 0}, {first, 1.08 * top}});
        dit_title = tr("Dit by the %1 method").arg(DitMethodText(d.dit_method));
      } else {
        dit_title = row.dit_error.isEmpty()
                        ? tr("No Dit: the area is needed, or a low-frequency curve")
                        : tr("No Dit: %1").arg(row.dit_error);
      }
      for (const std::string& w : x.why) words << Q(w);
    } else {
      words << row.error;
    }
  } else if (problem_.isEmpty()) {
    words << tr(
        "No curves: add the C-V files of MOS capacitors (a high-frequency curve, and a "
        "quasi-static one of the same device for the high–low Dit).");
  }
  if (auto* title =
          qobject_cast<QCPTextElement*>(plots_[kDit]->Chart()->plotLayout()->element(0, 0)))
    title->setText(dit_title);
  summary_->setText(words.join(QLatin1Char('\n')));
  for (int i = 0; i < kPlots; ++i) plots_[i]->Show();
}

std::optional<double> MosWindow::MarkAt(Which which, const QString& name) const {
  return marks_[which]->At(name);
}

QString MosWindow::FullText() const {
  QStringList lines;
  lines << Headers().join(QLatin1Char('\t'));
  QList<int> rows;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows << index.row();
  if (rows.isEmpty())
    for (int r = 0; r < table_->rowCount(); ++r) rows << r;
  std::sort(rows.begin(), rows.end());
  for (int r : rows) {
    QStringList cells;
    for (int c = 0; c < table_->columnCount(); ++c)
      cells << (table_->item(r, c) ? table_->item(r, c)->data(Qt::UserRole).toString() : QString());
    lines << cells.join(QLatin1Char('\t'));
  }
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool MosWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    QApplication::clipboard()->setText(FullText());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MosWindow::SaveResults(const QString& path) const {
  const bool json =
      QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
  std::string text;
  for (const Row& row : rows_)
    if (row.result)
      text += json ? MosJsonLine(row.curve, *row.result) : MosText(row.curve, *row.result);
  SaveBytes(path, QByteArray::fromStdString(text));
}

QStringList MosWindow::Describe() const {
  auto typed = [](const QLineEdit* box) {
    return box->text().isEmpty() ? box->placeholderText() : box->text();
  };
  return {tr("Type: %1").arg(type_->currentText()),
          QStringLiteral("εox: ") + typed(eps_ox_),
          QStringLiteral("εs: ") + typed(epsr_),
          QStringLiteral("ni: ") + typed(ni_) + QStringLiteral(" m⁻³"),
          QStringLiteral("T: ") + typed(temperature_) + QStringLiteral(" K"),
          QStringLiteral("φms: ") + typed(phi_ms_),
          tr("Area: %1").arg(typed(area_))};
}

void MosWindow::SaveReport(const QString& path) {
  QStringList settings = Describe();
  if (!summary_->text().isEmpty()) settings.prepend(summary_->text());
  std::vector<QCustomPlot*> pictures;
  for (const auto& p : plots_) pictures.push_back(p->Chart());
  // The table turned on its side, a column per curve: its seventeen columns
  // would not fit the page's width unless cut short. The notes are those of
  // the curve shown, beside the plots.
  QTableWidget sideways(kNotes - kType, 1 + table_->rowCount());
  QStringList header{tr("Quantity")};
  for (int r = 0; r < table_->rowCount(); ++r)
    header << table_->item(r, kFile)->text() + QStringLiteral(" (") +
                  table_->item(r, kCurve)->text() + QLatin1Char(')');
  sideways.setHorizontalHeaderLabels(header);
  for (int c = kType; c < kNotes; ++c) {
    sideways.setItem(c - kType, 0, new QTableWidgetItem(table_->horizontalHeaderItem(c)->text()));
    for (int r = 0; r < table_->rowCount(); ++r)
      sideways.setItem(c - kType, 1 + r, new QTableWidgetItem(table_->item(r, c)->text()));
  }
  ReportContent content{tr("MOS capacitor"), pictures, &sideways, settings, files_};
  content.first_large = true;
  WriteReportPdf(path, content);
}

}  // namespace cv
