// A measured file in the window: read, drawn over the model, fitted, its N
// and Vbi put into the boxes, and the model drawn through the fitted line.
#include <qcustomplot.h>

#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "measured/measured_data.h"
#include "charts/message_box.h"
#include "gui/chart_files.h"
#include "gui/modal_driver.h"
#include "test_support.h"
#include "ui/Unit1.h"
#include "ui/analysis_window.h"
#include "ui/measured_overlay.h"

namespace cv {

// Each test starts from a fresh form and feeds it a file made by the program's own sweep, so the
// doping, built-in voltage and area behind the data are known exactly and the fit can be checked
// against them. Files go through the overlay, which fills the two measured curves and the analysis
// window, and results come back through the form's edit boxes. The form is rebuilt for every test,
// while the temporary directory is shared, so each test uses its own file names.
class MeasuredTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TForm1> form_;
  QTemporaryDir dir_;

  // The model's own sweep for the four texts, as a file of "V<TAB>C" rows.
  QString ModelFile(const QString& name, std::array<std::string, 4> texts, const QString& header) {
    // Runs the sweep without a window; the recording host keeps the points, of which only the
    // first series is written. The header goes in verbatim, so it must end its own line, and an
    // empty one leaves bare rows.
    test::RecordingHost host(texts);
    SweepState state;
    CalculateCommand(state, host);
    QString text = header;
    for (const auto& p : host.points[0])
      text += QString::fromStdString(test::Repr(p[0]) + "\t" + test::Repr(p[1]) + "\n");
    const QString path = dir_.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return path;
  }
  void Click() {
    // Must exist before the click: a message box holds the click in a nested event loop, and only
    // this driver's timer can then accept it. Without it the test would hang.
    test::ModalDriver dismiss([](QWidget* w) {
      if (auto* box = qobject_cast<MessageBox*>(w)) box->accept();
      return true;
    });
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
  }

 private slots:
  void initTestCase() { InstallFontSubstitutions(); }
  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void loadFitUseAndClickDrawsTheModelThroughTheLine() {
    const QString path = ModelFile("m.tsv", {"3e22", "11.7", "0.8", "2e-7"}, "V [V]\tC [F]\n");
    form_->Edit2->setText("11.7");
    form_->Edit4->setText("2e-7");
    Click();  // the model of the default N and Vbi
    MeasuredOverlay* overlay = form_->Measured;
    overlay->Load(path);
    QCOMPARE(overlay->Capacitance()->Count(), 59);
    QCOMPARE(overlay->InverseSquare()->Count(), 59);
    QVERIFY(overlay->Analysis()->isVisible());
    QVERIFY(overlay->Analysis()->Fit().has_value());
    // A copy, so the comparisons below still use this fit after the boxes change and the model is
    // recalculated.
    const FitReport fit = *overlay->Analysis()->Fit();
    QCOMPARE(fit.result.points_used, size_t(59));
    // Relative for the doping, whose size is 3e22, but absolute for the built-in voltage, which is
    // near 1.
    QVERIFY(std::fabs(fit.result.doping / 3e22 - 1) < 1e-12);
    QVERIFY(std::fabs(fit.result.built_in - 0.8) < 1e-12);
    QCOMPARE(overlay->FitLine()->Count(), 2);
    // The axes take in both curves.
    form_->Chart2->replot();
    const auto [lo, hi] =
        std::pair{form_->Chart2->yAxis->range().lower, form_->Chart2->yAxis->range().upper};
    // The axis is drawn in values over a power of ten, so points are scaled before comparing: with
    // exponent 3, 4500 is drawn at 4.5.
    const int e = form_->View2->YView().exponent;
    for (const Point& p : overlay->InverseSquare()->Points())
      QVERIFY(ScaleDown(p[1], e) >= lo && ScaleDown(p[1], e) <= hi);

    overlay->Analysis()->findChild<QPushButton*>("UseButton")->click();
    QCOMPARE(form_->Edit1->text().toStdString(), test::Repr(fit.result.doping));
    QCOMPARE(form_->Edit3->text().toStdString(), test::Repr(fit.result.built_in));
    Click();
    // The measurement stays; the model now lies on the fitted line.
    QCOMPARE(overlay->Capacitance()->Count(), 59);
    int on_line = 0;
    for (const Point& p : form_->Series2->Points()) {
      if (p[0] < fit.result.from || p[0] > fit.result.to) continue;
      const double line = fit.result.intercept + fit.result.slope * p[0];
      // The tolerance scales with the intercept, not the line's local value, because the line
      // falls to zero near 0.8 V and a relative check there would fail on rounding alone.
      QVERIFY2(std::fabs(p[1] - line) < 1e-9 * std::fabs(fit.result.intercept),
               qPrintable(QString::number(p[0])));
      ++on_line;
    }
    // Guards against a loop that skipped every point and so checked nothing.
    QVERIFY(on_line >= 50);
  }

  void theWindowShowsWhichAreaItUses() {
    // 0.2 mm² is 0.2 × 1e-6 = 2e-7 m². Edit4 is not set here, so the area shown has to come from
    // the header.
    const QString path =
        ModelFile("a.tsv", {"3e22", "11.7", "0.8", "2e-7"}, "Device Area (mm²): 0.2\nV\tC\n");
    form_->Edit2->setText("11.7");
    form_->Measured->Load(path);
    const QString shown = form_->Measured->Analysis()->findChild<QLabel*>("ResultText")->text();
    QVERIFY2(shown.contains("A = 2e-07 m² (the file's own)"), qPrintable(shown));
    form_->Measured->Analysis()->UseFit();
    QCOMPARE(form_->Edit4->text(), QString("2e-07"));
  }

  void rangeAndRefusalsShowInTheWindow() {
    const QString path = ModelFile("r.tsv", {"3e22", "11.7", "0.8", "2e-7"}, "");
    form_->Edit2->setText("11.7");
    form_->Edit4->setText("2e-7");
    form_->Measured->Load(path);
    // The limits fall between rows, so rounding cannot move an end point in or out: -2.0 to -1.0 V
    // in 0.1 V steps gives 11 points.
    form_->Measured->Analysis()->SetRange(-2.05, -0.95);
    QCOMPARE(form_->Measured->Analysis()->Fit()->result.points_used, size_t(11));
    // Changing the text is enough to drop the fit: the conversion error becomes the status and the
    // line is emptied.
    form_->Edit2->setText("abc");
    QVERIFY(!form_->Measured->Analysis()->Fit());
    QCOMPARE(form_->Measured->Analysis()->Status(), QString("'abc' は浮動小数点数ではありません"));
    QCOMPARE(form_->Measured->FitLine()->Count(), 0);
  }

  void aBadFileShowsTheErrorBoxAndKeepsWhatWasShown() {
    const QString good = ModelFile("g.tsv", {"3e22", "11.7", "0.8", "2e-7"}, "");
    form_->Measured->Load(good);
    const QString bad = dir_.filePath("bad.txt");
    QFile f(bad);
    f.open(QIODevice::WriteOnly);
    f.write("V C\n1 2\n2 x\n");
    // Flushes the buffered text to disk; f is still in scope when the file is loaded.
    f.close();
    QString shown;
    test::ModalDriver driver([&](QWidget* w) {
      if (auto* box = qobject_cast<MessageBox*>(w)) {
        shown = box->Text();
        box->accept();
      }
      return true;
    });
    form_->Measured->LoadShowingErrors(bad);
    QCOMPARE(shown, bad + ":3: column 2: 'x' is not a number.");
    QCOMPARE(form_->Measured->Capacitance()->Count(), 59);
    form_->View1->BuildMenu()->findChild<QAction*>("RemoveData")->trigger();
    QCOMPARE(form_->Measured->Capacitance()->Count(), 0);
    QVERIFY(!form_->Measured->Analysis()->isVisible());
  }

  void aDroppedFileLoads() {
    const QString path = ModelFile("d.tsv", {"3e22", "11.7", "0.8", "2e-7"}, "");
    // Both events only point to this object, so it has to outlive them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPointF at(300, 300);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &drop);
    // Waits with the event loop running, so the load may finish after the drop event has returned.
    QTRY_VERIFY(form_->Measured->HasData());
    QCOMPARE(form_->Measured->Capacitance()->Count(), 59);
  }

  void saveResultsAndProfile() {
    form_->Edit2->setText("11.7");
    form_->Edit4->setText("2e-7");
    form_->Measured->Load(ModelFile("s.tsv", {"3e22", "11.7", "0.8", "2e-7"}, ""));
    const QString json = dir_.filePath("fit.json"), csv = dir_.filePath("fit.csv"),
                  profile = dir_.filePath("profile.csv");
    // The extension picks the format: the same call writes JSON here and CSV on the next line.
    form_->Measured->Analysis()->SaveResults(json);
    form_->Measured->Analysis()->SaveResults(csv);
    form_->Measured->Analysis()->SaveProfile(profile);
    QVERIFY(test::ReadFile(json).startsWith("{\"file\":"));
    QVERIFY(test::ReadFile(csv).startsWith("file,curve,layout,"));
    // The 59 points lose one at each end, leaving 57; the header makes 58 lines, each ended by a
    // newline.
    QCOMPARE(test::ReadFile(profile).count('\n'), 58);  // header and 57 interior points
  }
};

}  // namespace cv

QTEST_MAIN(cv::MeasuredTest)
#include "measured_test.moc"
