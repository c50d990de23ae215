// The charts of the window: every curve in view with true-value labels, the
// readout under the mouse, zoom and reset, the context menu's copies, files
// and log axis, and the message boxes' Ctrl+C.
#include <qcustomplot.h>

#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>
#include <limits>

#include "charts/app_title.h"
#include "charts/message_box.h"
#include "gui/chart_files.h"
#include "gui/modal_driver.h"
#include "runtime/exceptions.h"
#include "test_support.h"
#include "ui/Unit1.h"

namespace cv {

using test::Repr;

// The true value of drawn coordinate `drawn` in `view`.
double TrueValue(double drawn, const AxisView& view) {
  return ScaleDown(drawn, -view.exponent);
}

// Parses "X,Y" CSV text back into its header and points.

class ChartTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;
  QTemporaryDir dir_;

  void Click(std::array<QString, 4> texts) {
    QLineEdit* edits[] = {form_->Edit1, form_->Edit2, form_->Edit3, form_->Edit4};
    for (int i = 0; i < 4; ++i) edits[i]->setText(texts[static_cast<size_t>(i)]);
    test::ModalDriver dismiss([](QWidget* w) {
      if (auto* box = qobject_cast<MessageBox*>(w)) box->accept();
      return true;
    });
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    form_->Chart1->replot();
    form_->Chart2->replot();
  }
  // Where point `i` of `series` is drawn, in chart pixels.
  QPoint PixelOf(QCustomPlot* chart, const ChartSeries* series, int i) {
    const QCPGraphData& d = *(series->Graph()->data()->constBegin() + i);
    return QPoint(qRound(chart->xAxis->coordToPixel(d.key)),
                  qRound(chart->yAxis->coordToPixel(d.value)));
  }
  // Types `path` into the file dialog's name box and accepts it, as a user would.
  static void Choose(QFileDialog* dialog, const QString& path) {
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
    QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
  }

 private slots:
  void initTestCase() { InstallFontSubstitutions(); }
  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void everyCurveIsInViewWithTrueValueLabels() {
    struct {
      const char* name;
      std::array<QString, 4> texts;
      const char* label_exponent[2];  // what each chart's y labels carry
    } cases[] = {
        {"defaults", {"1e17", "10", "10", "1e-6"}, {"e-13", "e+2"}},
        {"A = 1e-140", {"1e17", "10", "10", "1e-140"}, {"e-147", "e+29"}},
        {"C near 2.2e254", {"1e300", "1", "10", "1e120"}, {"e+254", "e-509"}},
        {"N tiny, C subnormal", {"1e-290", "1", "10", "1e-20"}, {"e-", ""}},
    };
    for (const auto& c : cases) {
      Click(c.texts);
      int chart_index = 0;
      for (auto [chart, series, view] : {std::tuple{form_->Chart1, form_->Series1, form_->View1},
                                         std::tuple{form_->Chart2, form_->Series2, form_->View2}}) {
        const char* exponent = c.label_exponent[chart_index++];
        if (series->Count() == 0) continue;
        const QCPRange x = chart->xAxis->range(), y = chart->yAxis->range();
        for (const Point& p : series->Points()) {
          QVERIFY2(x.contains(ScaleDown(p[0], view->XView().exponent)), c.name);
          QVERIFY2(y.contains(ScaleDown(p[1], view->YView().exponent)), c.name);
        }
        // The labels read the true values: each one converts back to its tick.
        const QVector<double> ticks = chart->yAxis->tickVector();
        const QVector<QString> labels = chart->yAxis->tickVectorLabels();
        QVERIFY2(ticks.size() >= 2, c.name);
        for (int i = 0; i < ticks.size(); ++i) {
          const double truth = TrueValue(ticks[i], view->YView());
          const double read = labels[i].toDouble();
          QVERIFY2(std::fabs(read - truth) <= std::fabs(truth) * 1e-9 + 1e-300 * 0,
                   qPrintable(QString("%1: %2 for %3").arg(c.name, labels[i]).arg(truth)));
        }
        if (*exponent == 0) continue;
        bool carries = false;
        for (const QString& l : labels) carries = carries || l.contains(exponent) || l == "0";
        QVERIFY2(carries, qPrintable(QString(c.name) + " " + labels.join(' ')));
      }
    }
  }

  void readoutShowsTheNearestPointExactly() {
    QCOMPARE(form_->View1->ShowReadoutAt(QPoint(100, 100)), QString());  // empty chart
    Click({"1e17", "10", "10", "1e-6"});
    const QPoint third = PixelOf(form_->Chart1, form_->Series1, 2);
    QTest::mouseMove(form_->Chart1, third);
    QCOMPARE(form_->View1->Readout(),
             QString("V = -4.800000000000001 V, C = 2.186617775766331e-13 F"));
    QCOMPARE(QToolTip::text(), form_->View1->Readout());
    const QPoint last = PixelOf(form_->Chart2, form_->Series2, 100);
    QTest::mouseMove(form_->Chart2, last);
    QCOMPARE(form_->View2->Readout(),
             QString("V = 4.999999999999997 V, 1/C² = %1 F⁻²")
                 .arg(QString::fromStdString(Repr(form_->Series2->Points()[100][1]))));
    // Nothing stays once the mouse leaves the chart.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(form_->Chart2, &leave);
    QCOMPARE(form_->View2->Readout(), QString());
  }

  void wheelZoomsAndDoubleClickOrANewCalculationResets() {
    Click({"1e17", "10", "10", "1e-6"});
    QCustomPlot* chart = form_->Chart2;
    const QCPRange before = chart->xAxis->range();
    const QPoint at = chart->axisRect()->center();
    QWheelEvent wheel(at, chart->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &wheel);
    QVERIFY(!form_->View2->IsAutoView());
    QVERIFY(chart->xAxis->range().size() < before.size());
    QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, at);
    chart->replot();
    QVERIFY(form_->View2->IsAutoView());
    QCOMPARE(chart->xAxis->range(), before);
    QApplication::sendEvent(chart, &wheel);
    QVERIFY(!form_->View2->IsAutoView());
    Click({"1e17", "10", "10", "1e-6"});
    QVERIFY(form_->View2->IsAutoView());
    QCOMPARE(chart->xAxis->range(), before);
  }

  void copyAndSaveGiveTheExactPoints() {
    Click({"1e17", "10", "10", "1e-6"});
    auto menu = form_->View1->BuildMenu();
    menu->findChild<QAction*>("CopyData")->trigger();
    QString header;
    QCOMPARE(test::ParseCsv(QApplication::clipboard()->text(), &header), form_->Series1->Points());
    QCOMPARE(header, QString("V,C"));

    const QString path = dir_.filePath("Chart2.csv");
    form_->View2->SaveData(path);
    QCOMPARE(test::ParseCsv(test::ReadFile(path), &header), form_->Series2->Points());
    QCOMPARE(header, QString("V,InvC2"));
  }

  void saveImageWritesEachFormat() {
    Click({"1e17", "10", "10", "1e-6"});
    for (const auto& f : test::kImageFormats) {
      const QString path = dir_.filePath(f.name);
      form_->View1->SaveImage(path);
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QVERIFY2(file.readAll().startsWith(f.magic), f.name);
    }
    const QString svg = test::ReadFile(dir_.filePath("c.svg"));
    QVERIFY(svg.contains("<polyline") && !svg.contains("<image"));  // vector, not a bitmap
  }

  void aFailedWriteShowsTheErrorBoxAndLeavesNoFile() {
    Click({"1e17", "10", "10", "1e-6"});
    QDir(dir_.path()).mkdir("ro");
    const QString folder = dir_.filePath("ro");
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString path = folder + "/x.csv";
    QString shown;
    test::ModalDriver driver([&](QWidget* w) {
      if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
        Choose(dialog, path);
      } else if (auto* box = qobject_cast<MessageBox*>(w)) {
        shown = box->Text();
        box->accept();
      }
      return true;
    });
    form_->View1->BuildMenu()->findChild<QAction*>("SaveData")->trigger();
    const bool root = QFileInfo(folder).isWritable();  // root writes anywhere
    if (!root) {
      QVERIFY2(shown.startsWith("ファイル " + path + " を作成できません: "), qPrintable(shown));
      QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }
    // A folder that does not exist fails for root too.
    try {
      form_->View1->SaveImage(dir_.filePath("missing/x.png"));
      QFAIL("no error");
    } catch (const EFCreateError& e) {
      QVERIFY(QString::fromStdString(e.Message()).contains("missing/x.png"));
    }
  }

  void replacingAFileNeedsTheDialogsConfirmation() {
    Click({"1e17", "10", "10", "1e-6"});
    const QString path = dir_.filePath("keep.csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
      test::ModalDriver driver([&](QWidget* w) {
        if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
          Choose(dialog, path);
        } else if (auto* question = qobject_cast<QMessageBox*>(w)) {
          QWidget* dialog = question->parentWidget();
          question->button(answer)->click();
          // Refused: the file dialog stays open; cancel it.
          if (answer == QMessageBox::No)
            QMetaObject::invokeMethod(qobject_cast<QDialog*>(dialog), &QDialog::reject,
                                      Qt::QueuedConnection);
        }
        return true;
      });
      form_->View1->BuildMenu()->findChild<QAction*>("SaveData")->trigger();
      QCOMPARE(test::ReadFile(path) == "old", answer == QMessageBox::No);
    }
  }

  void logAxisTakesInTheSpike() {
    Click({"1e17", "10", "0.7", "1e-6"});
    auto menu = form_->View1->BuildMenu();
    QAction* log = menu->findChild<QAction*>("LogAxis");
    QVERIFY(log->isEnabled());
    log->trigger();
    form_->Chart1->replot();
    QCOMPARE(form_->Chart1->yAxis->scaleType(), QCPAxis::stLogarithmic);
    const QCPRange y = form_->Chart1->yAxis->range();
    for (const Point& p : form_->Series1->Points())
      QVERIFY(y.contains(ScaleDown(p[1], form_->View1->YView().exponent)));
    // A curve with a value <= 0 cannot be drawn on it: back to linear.
    Click({"0", "10", "10", "1e-6"});
    QCOMPARE(form_->Chart1->yAxis->scaleType(), QCPAxis::stLinear);
    QVERIFY(!form_->View1->BuildMenu()->findChild<QAction*>("LogAxis")->isEnabled());
  }

  void boxesCopyTheirFullTextAndTheTaskbarReadsTheTitle() {
    QCOMPARE(form_->windowIconText(), ApplicationTitleText());
    QCOMPARE(form_->windowTitle(), QString("Form1"));
    const QString text = QString(1500, QChar('x')) + "y";
    test::ModalDriver driver([](QWidget* w) {
      QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
      QTest::keyClick(w, Qt::Key_Return);
      return true;
    });
    ShowNoticeBox(text);
    const QString rule = "---------------------------\n";
    QCOMPARE(QApplication::clipboard()->text(),
             rule + ApplicationTitleText() + "\n" + rule + text + "\n" + rule + "OK   \n" + rule);
  }
};

}  // namespace cv

QTEST_MAIN(cv::ChartTest)
#include "chart_test.moc"
