#include "charts/message_box.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

#include "charts/app_title.h"
#include "runtime/exceptions.h"

namespace cv {
namespace {

// Text that wraps at word boundaries and, where a word is wider than the box
// (a long number typed without spaces), anywhere.
class WrappedText : public QWidget {
 public:
  WrappedText(const QString& text, int max_width, QWidget* parent) : QWidget(parent), text_(text) {
    setObjectName("MessageText");
    setAccessibleName(text);
    const QFontMetrics metrics(font());
    int natural = 0;
    for (const QString& line : text.split('\n'))
      natural = qMax(natural, metrics.horizontalAdvance(line));
    width_ = qMax(1, qMin(natural + 1, max_width));
    setFixedSize(width_, LayOut(nullptr));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    LayOut(&painter);
  }

 private:
  // Lays the text out in the box's width; draws it with `painter` if given.
  // Returns the height.
  int LayOut(QPainter* painter) const {
    const QFontMetrics metrics(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal y = 0;
    for (const QString& paragraph : text_.split('\n')) {
      QTextLayout layout(paragraph, font());
      layout.setTextOption(option);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width_);
        line.setPosition(QPointF(0, y));
        y += metrics.lineSpacing();
      }
      layout.endLayout();
      if (painter) layout.draw(painter, QPointF(0, 0));
    }
    return qMax(metrics.lineSpacing(), qCeil(y));
  }

  QString text_;
  int width_ = 1;
};

QString Elide(const QString& text) {
  if (text.size() <= MessageBox::kMaxShownLength) return text;
  const int half = MessageBox::kMaxShownLength / 2;
  return text.left(half) + QStringLiteral(" … ") + text.right(half);
}

void ShowModal(MessageBox& box) {
  // A pressed mouse button must not stay captured by the window behind the box.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  box.exec();
}

}  // namespace

MessageBox::MessageBox(const QString& text, Icon icon, QWidget* parent)
    : QDialog(parent), full_text_(text), text_(Elide(text)), icon_(icon) {
  setObjectName("MessageBox");
  setWindowTitle(ApplicationTitleText());
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  QScreen* screen = QGuiApplication::primaryScreen();
  const int max_width = screen ? screen->availableGeometry().width() / 2 : 640;

  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  if (icon == Icon::Error) {
    auto* picture = new QLabel(this);
    picture->setObjectName("ErrorIcon");
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    picture->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size));
    picture->setAlignment(Qt::AlignTop);
    row->addWidget(picture);
  }
  row->addWidget(new WrappedText(text_, max_width, this), 0, Qt::AlignVCenter);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // Esc rejects a QDialog already; Enter presses the default button.

  auto* column = new QVBoxLayout(this);
  column->setSizeConstraint(QLayout::SetFixedSize);
  column->setSpacing(16);
  // Wide enough that the window manager has room to show the caption.
  column->addSpacerItem(new QSpacerItem(fontMetrics().horizontalAdvance(windowTitle()) + 160, 0,
                                        QSizePolicy::Fixed, QSizePolicy::Fixed));
  column->addLayout(row);
  column->addWidget(ok, 0, Qt::AlignHCenter);

  adjustSize();
  MoveToCentre(size());  // the frame is not known yet
}

void MessageBox::MoveToCentre(QSize outer) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect box(QPoint(0, 0), outer);
  box.moveCenter(screen->availableGeometry().center());
  move(box.topLeft());
}

bool MessageBox::event(QEvent* e) {
  // Centre the outer frame once the window manager has put one around the box.
  if (!centred_ && isVisible()) {
    const QRect frame = frameGeometry();
    if (frame.size() != geometry().size()) {
      centred_ = true;
      MoveToCentre(frame.size());
    }
  }
  return QDialog::event(e);
}

QString MessageBox::CopyText() const {
  const QString rule = QStringLiteral("---------------------------\n");
  return rule + windowTitle() + QLatin1Char('\n') + rule + full_text_ + QLatin1Char('\n') + rule +
         QStringLiteral("OK   \n") + rule;
}

void MessageBox::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Copy)) {
    QGuiApplication::clipboard()->setText(CopyText());
    return;
  }
  QDialog::keyPressEvent(e);
}

void ShowNoticeBox(const QString& text) {
  MessageBox box(text, MessageBox::Icon::None);
  ShowModal(box);
}

void ShowException(const Exception& e) {
  MessageBox box(QString::fromStdString(ErrorBoxText(e.Message())), MessageBox::Icon::Error);
  ShowModal(box);
}

}  // namespace cv
