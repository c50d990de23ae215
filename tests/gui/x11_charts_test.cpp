// The charts in a real X server with a window manager, driven by real input
// events from xdotool: the readout under the mouse, wheel zoom and
// double-click reset, every context-menu action with the files it writes,
// the log axis, the taskbar text, the boxes' centring and Ctrl+C.
// Run by x11_charts_test.sh, which starts Xvfb and openbox.
#include <qcustomplot.h>

#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "charts/app_title.h"
#include "charts/message_box.h"
#include "gui/chart_files.h"
#include "gui/modal_driver.h"
#include "gui/xdo.h"
#include "runtime/shortest_text.h"
#include "ui/Unit1.h"

namespace cv {

// Runs a command to its end and returns its standard output.
QString Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(10000);
  return QString::fromUtf8(p.readAllStandardOutput());
}
using test::MoveTo;
using test::Xdo;
// Clicks the menu entry named `name` of the open popup menu, with the mouse.
bool ClickMenuEntry(QWidget* w, const char* name) {
  auto* menu = qobject_cast<QMenu*>(w);
  if (!menu) return false;
  QAction* action = menu->findChild<QAction*>(name);
  MoveTo(menu->mapToGlobal(menu->actionGeometry(action).center()));
  Xdo({"click", "1"});
  return true;
}

class X11ChartsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;
  QTemporaryDir dir_;
  QString unexpected_;

  QPoint Global(QCustomPlot* chart, const ChartSeries* series, int i) {
    const QCPGraphData& d = *(series->Graph()->data()->constBegin() + i);
    return chart->mapToGlobal(QPoint(qRound(chart->xAxis->coordToPixel(d.key)),
                                     qRound(chart->yAxis->coordToPixel(d.value))));
  }
  void ClickButton1() {
    MoveTo(form_->Button1->mapToGlobal(form_->Button1->rect().center()));
    Xdo({"click", "1"});
    QTRY_COMPARE(form_->Series1->Count(), 101);
    QTest::qWait(100);
  }
  // Opens Chart1's menu with a right click and picks `entry`; `then` handles
  // the dialogs that follow.
  void Pick(QCustomPlot* chart, const char* entry, std::function<bool(QWidget*)> then = {}) {
    test::ModalDriver driver([&](QWidget* w) {
      if (qobject_cast<QMenu*>(w)) return ClickMenuEntry(w, entry);
      if (then && then(w)) return true;
      // An error box nobody expected: record it and close it.
      if (auto* box = qobject_cast<MessageBox*>(w)) {
        unexpected_ = box->Text();
        box->accept();
        return true;
      }
      return false;
    });
    MoveTo(chart->mapToGlobal(chart->axisRect()->center()));
    Xdo({"click", "3"});
    QTRY_VERIFY(driver.handled >= 1);
    QTest::qWait(300);
    QVERIFY2(unexpected_.isEmpty(), qPrintable(unexpected_));
  }
  // Types `path` into the file dialog and presses Enter.
  static bool TypePath(QWidget* w, const QString& path) {
    if (!qobject_cast<QFileDialog*>(w)) return false;
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "5", path});
    Xdo({"key", "Return"});
    return true;
  }

 private slots:
  void initTestCase() {
    InstallFontSubstitutions();
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QTest::qWait(300);
    ClickButton1();
  }

  void readoutFollowsTheMouse() {
    MoveTo(Global(form_->Chart1, form_->Series1, 2));
    QTRY_COMPARE(form_->View1->Readout(),
                 QString("V = -4.800000000000001 V, C = 2.186617775766331e-13 F"));
    MoveTo(form_->Button1->mapToGlobal(QPoint(5, 5)));  // off the chart: nothing left
    QTRY_COMPARE(form_->View1->Readout(), QString());
  }

  void wheelZoomsAndDoubleClickResets() {
    QCustomPlot* chart = form_->Chart2;
    const QCPRange before = chart->xAxis->range();
    MoveTo(chart->mapToGlobal(chart->axisRect()->center()));
    Xdo({"click", "4"});
    QTRY_VERIFY(chart->xAxis->range().size() < before.size());
    QVERIFY(!form_->View2->IsAutoView());
    Xdo({"click", "--repeat", "2", "--delay", "50", "1"});
    QTRY_VERIFY(form_->View2->IsAutoView());
    QTRY_COMPARE(chart->xAxis->range(), before);
  }

  void menuCopiesAndSavesTheExactPoints() {
    QApplication::clipboard()->clear();
    Pick(form_->Chart1, "CopyData");
    QString header;
    QTRY_VERIFY(!QApplication::clipboard()->text().isEmpty());
    QCOMPARE(test::ParseCsv(QApplication::clipboard()->text(), &header), form_->Series1->Points());
    QCOMPARE(header, QString("V,C"));

    const QString csv = dir_.filePath("c2.csv");
    Pick(form_->Chart2, "SaveData", [&](QWidget* w) { return TypePath(w, csv); });
    QTRY_VERIFY(QFile::exists(csv));
    QCOMPARE(test::ParseCsv(test::ReadFile(csv), &header), form_->Series2->Points());
    QCOMPARE(header, QString("V,InvC2"));

    // Saving over it asks first; "Yes" replaces it.
    QFile::resize(csv, 3);
    Pick(form_->Chart2, "SaveData", [&](QWidget* w) {
      if (auto* question = qobject_cast<QMessageBox*>(w)) {
        QPushButton* yes = qobject_cast<QPushButton*>(question->button(QMessageBox::Yes));
        MoveTo(yes->mapToGlobal(yes->rect().center()));
        Xdo({"click", "1"});
        return true;
      }
      return TypePath(w, csv);
    });
    QTRY_COMPARE(test::ParseCsv(test::ReadFile(csv), &header), form_->Series2->Points());
  }

  void menuSavesEveryImageFormat() {
    for (const auto& f : test::kImageFormats) {
      const QString path = dir_.filePath(f.name);
      Pick(form_->Chart1, "SaveImage", [&](QWidget* w) { return TypePath(w, path); });
      QTRY_VERIFY2(QFile::exists(path), f.name);
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QVERIFY2(file.readAll().startsWith(f.magic), f.name);
    }
  }

  void menuTurnsTheLogAxisOnAndResetsTheView() {
    Pick(form_->Chart1, "LogAxis");
    QTRY_COMPARE(form_->Chart1->yAxis->scaleType(), QCPAxis::stLogarithmic);
    Pick(form_->Chart1, "LogAxis");
    QTRY_COMPARE(form_->Chart1->yAxis->scaleType(), QCPAxis::stLinear);
    MoveTo(form_->Chart1->mapToGlobal(form_->Chart1->axisRect()->center()));
    Xdo({"click", "5"});
    QTRY_VERIFY(!form_->View1->IsAutoView());
    Pick(form_->Chart1, "ResetView");
    QTRY_VERIFY(form_->View1->IsAutoView());
  }

  void measuredFilesGoWhereTheyAreOpenedAndAFitFillsTheBoxes() {
    const QString path = dir_.filePath("measured.txt");
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("Bias (V)\tCp (pF)\n-1\t2\n0\t3\n");
    }
    // Without a place for measured files, the menu does not offer them.
    QStringList handed;
    form_->open_measured = [&handed](const QStringList& paths) { handed = paths; };
    Pick(form_->Chart2, "LoadData", [&](QWidget* w) { return TypePath(w, path); });
    QTRY_COMPARE(handed, QStringList{path});

    // "Use N and Vbi" of a fit, then Button1: the model runs along the fitted line.
    const double n = 3e22, vbi = 0.8;
    form_->SetInputs(n, 11.7, vbi, 2e-7);
    QCOMPARE(form_->Edit1->text(), QString("3e+22"));
    QCOMPARE(form_->Edit3->text(), QString("0.8"));
    int notices = 0;
    test::ModalDriver dismiss([&](QWidget* w) {
      auto* box = qobject_cast<MessageBox*>(w);
      if (!box) return false;
      ++notices;
      box->accept();
      return true;
    });
    MoveTo(form_->Button1->mapToGlobal(form_->Button1->rect().center()));
    Xdo({"click", "1"});
    // The voltages above Vbi each give a notice; close them as they come.
    QTRY_VERIFY_WITH_TIMEOUT(notices > 0 && !QApplication::activeModalWidget(), 20000);
    QTest::qWait(300);
    QVERIFY(form_->Series2->Count() > 0 && form_->Series2->Count() < 101);
    const double slope = -2 / (1.6e-19 * 8.8454e-12 * 11.7 * 2e-7 * 2e-7 * n);
    for (const Point& p : form_->Series2->Points())
      QVERIFY(std::fabs(p[1] - slope * (p[0] - vbi)) < 1e-9 * std::fabs(slope));
    form_->open_measured = nullptr;
  }

  void taskbarReadsTheTitle() {
    const QString id = QString::number(form_->winId());
    const QString props = Run("xprop", {"-id", id, "_NET_WM_ICON_NAME", "WM_NAME"});
    QVERIFY2(props.contains("_NET_WM_ICON_NAME(UTF8_STRING) = \"" + ApplicationTitleText() + "\""),
             qPrintable(props));
    QVERIFY2(props.contains("WM_NAME(STRING) = \"Form1\""), qPrintable(props));
  }

  void boxesAreCentredByTheirFrameAndCopyWithCtrlC() {
    QRect frame;
    test::ModalDriver driver([&](QWidget* w) {
      auto* box = qobject_cast<MessageBox*>(w);
      if (!box || box->frameGeometry() == box->geometry()) return false;  // frame not yet known
      QTest::qWait(200);
      frame = box->frameGeometry();
      Xdo({"key", "ctrl+c"});
      QTest::qWait(100);
      Xdo({"key", "Return"});
      return true;
    });
    const QString text = QString(1200, QChar('x')) + "yz";
    ShowNoticeBox(text);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(qAbs(frame.center().x() - screen.center().x()) <= 1 &&
                 qAbs(frame.center().y() - screen.center().y()) <= 1,
             qPrintable(QString("frame centre %1,%2 screen centre %3,%4")
                            .arg(frame.center().x())
                            .arg(frame.center().y())
                            .arg(screen.center().x())
                            .arg(screen.center().y())));
    QTRY_VERIFY(QApplication::clipboard()->text().contains(text + "\n"));
    QVERIFY(QApplication::clipboard()->text().contains("\n" + ApplicationTitleText() + "\n"));
  }
};

}  // namespace cv

QTEST_MAIN(cv::X11ChartsTest)
#include "x11_charts_test.moc"
