#include "charts/chart_view.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "charts/chart_export.h"
#include "charts/file_dialogs.h"
#include "charts/message_box.h"
#include "charts/number_text.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

// Ticks placed in drawn units and labelled with the true values.
template <class Base>
class TrueValueTicker : public Base {
 public:
  explicit TrueValueTicker(const AxisView& view) : view_(view) {}

 protected:
  double getTickStep(const QCPRange& range) override {
    step_ = Base::getTickStep(range);
    return step_;
  }
  QString getTickLabel(double tick, const QLocale&, QChar, int) override {
    // A logarithmic axis's ticks (1.2e22 from 12 × 1e21, with a rounding
    // error) are labelled to three significant digits.
    const double step = std::is_same_v<Base, QCPAxisTickerLog> && tick != 0
                            ? std::pow(10.0, std::floor(std::log10(std::fabs(tick))) - 2)
                            : step_;
    return QString::fromStdString(TrueValueLabel(tick, step, view_.exponent));
  }

 private:
  const AxisView& view_;
  double step_ = 0;
};

}  // namespace

ChartView::ChartView(QCustomPlot* chart, ChartSeries* series, Quantity y)
    : QObject(chart),
      chart_(chart),
      series_(series ? std::vector<ChartSeries*>{series} : std::vector<ChartSeries*>{}),
      y_quantity_(std::move(y)),
      tracer_(new QCPItemTracer(chart)),
      focus_frame_(new QCPItemRect(chart)),
      linear_ticker_(new TrueValueTicker<QCPAxisTicker>(y_)),
      log_ticker_(new TrueValueTicker<QCPAxisTickerLog>(y_)) {
  chart_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new TrueValueTicker<QCPAxisTicker>(x_)));
  chart_->yAxis->setTicker(linear_ticker_);
  chart_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  tracer_->setLayer(QStringLiteral("overlay"));  // redrawn alone, as the mouse moves
  tracer_->setStyle(QCPItemTracer::tsCircle);
  tracer_->setSize(7);
  tracer_->setPen(QPen(Qt::blue, 1.5));
  tracer_->setVisible(false);
  chart_->setMouseTracking(true);  // the readout follows the mouse without a button held
  chart_->setContextMenuPolicy(Qt::CustomContextMenu);
  focus_frame_->setLayer(QStringLiteral("overlay"));
  for (QCPItemPosition* corner : {focus_frame_->topLeft, focus_frame_->bottomRight})
    corner->setType(QCPItemPosition::ptViewportRatio);
  focus_frame_->topLeft->setCoords(0, 0);
  focus_frame_->bottomRight->setCoords(1, 1);
  focus_frame_->setPen(QPen(chart_->palette().color(QPalette::Highlight), 2, Qt::DotLine));
  focus_frame_->setVisible(false);
  chart_->installEventFilter(this);

  connect(chart_, &QCustomPlot::beforeReplot, this, &ChartView::BeforeReplot);
  // A range the user changed ends the automatic view until it is reset.
  for (QCPAxis* axis : {chart_->xAxis, chart_->yAxis})
    connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
      if (!applying_) auto_view_ = false;
    });
  connect(chart_, &QCustomPlot::mouseMove, this,
          [this](QMouseEvent* e) { ShowReadoutAt(e->position().toPoint()); });
  connect(chart_, &QCustomPlot::mouseDoubleClick, this, [this] { ResetView(); });
  connect(chart_, &QCustomPlot::mousePress, this,
          [this](QMouseEvent* e) { pressed_at_ = e->position().toPoint(); });
  connect(chart_, &QCustomPlot::mouseRelease, this, [this](QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (e->button() != Qt::LeftButton || e->modifiers() != Qt::NoModifier ||
        (at - pressed_at_).manhattanLength() > 3)
      return;
    if (const ChartSeries* s = SeriesAt(at, 8)) emit seriesClicked(s);
  });
  connect(chart_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    HideReadout();
    BuildMenu()->exec(chart_->mapToGlobal(pos));
  });
}

ChartView::~ChartView() = default;

void ChartView::AddSeries(ChartSeries* series) {
  series_.push_back(series);
}

void ChartView::ReplaceSeries(std::vector<ChartSeries*> series) {
  HideReadout();
  series_ = std::move(series);
  chart_->replot(QCustomPlot::rpQueuedReplot);
}

std::vector<ChartSeries*> ChartView::NonEmpty() const {
  std::vector<ChartSeries*> out;
  for (ChartSeries* s : series_)
    if (s->Count() > 0 && s->Graph()->visible()) out.push_back(s);
  return out;
}

void ChartView::ResetView() {
  auto_view_ = true;
  chart_->replot(QCustomPlot::rpQueuedReplot);
}

bool ChartView::CanUseLogY() const {
  const auto curves = NonEmpty();
  if (curves.empty()) return false;
  for (const ChartSeries* s : curves)
    if (!(s->MinY() > 0)) return false;
  return true;
}

void ChartView::SetLogY(bool on) {
  if (on && !CanUseLogY()) return;
  log_y_ = on;
  chart_->yAxis->setScaleType(on ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
  chart_->yAxis->setTicker(on ? log_ticker_ : linear_ticker_);
  ResetView();
}

void ChartView::BeforeReplot() {
  const auto curves = NonEmpty();
  if (compact_ticks_) {
    // About a label's width (90 px) or three lines' height apart.
    const QRect rect = chart_->axisRect()->rect();
    chart_->xAxis->ticker()->setTickCount(std::clamp(rect.width() / 90, 2, 5));
    chart_->yAxis->ticker()->setTickCount(std::clamp(rect.height() / 40, 2, 5));
  }
  if (log_y_ && !CanUseLogY()) {  // new values <= 0: back to linear
    log_y_ = false;
    chart_->yAxis->setScaleType(QCPAxis::stLinear);
    chart_->yAxis->setTicker(linear_ticker_);
  }
  if (auto_view_) {
    if (curves.empty()) {
      x_ = y_ = AxisView{0, 0, 5};
    } else {
      double lo[2] = {curves[0]->MinX(), curves[0]->MinY()};
      double hi[2] = {curves[0]->MaxX(), curves[0]->MaxY()};
      for (const ChartSeries* s : curves) {
        lo[0] = std::min(lo[0], s->MinX());
        hi[0] = std::max(hi[0], s->MaxX());
        lo[1] = std::min(lo[1], s->MinY());
        hi[1] = std::max(hi[1], s->MaxY());
      }
      x_ = LinearAutoView(lo[0], hi[0]);
      y_ = log_y_ ? LogAutoView(lo[1], hi[1]) : LinearAutoView(lo[1], hi[1]);
    }
  }
  for (ChartSeries* s : series_) s->Draw(x_, y_, log_y_);
  if (auto_view_) {
    applying_ = true;
    chart_->xAxis->setRange(x_.lower, x_.upper);
    chart_->yAxis->setRange(y_.lower, y_.upper);
    applying_ = false;
  }
  if (curves.empty()) HideReadout();
}

const ChartSeries* ChartView::SeriesAt(QPoint pos, double radius) const {
  size_t index = 0;
  double distance = 0;
  const ChartSeries* s = Nearest(pos, &index, &distance);
  return s && distance <= radius ? s : nullptr;
}

const ChartSeries* ChartView::Nearest(QPoint pos, size_t* index, double* distance) const {
  const ChartSeries* best = nullptr;
  size_t best_index = 0;
  double best_distance = std::numeric_limits<double>::infinity();
  QCPAxis* x_axis = chart_->xAxis;
  QCPAxis* y_axis = chart_->yAxis;
  const double mouse_key = x_axis->pixelToCoord(pos.x());
  for (const ChartSeries* s : NonEmpty()) {
    const auto data = s->Graph()->data();
    const auto begin = data->constBegin();
    const auto end = data->constEnd();
    // Outwards from the mouse's x, while a point can still be nearer.
    const auto start = std::lower_bound(
        begin, end, mouse_key, [](const QCPGraphData& d, double key) { return d.key < key; });
    auto consider = [&](decltype(begin) it) {
      const double dx = x_axis->coordToPixel(it->key) - pos.x();
      if (std::fabs(dx) > best_distance) return false;
      const double dy = y_axis->coordToPixel(it->value) - pos.y();
      const double d = std::hypot(dx, dy);
      if (d < best_distance) {
        best_distance = d;
        best = s;
        best_index = static_cast<size_t>(it - begin);
      }
      return true;
    };
    for (auto it = start; it != end && consider(it); ++it) {
    }
    for (auto it = start; it != begin && consider(it - 1); --it) {
    }
  }
  *index = best_index;
  *distance = best_distance;
  return best;
}

QString ChartView::ShowReadoutAt(QPoint pos) {
  size_t best_index = 0;
  double distance = 0;
  const ChartSeries* best = Nearest(pos, &best_index, &distance);
  if (!best) {
    HideReadout();
    return {};
  }
  QCPAxis* x_axis = chart_->xAxis;
  QCPAxis* y_axis = chart_->yAxis;
  const Point& p = best->Points()[best_index];
  const QCPGraphData& drawn = *(best->Graph()->data()->constBegin() + best_index);
  readout_ = QStringLiteral("%1 = %2 %3, %4 = %5 %6")
                 .arg(x_quantity_.symbol, ShortestQText(p[0]), x_quantity_.unit, y_quantity_.symbol,
                      ShortestQText(p[1]), y_quantity_.unit);
  if (series_name)
    if (const QString name = series_name(best); !name.isEmpty())
      readout_ = name + QStringLiteral(": ") + readout_;
  tracer_->position->setCoords(drawn.key, drawn.value);
  tracer_->setVisible(true);
  tracer_->layer()->replot();
  const QPoint at(qRound(x_axis->coordToPixel(drawn.key)),
                  qRound(y_axis->coordToPixel(drawn.value)));
  QToolTip::showText(chart_->mapToGlobal(at + QPoint(8, 8)), readout_, chart_);
  return readout_;
}

void ChartView::HideReadout() {
  readout_.clear();
  if (tracer_->visible()) {
    tracer_->setVisible(false);
    tracer_->layer()->replot();
  }
  if (QToolTip::isVisible()) QToolTip::hideText();
}

bool ChartView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != chart_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Leave:
      HideReadout();
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      // A dotted frame shows where the keys go, only while they do.
      focus_frame_->setVisible(event->type() == QEvent::FocusIn &&
                               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason);
      if (event->type() == QEvent::FocusIn || !focus_frame_->visible())
        focus_frame_->layer()->replot();
      break;
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Menu ||
          (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
        OpenMenuFromKeyboard();
        return true;
      }
      break;
    }
    case QEvent::ContextMenu:
      // The Menu key's own event, where the platform sends one: handled above.
      if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard)
        return true;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void ChartView::OpenMenuFromKeyboard() {
  HideReadout();
  auto menu = BuildMenu();
  // The first entry is chosen, so that the arrows and Return work at once.
  if (!menu->actions().isEmpty()) menu->setActiveAction(menu->actions().constFirst());
  menu->exec(chart_->mapToGlobal(chart_->rect().center()));
}

QString ChartView::DataCsv() const {
  return QString::fromStdString(
      PointsCsv(x_quantity_.csv_name.toStdString(), y_quantity_.csv_name.toStdString(),
                series_.empty() ? std::vector<Point>{} : series_.front()->Points()));
}

void ChartView::CopyData() const {
  QApplication::clipboard()->setText(DataCsv());
}

void ChartView::SaveData(const QString& path) const {
  SaveBytes(path, DataCsv().toUtf8());
}

void ChartView::SaveImage(const QString& path) {
  HideReadout();
  SaveChartImage(chart_, path);
}

void ChartView::AskAndSaveData() {
  AskAndSave(chart_->window(), tr("Save data as CSV"),
             chart_->objectName() + QStringLiteral(".csv"), {QStringLiteral("CSV (*.csv)")},
             [this](const QString& path) { SaveData(path); });
}

void ChartView::AskAndSaveImage() {
  AskAndSave(chart_->window(), tr("Save image as"), chart_->objectName() + QStringLiteral(".png"),
             ImageFilters(), [this](const QString& path) { SaveImage(path); });
}

std::unique_ptr<QMenu> ChartView::BuildMenu() {
  auto menu = std::make_unique<QMenu>(chart_);
  menu->setObjectName(QStringLiteral("ChartMenu"));
  const bool has_data = !series_.empty() && series_.front()->Count() > 0;
  auto add = [&](const char* name, const QString& text, auto slot) {
    QAction* action = menu->addAction(text, this, slot);
    action->setObjectName(QLatin1String(name));
    return action;
  };
  add("CopyData", tr("Copy data"), [this] { CopyData(); })->setEnabled(has_data);
  add("SaveData", tr("Save data as CSV…"), [this] { AskAndSaveData(); })->setEnabled(has_data);
  add("SaveImage", tr("Save image as…"), [this] { AskAndSaveImage(); });
  menu->addSeparator();
  QAction* log =
      add("LogAxis", tr("Logarithmic y axis"), [this](bool checked) { SetLogY(checked); });
  log->setCheckable(true);
  log->setChecked(log_y_);
  log->setEnabled(log_y_ || CanUseLogY());
  add("ResetView", tr("Reset view"), [this] { ResetView(); });
  emit menuBuilding(menu.get());
  return menu;
}

}  // namespace cv
