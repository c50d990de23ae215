/*
 * Drives the form with four input boxes and two charts, and serves as the host a calculation reads
 * from and draws into. A click passes the form to CalculateCommand, which works through the
 * CalculateHost overrides at the end: box texts go in, points and notices come out, and clearing a
 * series also resets its chart's zoom. Measured files take a separate path, from a drop or a
 * chart's menu to open_measured. That callback is tested when the drag, drop or menu arrives, so
 * it may be set after construction.
 */
#include "ui/Unit1.h"

#include <qcustomplot.h>

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPalette>

#include "charts/app_title.h"
#include "charts/file_dialogs.h"
#include "charts/local_path.h"
#include "charts/message_box.h"
#include "charts/number_text.h"
#include "runtime/convert.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

constexpr int kOuterWidth = 696;
constexpr int kOuterHeight = 480;
constexpr int kLeft = 192;
constexpr int kTop = 107;
constexpr int kFontPixels = 12;

QFont ChartFont() {
  QFont font(QStringLiteral("ＭＳ Ｐ明朝"));
  font.setPixelSize(kFontPixels);
  return font;
}

// Both charts look alike: the title "TChart", a flat white plot, Japanese
// axis and legend fonts, one red line without marks.
QCPGraph* SetUpChart(QCustomPlot* chart) {
  chart->setBackground(Qt::white);
  // A new QCustomPlot has its axis rect in cell (0, 0); the inserted row pushes it down to row 1
  // and frees that cell for the title.
  chart->plotLayout()->insertRow(0);
  chart->plotLayout()->addElement(0, 0, new QCPTextElement(chart, QStringLiteral("TChart")));
  const QFont font = ChartFont();
  for (QCPAxis* axis : chart->axisRect()->axes()) {
    axis->setTickLabelFont(font);
    axis->setLabelFont(font);
    axis->setTickLabelColor(Qt::black);
    axis->setLabelColor(Qt::black);
  }
  chart->legend->setFont(font);
  chart->legend->setTextColor(Qt::black);
  QCPGraph* graph = chart->addGraph();
  graph->setPen(QPen(Qt::red));
  graph->setScatterStyle(QCPScatterStyle::ssNone);
  return graph;
}

}  // namespace

void InstallFontSubstitutions() {
  QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                             {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
  QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐ明朝"),
                             {QStringLiteral("IPAPMincho"), QStringLiteral("Noto Serif CJK JP")});
}

// A new calculation shows its curve whole, whatever the user zoomed to before.
class ResettingSeries : public ChartSeries {
 public:
  using ChartSeries::ChartSeries;
  // Null until the ChartView exists, because the view is itself built from this series; a Clear
  // before then skips the reset.
  ChartView* view = nullptr;
  void Clear() override {
    ChartSeries::Clear();
    if (view) view->ResetView();
  }
};

TForm1::TForm1(QWidget* owner)
    : QWidget(owner), Series1(nullptr), Series2(nullptr), View1(nullptr), View2(nullptr) {
  setupUi(this);
  QFont form_font = font();
  form_font.setPixelSize(kFontPixels);
  setFont(form_font);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  move(kLeft, kTop);

  // The taskbar entry reads the application title; the caption stays "Form1".
  setWindowIconText(ApplicationTitleText());

  auto series1 = std::make_unique<ResettingSeries>(Chart1, SetUpChart(Chart1));
  auto series2 = std::make_unique<ResettingSeries>(Chart2, SetUpChart(Chart2));
  // These plain pointers stay valid after the moves below: moving a unique_ptr passes on ownership
  // and leaves the object where it is.
  Series1 = series1.get();
  Series2 = series2.get();
  View1 = new ChartView(Chart1, Series1,
                        {QStringLiteral("C"), QStringLiteral("F"), QStringLiteral("C")});
  View2 = new ChartView(Chart2, Series2,
                        {QStringLiteral("1/C²"), QStringLiteral("F⁻²"), QStringLiteral("InvC2")});
  // The link back can be made only once both objects exist, and it is made here while the pointers
  // still have the ResettingSeries type.
  series1->view = View1;
  series2->view = View2;
  series1_ = std::move(series1);
  series2_ = std::move(series2);
  for (ChartView* view : {View1, View2})
    connect(view, &ChartView::menuBuilding, this, &TForm1::AddMeasuredEntry);
  setAcceptDrops(true);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

  Edit1->setFocus();
  Edit1->selectAll();
}

void TForm1::Button1Click() {
  // Qt does not support exceptions that travel through its event loop, so an Exception has to end
  // inside this slot.
  try {
    CalculateCommand(State, *this);
  } catch (const Exception& e) {
    ShowException(e);
  }
}

bool TForm1::event(QEvent* e) {
  // The outer size is the frame's: once the window manager reports a frame,
  // shrink the client so that the frame measures 696 x 480.
  if (!frame_fitted_ && isVisible()) {
    const QSize frame = frameGeometry().size();
    const QSize client = geometry().size();
    if (frame != client) {
      // Set before the resize, because a visible widget gets its resize event at once and so
      // re-enters this method. A frame of 704 x 510 around a client of 696 x 480 adds 8 and 30, so
      // the client becomes 688 x 450. While both sizes are equal no frame is known yet, and a
      // later event tries again.
      frame_fitted_ = true;
      resize(kOuterWidth - (frame.width() - client.width()),
             kOuterHeight - (frame.height() - client.height()));
    }
  }
  return QWidget::event(e);
}

void TForm1::dragEnterEvent(QDragEnterEvent* e) {
  // Only the first URL decides. For an empty list value(0) gives an empty QUrl, which is not a
  // local file, so the drag is not accepted.
  if (open_measured && e->mimeData()->hasUrls() && e->mimeData()->urls().value(0).isLocalFile())
    e->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* e) {
  const QStringList paths = LocalPathsOf(e->mimeData()->urls());
  if (paths.isEmpty() || !open_measured) return;
  e->acceptProposedAction();
  // Handed on after the drop has finished, so that an error box does not
  // hold the dragging program.
  QMetaObject::invokeMethod(
      this, [this, paths] { open_measured(paths); }, Qt::QueuedConnection);
}

void TForm1::AddMeasuredEntry(QMenu* menu) {
  if (!open_measured) return;
  menu->addSeparator();
  QAction* load = menu->addAction(tr("Load measured data…"), this, [this] {
    const QStringList paths = AskOpenFiles(this, tr("Load measured data"), MeasuredFileFilters());
    if (!paths.isEmpty()) open_measured(paths);
  });
  load->setObjectName(QStringLiteral("LoadData"));
}

// Changes the texts only; the charts keep their curves until the command runs again.
void TForm1::SetInputs(double n, double epsr, double vbi, double area) {
  Edit1->setText(ShortestQText(n));
  Edit2->setText(ShortestQText(epsr));
  Edit3->setText(ShortestQText(vbi));
  Edit4->setText(ShortestQText(area));
}

void TForm1::keyPressEvent(QKeyEvent* e) {
  // The modifiers must be exactly Shift, so Ctrl+Shift+F10 goes to the base class. Returning
  // without the base call leaves the event accepted, and it does not travel on to a parent widget.
  if (e->key() == Qt::Key_Menu ||
      (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
    const bool over2 = Chart2->rect().contains(Chart2->mapFromGlobal(QCursor::pos()));
    (over2 ? View2 : View1)->OpenMenuFromKeyboard();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TForm1::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LocaleChange) ReloadDecimalSeparator();
  QWidget::changeEvent(e);
}

std::string TForm1::InputText(int box) {
  // The index is not checked: box must be 0 to 3, in the order N, εr, Vbi, A.
  QLineEdit* const edits[] = {Edit1, Edit2, Edit3, Edit4};
  return edits[box]->text().toStdString();
}

PointSeries& TForm1::Series(int index) {
  return index == 0 ? *Series1 : *Series2;
}

void TForm1::ShowNotice(std::string_view text) {
  // A string_view need not end in a null character, so its length is passed along.
  ShowNoticeBox(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace cv
