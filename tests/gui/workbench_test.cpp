// The workbench offscreen: files read in the background into curves, the
// results table, check boxes, settings that fit again once typing rests, the
// fit window, exports, and unreadable files reported while the others stay;
// a window kept by its data set, checks by many at once, a folder's licence
// passed over, a spectrum opened in the spectra window, and "Use N and Vbi"
// with rounded numbers.
#include "workbench/workbench.h"

#include <qcustomplot.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <complex>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "charts/local_path.h"
#include "charts/message_box.h"
#include "cli/cvsweep.h"
#include "fitting/drt.h"
#include "gui/chart_files.h"
#include "gui/modal_driver.h"
#include "gui/trap_files.h"
#include "mos_capacitor.h"
#include "pipeline/analysis_request.h"
#include "report/report.h"
#include "runtime/shortest_text.h"
#include "workbench/admittance_window.h"
#include "workbench/curve_list.h"
#include "workbench/mos_window.h"
#include "workbench/results_table.h"
#include "workbench/series_plot.h"
#include "workbench/settings_panel.h"
#include "workbench/spectra_window.h"
#include "workbench/value_text.h"
#include "workbench/workbench_plots.h"

namespace cv {

class WorkbenchTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  // A diode's C(V) at temperature `t` K: N = 1e22·(t/100), Vbi = 0.8, A = 1e-6.
  QString Diode(const QString& name, double t, bool updown = false) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("Temperature [K]: " + QByteArray::number(t) + "\nArea (cm2): 0.01\nV (V)\tC (pF)\n");
    const double k = 8.8454e-12 * 11.7 * 1.6e-19 * 1e22 * (t / 100) / 2;
    auto row = [&](double v) {
      f.write(QByteArray::number(v, 'g', 17) + "\t" +
              QByteArray::number(1e-6 * std::sqrt(k / (0.8 - v)) * 1e12, 'g', 17) + "\n");
    };
    for (int i = 0; i <= 40; ++i) row(-4 + 0.1 * i);
    if (updown)
      for (int i = 39; i >= 0; --i) row(-4 + 0.1 * i);
    return path;
  }

  // A table of Rs-(Rp‖C) spectra (Rs 10 Ω), one sweep of 30 frequencies from
  // `top` down `decades` at each potential, C given by `c` of the potential.
  QString RcSpectra(const QString& name, const QByteArray& header,
                    std::initializer_list<double> potentials, double rp,
                    const std::function<double(double)>& c, double top, double decades) {
    QString text = "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n";
    for (double e : potentials)
      for (int i = 0; i < 30; ++i) {
        const double f = top * std::pow(10.0, -decades * i / 29);
        const std::complex<double> z =
            10.0 + rp / (1.0 + std::complex<double>(0, 2 * M_PI * f * rp * c(e)));
        text += QStringLiteral("%1\t%2\t%3\t%4\n")
                    .arg(f, 0, 'g', 17)
                    .arg(z.real(), 0, 'g', 17)
                    .arg(-z.imag(), 0, 'g', 17)
                    .arg(e);
      }
    const QString path = dir_.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(header + text.toUtf8());
    return path;
  }

  // Closes each error box, keeping its text in `shown`.
  static std::function<bool(QWidget*)> Accept(QString& shown) {
    return [&shown](QWidget* w) {
      auto* box = qobject_cast<MessageBox*>(w);
      if (!box) return false;
      shown = box->Text();
      box->accept();
      return true;
    };
  }

  std::unique_ptr<Workbench> Open(const QStringList& files) {
    auto bench = std::make_unique<Workbench>();
    bench->show();
    QSignalSpy done(bench.get(), &Workbench::loadingDone);
    bench->AddFiles(files);
    if (done.isEmpty()) done.wait(10000);
    return bench;
  }

 private slots:
  void namesThatAreNotUtf8Open() {
    // "café.csv" written in Latin-1, given as the program gets it from argv,
    // and inside a folder.
    QTemporaryDir folder;
    const std::string bytes = folder.path().toStdString() + "/caf\xE9.csv";
    QVERIFY(QFile::copy(Diode("plain.txt", 100),
                        QString::fromStdString(folder.path().toStdString() + "/x")));
    QVERIFY(::rename((folder.path().toStdString() + "/x").c_str(), bytes.c_str()) == 0);
    const QString path = LocalPathText(bytes);
    QCOMPARE(LocalPathBytes(path), bytes);
    QCOMPARE(LocalPathBytes(QStringLiteral("caf\u00e9 \U0001F600")),
             std::string("caf\xC3\xA9 \xF0\x9F\x98\x80"));
    for (const QString& given : {path, folder.path()}) {
      QString shown;
      test::ModalDriver driver(Accept(shown));
      auto bench = Open({given});
      QCOMPARE(bench->FileCount(), 1);
      QCOMPARE(shown, QString());
      QCOMPARE(bench->Results()->rowCount(), 1);
    }
  }

  void twoFilesGiveTheirCurvesAndResults() {
    auto bench = Open({Diode("t100.txt", 100), Diode("t200.txt", 200, true)});
    QCOMPARE(bench->windowTitle(), QString("Measured data"));
    QCOMPARE(bench->objectName(), QString("Workbench"));
    QCOMPARE(bench->FileCount(), 2);
    QCOMPARE(bench->Curves()->topLevelItemCount(), 2);
    QCOMPARE(bench->Curves()->topLevelItem(1)->childCount(), 2);  // up and down
    QCOMPARE(bench->Results()->rowCount(), 3);
    // The model's own curve: N back to 1e22 within the fit's digits, shown rounded.
    const QString n = bench->Results()->item(0, 2)->text();
    QVERIFY2(n.startsWith("(1.0000") || n.startsWith("1.000"), qPrintable(n));
    QVERIFY(bench->Results()->FullText().contains("\t41\t"));
    // Markers, the fitted line and its run on to 1/C² = 0, each.
    QCOMPARE(bench->Plots()->SeriesCount(WorkbenchPlots::kMottSchottky), 9);
    QCOMPARE(bench->Results()->item(0, 10)->text(),
             QString("1e-06"));  // the decimal, not 1e-06·(1+ε)
    // The series runs against temperature, from the files' own.
    QCOMPARE(bench->Series()->Axis(), SeriesAxis::Temperature);
    QCOMPARE(bench->Series()->Points().size(), size_t(3));

    // Unchecking a curve takes it out of the table and the plots.
    bench->Curves()->SetChecked(1, 1, false);
    QCOMPARE(bench->Results()->rowCount(), 2);
    QCOMPARE(bench->Plots()->SeriesCount(WorkbenchPlots::kMottSchottky), 6);
  }

  void settingsFitAgainOnceTypingRests() {
    auto bench = Open({Diode("a.txt", 100)});
    QSignalSpy refreshed(bench.get(), &Workbench::refreshed);
    auto* epsr = bench->Settings()->findChild<QLineEdit*>("Epsr");
    const QString before = bench->Results()->item(0, 2)->data(Qt::UserRole).toString();
    for (const char* key : {"1", "0", "0"}) QTest::keyClick(epsr, key[0]);  // "11.7100"
    QCOMPARE(refreshed.count(), 0);                                         // nothing per key
    QTRY_COMPARE(refreshed.count(), 1);
    QVERIFY(bench->Results()->item(0, 2)->data(Qt::UserRole).toString() != before);
    // A fit window from the plot's Shift+drag (or typed) narrows the fit.
    bench->Settings()->SetWindow(-3, -1);
    const QString points = bench->Results()->item(0, 5)->text();
    QCOMPARE(points, QString("21"));
    // A box that cannot be read says so, naming it.
    epsr->setText("x");
    QTRY_VERIFY(bench->Status().contains("εr"));
    // A value no junction has: the box's label, then the words cvsweep and
    // Python use for the same setting.
    struct {
      const char *box, *setting, *text;
      QString label;
    } refusals[] = {
        {"Epsr", "epsr", "0", QStringLiteral("εr")},
        {"Area", "area", "-1e-6", QStringLiteral("Area")},
        {"Temperature", "temperature", "-300", QStringLiteral("T")},
        {"Rs", "rs", "-5", QStringLiteral("Rs")},
        {"CUnit", "c_unit", "parsec", QStringLiteral("C unit")},
    };
    epsr->setText("11.7");
    for (const auto& r : refusals) {
      auto* box = bench->Settings()->findChild<QLineEdit*>(r.box);
      const QString kept = box->text();
      box->setText(r.text);
      QString said;
      try {
        AnalysisRequest request;
        const Option& option = *FindOption(r.setting);
        if (option.type == OptionType::Text)
          SetText(request, option, r.text);
        else
          SetNumber(request, option, std::stod(r.text));
      } catch (const SettingError& e) {
        said = e.what();
      }
      QVERIFY(!said.isEmpty());
      QTRY_COMPARE(bench->Status(), r.label + ": " + said);
      box->setText(kept);
    }
  }

  void theWindowItsDependenceAndCurvesWithoutAStraightRun() {
    // 1/C² ∝ (0.8 - V)^0.3: no five points with a flat doping.
    const QString bent = dir_.filePath("bent.txt");
    {
      QFile f(bent);
      f.open(QIODevice::WriteOnly);
      f.write("Area (cm2): 0.01\nV (V)\tC (pF)\n");
      for (int i = 0; i < 15; ++i) {
        const double v = -3 + 3.5 * i / 14;
        f.write(QByteArray::number(v, 'g', 17) + "\t" +
                QByteArray::number(1e12 / std::sqrt(1e15 * std::pow(0.8 - v, 0.3)), 'g', 17) +
                "\n");
      }
    }
    auto bench = Open({Diode("w.txt", 100), bent});
    QCOMPARE(bench->Results()->rowCount(), 2);
    // The chosen window's dependence, and the N_CV plot with the fitted N and its bounds.
    QCOMPARE(bench->Results()->horizontalHeaderItem(7)->text(), QString("Window dependence"));
    QVERIFY2(bench->Results()->item(0, 7)->text().startsWith("auto: N ±"),
             qPrintable(bench->Results()->item(0, 7)->text()));
    QVERIFY(bench->Plots()->SeriesCount(WorkbenchPlots::kDopingAgainstV) >= 3);
    // The curve without a straight run says so, marked.
    QTableWidgetItem* refused = bench->Results()->item(1, 2);
    QVERIFY2(refused->text().contains("no straight run"), qPrintable(refused->text()));
    QVERIFY(!refused->icon().isNull());
    // The rule at the least N_CV, from the settings.
    auto* rule = bench->Settings()->findChild<QComboBox*>("WindowRule");
    QSignalSpy refreshed(bench.get(), &Workbench::refreshed);
    rule->setCurrentIndex(1);
    QTRY_COMPARE(refreshed.count(), 1);
    QVERIFY2(bench->Results()->item(0, 7)->text().startsWith("min: "),
             qPrintable(bench->Results()->item(0, 7)->text()));
    QCOMPARE(bench->Results()->item(0, 5)->text(), QString("5"));
  }

  void spectraWithTheirCircuits() {
    // An Rs-(Rp‖C) cell at two potentials, one sweep each.
    const QString path = RcSpectra(
        "cell.mpt.txt", "", {0.1, 0.2}, 1000, [](double e) { return 1e-6 * (1 + e); }, 1e5, 5);
    auto bench = Open({});
    bench->OpenSpectra({path});
    SpectraWindow* window = bench->Spectra();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // Points and circuit each, and the chosen one's DRT fit.
    QCOMPARE(window->SeriesCount(SpectraWindow::kNyquist), 5);
    QVERIFY2(window->Summary().contains("C_eff"), qPrintable(window->Summary()));
    window->findChild<QComboBox*>("Circuit")->setCurrentIndex(3);  // no circuit
    QCOMPARE(window->SeriesCount(SpectraWindow::kNyquist), 3);
  }

  void spectraShowTheChosenOnesDrt() {
    // Rs 10 Ω with 100 Ω‖1 µF and 1 kΩ‖10 µF (τ 0.1 ms and 10 ms), 71
    // frequencies from 100 kHz to 10 mHz; and a 3-frequency sweep, refused.
    QString text = "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n";
    std::vector<double> f, re, im;
    std::mt19937 random(7);
    std::normal_distribution<double> noise;
    for (int i = 0; i < 71; ++i) {
      f.push_back(1e5 * std::pow(10.0, -i / 10.0));
      const std::complex<double> jw(0, 2 * M_PI * f.back());
      // 0.5 % noise: on exact data GCV has no minimum.
      const std::complex<double> z0 = 10.0 + 100.0 / (1.0 + jw * 1e-4) + 1e3 / (1.0 + jw * 1e-2);
      const std::complex<double> z =
          z0 + 0.005 * std::abs(z0) * std::complex<double>(noise(random), noise(random));
      re.push_back(z.real());
      im.push_back(z.imag());
      text += QStringLiteral("%1\t%2\t%3\t0.1\n")
                  .arg(f.back(), 0, 'g', 17)
                  .arg(re.back(), 0, 'g', 17)
                  .arg(-im.back(), 0, 'g', 17);
    }
    for (double x : {1000, 100, 10}) text += QStringLiteral("%1\t10\t1\t0.2\n").arg(x);
    const QString path = dir_.filePath("two_rc.txt");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    file.close();
    auto bench = Open({});
    bench->OpenSpectra({path});
    SpectraWindow* window = bench->Spectra();
    QVERIFY(window);
    window->findChild<QComboBox*>("KkSpectrum")->setCurrentIndex(0);
    const Drt truth = InvertDrt(f, re, im);
    QTableWidget* peaks = window->Peaks();
    QVERIFY2(peaks->rowCount() == static_cast<int>(truth.peaks.size()),
             qPrintable(window->DrtTitle()));
    int real = 0;
    for (size_t k = 0; k < truth.peaks.size(); ++k) {
      const DrtPeak& p = truth.peaks[k];
      const int row = static_cast<int>(k);
      QCOMPARE(peaks->item(row, 0)->text().toStdString(), ShortValue(p.tau));
      QCOMPARE(peaks->item(row, 1)->text().toStdString(), ShortValue(p.f));
      QCOMPARE(peaks->item(row, 2)->text().toStdString(), ShortValue(p.r));
      QCOMPARE(peaks->item(row, 4)->text(), p.spurious ? QString("yes") : QString("no"));
      if (!p.spurious) {
        const double r = std::abs(std::log10(p.tau) + 4) < 0.5 ? 100 : 1000;
        QVERIFY2(std::abs(p.r / r - 1) < 0.05, qPrintable(QString::number(p.r)));
        ++real;
      }
    }
    QCOMPARE(real, 2);
    QVERIFY2(window->DrtTitle().startsWith("DRT of two_rc.txt #1, E = 0.1 V"),
             qPrintable(window->DrtTitle()));
    const int with_fit = window->SeriesCount(SpectraWindow::kNyquist);
    // The short sweep has none, and says why in the plot's title.
    window->findChild<QComboBox*>("KkSpectrum")->setCurrentIndex(1);
    QCOMPARE(peaks->rowCount(), 0);
    QVERIFY2(window->DrtTitle().contains("no DRT"), qPrintable(window->DrtTitle()));
    QCOMPARE(window->SeriesCount(SpectraWindow::kNyquist), with_fit - 1);  // no dashed fit
  }

  void spectraFailingKramersKronigAreMarked() {
    // The cell at 0.1 V, and at 0.2 V while its Rp grew by 20 % over the sweep.
    QString text = "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n";
    for (double e : {0.1, 0.2})
      for (int i = 0; i < 30; ++i) {
        const double f = 1000 * std::pow(10.0, -5.0 * i / 29);
        const double rp = 1e5 * (e > 0.15 ? 1 + 0.2 * i / 29 : 1);
        const std::complex<double> z =
            10.0 + rp / (1.0 + std::complex<double>(0, 2 * M_PI * f * rp * 1e-6));
        text += QStringLiteral("%1\t%2\t%3\t%4\n")
                    .arg(f, 0, 'g', 17)
                    .arg(z.real(), 0, 'g', 17)
                    .arg(-z.imag(), 0, 'g', 17)
                    .arg(e);
      }
    const QString path = dir_.filePath("drifting.txt");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    file.close();
    auto bench = Open({});
    bench->OpenSpectra({path});
    SpectraWindow* window = bench->Spectra();
    QVERIFY(window);
    const QStringList lines = window->Summary().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].endsWith("Kramers–Kronig valid"), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith("✗ drifting.txt #2, E = 0.2 V") &&
                 lines[1].contains("fails Kramers–Kronig"),
             qPrintable(lines[1]));
    // The failing one's residuals are shown first: Δ′, Δ″ and the ±noise band.
    auto* which = window->findChild<QComboBox*>("KkSpectrum");
    QCOMPARE(which->currentIndex(), 1);
    QVERIFY(which->currentText().startsWith("✗"));
    QCOMPARE(window->SeriesCount(SpectraWindow::kResidual), 4);

    // Combined into C-V through the circuit, the drifting one is left out
    // and the results table says so.
    QString cv = "Area (cm2): 0.01\nfreq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n";
    const double k = 2 / (1.6e-19 * 8.8454e-12 * 11.7 * 1e-12 * 1e24);
    for (double e : {-0.3, -0.2, -0.1, 0.0, 0.1, 0.2})
      for (int i = 0; i < 30; ++i) {
        const double f = 1e4 * std::pow(10.0, -5.0 * i / 29), c = 1 / std::sqrt(k * (e + 0.5));
        const double rp = 1e7 * (std::fabs(e) < 0.05 ? 1 + 0.5 * i / 29 : 1);
        const std::complex<double> z =
            10.0 + rp / (1.0 + std::complex<double>(0, 2 * M_PI * f * rp * c));
        cv += QStringLiteral("%1\t%2\t%3\t%4\n")
                  .arg(f, 0, 'g', 17)
                  .arg(z.real(), 0, 'g', 17)
                  .arg(-z.imag(), 0, 'g', 17)
                  .arg(e);
      }
    QFile electrode(dir_.filePath("electrode-drifting.txt"));
    electrode.open(QIODevice::WriteOnly);
    electrode.write(cv.toUtf8());
    electrode.close();
    bench->Settings()->findChild<QComboBox*>("SpectraCircuit")->setCurrentIndex(4);  // rc
    bench->AddFiles({electrode.fileName()});
    QTRY_VERIFY(bench->Results()->rowCount() > 0);
    QCOMPARE(bench->Results()->item(0, 11)->text(), QString("circuit"));
    QCOMPARE(bench->Results()->item(0, 5)->text().section(' ', 1), QString("(1 left out)"));
    QVERIFY(
        bench->Results()->item(0, 5)->toolTip().contains("at 0 V fails the Kramers-Kronig test"));
  }

  void mottSchottkyFromEachSpectrumsCircuit() {
    // An electrode's Rs-(Rp‖C) at 6 potentials, C by Mott-Schottky with
    // N = 1e24 m^-3 (εr 11.7, A 1e-6 m²) and a flat band at -0.5 V.
    const double k = 2 / (1.6e-19 * 8.8454e-12 * 11.7 * 1e-12 * 1e24);
    const QString path = RcSpectra(
        "electrode.txt", "Area (cm2): 0.01\n", {-0.3, -0.2, -0.1, 0, 0.1, 0.2}, 1e7,
        [k](double e) { return 1 / std::sqrt(k * (e + 0.5)); }, 1e6, 6);
    auto bench = Open({});
    bench->Settings()->findChild<QComboBox*>("SpectraCircuit")->setCurrentIndex(4);  // rc
    bench->AddFiles({path});
    // C_eff first, then C at each of the 30 frequencies beside it.
    QTRY_COMPARE(bench->Results()->rowCount(), 31);
    QCOMPARE(bench->Results()->item(0, 11)->text(), QString("circuit"));
    QCOMPARE(bench->Results()->item(1, 11)->text(), QString("series"));
    // Each says what it is: the circuit's C, or C at a frequency.
    QCOMPARE(bench->Results()->item(0, 1)->text(), QString("1: C of Rs–(Rp‖C)"));
    QVERIFY2(bench->Results()->item(1, 1)->text().startsWith("2: 1 MHz"),
             qPrintable(bench->Results()->item(1, 1)->text()));
    const QString n = bench->Results()->item(0, 2)->data(Qt::UserRole).toString();
    QVERIFY2(std::fabs(n.section(' ', 0, 0).toDouble() / 1e24 - 1) < 1e-6, qPrintable(n));
  }

  void filesOfOnePotentialEachCombined() {
    // The same electrode, one file per potential: one data set once combined.
    const double k = 2 / (1.6e-19 * 8.8454e-12 * 11.7 * 1e-12 * 1e24);
    QStringList paths;
    for (double e : {-0.3, -0.2, -0.1, 0.0, 0.1, 0.2})
      paths << RcSpectra(
          QStringLiteral("E%1.txt").arg(e), "Area (cm2): 0.01\n", {e}, 1e7,
          [k](double v) { return 1 / std::sqrt(k * (v + 0.5)); }, 1e6, 6);
    auto bench = Open({});
    bench->Settings()->findChild<QCheckBox*>("Combine")->setChecked(true);
    bench->AddFiles(paths);
    QTRY_COMPARE(bench->Results()->rowCount(), 30);  // C-V at each frequency
    QCOMPARE(bench->FileCount(), 1);
    bench->Settings()->findChild<QComboBox*>("SpectraCircuit")->setCurrentIndex(4);  // rc
    QTRY_COMPARE(bench->Results()->rowCount(), 31);
    QCOMPARE(bench->FileCount(), 1);
    QCOMPARE(bench->Results()->item(0, 11)->text(), QString("circuit"));
    const QString n = bench->Results()->item(0, 2)->data(Qt::UserRole).toString();
    QVERIFY2(std::fabs(n.section(' ', 0, 0).toDouble() / 1e24 - 1) < 1e-6, qPrintable(n));
    // Spectra… shows the spectra loaded, without asking for files again:
    // together, in the order of the potentials.
    QCOMPARE(bench->LoadedSpectraFiles(), paths);
    bench->findChild<QPushButton*>("OpenSpectra")->click();
    QVERIFY(bench->Spectra() && bench->Spectra()->isVisible());
    QCOMPARE(bench->Spectra()->SeriesCount(SpectraWindow::kNyquist), 12);
  }

  void cfFilesOpenTheAdmittanceWindow() {
    QStringList files;
    for (double t : {180, 200, 220, 240, 260, 280, 300})
      files << test::WriteTrapFile(QDir(dir_.path()), t);
    auto bench = Open(files);
    QCOMPARE(bench->FileCount(), 0);  // no C-V curve among them
    AdmittanceWindow* window = bench->Admittance();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->CurveCount(), 7);
    QVERIFY2(window->Summary().startsWith(QStringLiteral("Ea = 0.2")),
             qPrintable(window->Summary()));
    QCOMPARE(window->SeriesCount(AdmittanceWindow::kCapacitance), 7);
    QCOMPARE(window->SeriesCount(AdmittanceWindow::kDerivative), 8);  // and the inflections
    QCOMPARE(window->SeriesCount(AdmittanceWindow::kArrhenius), 2);   // points and line
    QCOMPARE(window->SeriesCount(AdmittanceWindow::kDos), 0);
    QCOMPARE(window->Results()->rowCount(), 7);
    QCOMPARE(window->Results()->item(0, 8)->text(), QStringLiteral("yes"));
    // Vbi and εr make the density of states; the file states no area.
    window->findChild<QLineEdit*>("Vbi")->setText("0.6");
    window->findChild<QLineEdit*>("Epsr")->setText("13.6");
    QTRY_VERIFY(window->Summary().contains("needs the area"));
    window->findChild<QLineEdit*>("Area")->setText("1e-5");
    QTRY_COMPARE(window->SeriesCount(AdmittanceWindow::kDos), 7);
    window->findChild<QCheckBox*>("T2")->setChecked(false);
    QVERIFY2(window->Summary().contains(QStringLiteral("no cross-section")),
             qPrintable(window->Summary()));
    const QString csv = dir_.filePath("cf.csv"), pdf = dir_.filePath("cf.pdf");
    window->SaveResults(csv);
    window->SaveReport(pdf);
    QVERIFY(test::ReadFile(csv).startsWith("file,curve,layout,T [K],"));
    QCOMPARE(test::ReadFile(csv).count('\n'), 8);
    QVERIFY(QFileInfo(pdf).size() > 20000);
  }

  void mosCurvesOpenTheMosWindowWithCvsweepsNumbers() {
    // An exact p-type capacitor (1e16 cm⁻³, 10 nm, V_FB -0.8 V, Dit 5e11
    // cm⁻²eV⁻¹, 0.1 % noise) on a 1e-4 cm² gate: its high-frequency curve
    // alone, and with the quasi-static curve in the same file.
    test::Capacitor cap;
    cap.dit = 5e15;
    const auto high = cap.Sweep(true, 1e-3, 21), low = cap.Sweep(false, 1e-3, 22);
    auto write = [&](const QString& name,
                     std::vector<std::pair<double, const test::Capacitor::Curve*>> curves) {
      QString text = "Area (cm2): 0.0001\nV [V]\tf [Hz]\tC [F]\n";
      for (const auto& [f, c] : curves)
        for (size_t i = 0; i < c->v.size(); ++i)
          text += QStringLiteral("%1\t%2\t%3\n")
                      .arg(QString::fromStdString(ShortestText(c->v[i])))
                      .arg(f)
                      .arg(QString::fromStdString(ShortestText(c->c[i])));
      const QString path = dir_.filePath(name);
      QFile file(path);
      file.open(QIODevice::WriteOnly);
      file.write(text.toUtf8());
      return path;
    };
    const QString hf = write("hf.tsv", {{1e6, &high}}),
                  both = write("both.tsv", {{1, &low}, {1e6, &high}});
    auto bench = Open({Diode("junction.txt", 100), hf, both});
    // The junction fit refuses the high-frequency curves and offers the MOS window.
    const int hf_row = 1;  // the junction's curve first
    QTableWidgetItem* refused = bench->Results()->item(hf_row, 2);
    QVERIFY2(refused->text().contains("MOS capacitor"), qPrintable(refused->text()));
    QVERIFY(!refused->icon().isNull());
    auto* button = bench->findChild<QPushButton*>("OpenMos");
    QVERIFY(button->font().bold());
    QCOMPARE(bench->MosFiles(), (std::vector<int>{1, 2}));
    QTest::mouseClick(button, Qt::LeftButton);
    MosWindow* window = bench->Mos();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->RowCount(), 2);  // each file's high-frequency curve

    struct {
      int row;
      QString path;
      std::string dit;  // the method whose Dit the plot shows
    } cases[] = {{0, hf, "terman"}, {1, both, "high-low"}};
    std::string lines;
    for (const auto& t : cases) {
      QString failed;
      auto cvsweep = [&](std::vector<std::string> args) {
        std::ostringstream out, err;
        args.push_back(LocalPathBytes(t.path));
        if (RunCvsweep(args, out, err) != 0) failed += QString::fromStdString(err.str());
        return out.str();
      };
      const std::string line = cvsweep({"mos", "--json"});
      lines += line;
      QVERIFY2(failed.isEmpty(), qPrintable(failed));
      const auto j = nlohmann::json::parse(line);
      window->ShowRow(t.row);
      // The marks stand for cvsweep's numbers, bit for bit.
      const double cox = j["Cox"];
      QCOMPARE(*window->MarkAt(MosWindow::kNormalized, "V_FB"), j["V_FB"].get<double>());
      QCOMPARE(*window->MarkAt(MosWindow::kNormalized, "V_T"), j["V_T"].get<double>());
      QCOMPARE(*window->MarkAt(MosWindow::kNormalized, "C_FB"), j["C_FB"].get<double>() / cox);
      QCOMPARE(*window->MarkAt(MosWindow::kNormalized, "Cmin"), j["Cmin"].get<double>() / cox);
      QCOMPARE(*window->MarkAt(MosWindow::kNormalized, "Cox"), 1.0);
      QCOMPARE(*window->MarkAt(MosWindow::kMottSchottky, "window"), j["N_window"][0].get<double>());
      QCOMPARE(*window->MarkAt(MosWindow::kMottSchottky, "window.to"),
               j["N_window"][1].get<double>());
      // The table: rounded to the error's digits, every digit copied.
      QTableWidget* table = window->Results();
      auto full = [&](int column) {
        return table->item(t.row, column)->data(Qt::UserRole).toString();
      };
      auto text = [&](const char* key) {
        return QString::fromStdString(ResultText(j[key].get<double>()));
      };
      QCOMPARE(full(3), text("Cox") + " ± " + text("Cox_stderr"));
      QCOMPARE(full(4), text("tox"));
      QCOMPARE(full(8), text("N") + " ± " + text("N_stderr"));
      QCOMPARE(full(7), text("V_FB") + " ± " + text("V_FB_stderr"));
      QCOMPARE(table->item(t.row, 2)->text(), QStringLiteral("p, from the shape"));
      const QString n = table->item(t.row, 8)->text();
      QVERIFY2(n.startsWith("(1.") && n.endsWith(")×10²²") && n.contains(" ± "), qPrintable(n));
      QVERIFY(window->FullText().contains(full(8)));
      // Dit: high-low with the quasi-static curve, else Terman's, as cvsweep's --dit terman.
      const auto d = t.dit == "terman"
                         ? nlohmann::json::parse(cvsweep({"mos", "--json", "--dit", "terman"}))
                         : j;
      QCOMPARE(d["Dit_method"].get<std::string>(), t.dit);
      QCOMPARE(window->SeriesCount(MosWindow::kDit), 3);  // line, points and 0
      window->Plot(MosWindow::kDit)->replot();
      QCOMPARE(window->Plot(MosWindow::kDit)->graph(1)->dataCount(),
               static_cast<int>(d["Dit"].size()));
      QVERIFY(full(15).startsWith(QString::fromStdString(t.dit) + ": "));
    }
    // The view's settings are cvsweep's flags: φms gives the oxide charge.
    window->findChild<QLineEdit*>("PhiMs")->setText("-0.9");
    QTRY_VERIFY(!window->Results()->item(0, 13)->text().isEmpty());
    {
      std::ostringstream out, err;
      QCOMPARE(RunCvsweep({"mos", "--json", "--phi-ms", "-0.9", LocalPathBytes(hf)}, out, err), 0);
      QCOMPARE(window->Results()->item(0, 13)->data(Qt::UserRole).toString(),
               QString::fromStdString(
                   ResultText(nlohmann::json::parse(out.str())["Q_ox"].get<double>())));
    }
    window->findChild<QLineEdit*>("EpsOx")->setText("x");
    QTRY_VERIFY2(
        window->findChild<QLabel*>("MosSummary")->text().startsWith("εox: 'x' is not a number"),
        qPrintable(window->findChild<QLabel*>("MosSummary")->text()));
    QVERIFY(!window->Result(0));
    window->findChild<QLineEdit*>("EpsOx")->clear();
    window->findChild<QLineEdit*>("PhiMs")->clear();
    QTRY_VERIFY(window->Result(0));
    // The exports: cvsweep's own lines, and a report with the plots.
    const QString json = dir_.filePath("mos.json"), pdf = dir_.filePath("mos.pdf");
    window->SaveResults(json);
    QCOMPARE(test::ReadFile(json).toStdString(), lines);
    window->SaveReport(pdf);
    QVERIFY(QFileInfo(pdf).size() > 20000);
    const QString keep = qEnvironmentVariable("CVPLOT_KEEP_MOS_REPORT");  // to look at
    if (!keep.isEmpty()) QFile::copy(pdf, keep);
    // A double click on a refused row opens that file alone.
    emit bench->Results()->cellDoubleClicked(hf_row, 0);
    QCOMPARE(window->RowCount(), 1);
    // A junction in the MOS window is refused with that word.
    window->AddFiles({dir_.filePath("junction.txt")});
    QCOMPARE(window->RowCount(), 2);
    QVERIFY2(window->Results()->item(1, 2)->text().contains("junction"),
             qPrintable(window->Results()->item(1, 2)->text()));
  }

  void exportsResultsAndAReport() {
    auto bench = Open({Diode("e1.txt", 100), Diode("e2.txt", 300)});
    const QString csv = dir_.filePath("r.csv"), json = dir_.filePath("r.json"),
                  pdf = dir_.filePath("r.pdf");
    bench->SaveResults(csv);
    bench->SaveResults(json);
    bench->SaveReport(pdf);
    QVERIFY(test::ReadFile(csv).startsWith("file,curve,layout,"));
    QCOMPARE(test::ReadFile(csv).count('\n'), 3);
    QCOMPARE(test::ReadFile(json).count("{\"file\":"), 2);
    QFile report(pdf);
    QVERIFY(report.open(QIODevice::ReadOnly));
    QVERIFY(report.read(4) == "%PDF");
    QVERIFY(report.size() > 20000);  // the plots are in it
  }

  void anUnreadableFileIsReportedAndTheOthersStay() {
    const QString bad = dir_.filePath("bad.txt");
    {
      QFile f(bad);
      f.open(QIODevice::WriteOnly);
      f.write("V C\n1 2e-12\n2 x\n");
    }
    QString shown;
    test::ModalDriver driver(Accept(shown));
    auto bench = Open({Diode("ok.txt", 100), bad});
    QTRY_VERIFY(!shown.isEmpty());
    QVERIFY2(shown.contains(bad + ":3: column 2: 'x' is not a number"), qPrintable(shown));
    QCOMPARE(bench->FileCount(), 1);
    QCOMPARE(bench->Results()->rowCount(), 1);
  }

  void aCapacitanceWithoutItsUnitReadsByTheCUnitBox() {
    // C in pF without a unit: refused by a message that names the box, read
    // once the box gives the unit.
    const QString pf = dir_.filePath("pf.txt");
    {
      QFile f(pf);
      f.open(QIODevice::WriteOnly);
      f.write("V C\n-2 20.5\n-1 16.2\n0 12.25\n");
    }
    QString shown;
    test::ModalDriver driver(Accept(shown));
    auto bench = Open({pf});
    QTRY_VERIFY(shown.contains("the C unit box in the window"));
    QCOMPARE(bench->FileCount(), 0);
    bench->Settings()->findChild<QLineEdit*>("CUnit")->setText("pF");
    QSignalSpy done(bench.get(), &Workbench::loadingDone);
    bench->AddFiles({pf});
    if (done.isEmpty()) done.wait(10000);
    QTRY_COMPARE(bench->FileCount(), 1);
  }

  void aWindowBelongsToItsDataSet() {
    auto bench = Open({Diode("wa.txt", 100), Diode("wb.txt", 200)});
    bench->Curves()->SetChecked(1, 0, false);
    bench->Settings()->SetWindow(-3, -1);  // for the data set shown: wa.txt
    auto* from = bench->Settings()->findChild<QLineEdit*>("From");
    QCOMPARE(bench->FileWindow(0), Workbench::Window(-3, -1));
    QCOMPARE(bench->FileWindow(1), Workbench::Window());
    bench->Curves()->SetChecked(1, 0, true);
    // Choosing a curve shows its data set's window, and fits nothing again.
    bench->ChooseCurve(1, 0);
    QCOMPARE(from->text(), QString());
    QCOMPARE(bench->Results()->item(1, 5)->text(), QString("41"));
    bench->ChooseCurve(0, 0);
    QCOMPARE(from->text(), QString("-3"));
    QCOMPARE(bench->Results()->item(0, 5)->text(), QString("21"));
    // A file loaded next starts with its own automatic window; wa.txt keeps its.
    QSignalSpy done(bench.get(), &Workbench::loadingDone);
    bench->AddFiles({Diode("wc.txt", 300)});
    QVERIFY(done.wait(10000));
    QCOMPARE(from->text(), QString());
    QTRY_COMPARE(bench->Results()->rowCount(), 3);
    QCOMPARE(bench->FileWindow(2), Workbench::Window());
    QCOMPARE(bench->Results()->item(2, 5)->text(), QString("41"));
    QCOMPARE(bench->Results()->item(0, 5)->text(), QString("21"));
    // Typed with all three shown, the window is all three's.
    from->setText("-2");
    QTRY_COMPARE(bench->FileWindow(2).first, std::optional<double>(-2));
    QCOMPARE(bench->FileWindow(0).first, std::optional<double>(-2));
  }

  void checksByManyAtOnce() {
    auto bench = Open({Diode("c100.txt", 100), Diode("c200.txt", 200, true)});
    auto trigger = [&](const char* name) {
      bench->findChild<QAction*>(name)->trigger();
      return bench->Results()->rowCount();
    };
    QCOMPARE(trigger("CheckNone"), 0);
    QCOMPARE(trigger("CheckAll"), 3);
    bench->Curves()->SetCurrentCurve(1, 1);  // c200.txt, down
    struct {
      const char* action;
      int rows;
    } cases[] = {{"CheckDirection", 1}, {"CheckFile", 2}, {"CheckFrequency", 3}};
    for (const auto& c : cases) QCOMPARE(trigger(c.action), c.rows);
  }

  void aFolderPassesOverItsLicence() {
    QTemporaryDir folder;
    QVERIFY(QFile::copy(Diode("inside.txt", 100), folder.filePath("E01.txt")));
    QFile licence(folder.filePath("LICENSE"));
    licence.open(QIODevice::WriteOnly);
    licence.write("Permission is hereby granted, free of charge, to any person\n");
    licence.close();
    QString shown;
    test::ModalDriver driver(Accept(shown));
    auto bench = Open({folder.path()});
    QCOMPARE(bench->FileCount(), 1);
    QTest::qWait(100);
    QCOMPARE(shown, QString());  // no error box
    QCOMPARE(bench->PassedOver().size(), 1);
    QVERIFY2(bench->PassedOver().front().startsWith("LICENSE: "),
             qPrintable(bench->PassedOver().front()));
    QVERIFY2(bench->Status().contains("passed over: LICENSE"), qPrintable(bench->Status()));
  }

  void aSpectrumOpensTheSpectraWindow() {
    // One spectrum at 0.1 V: no C-V curve but a spectrum, shown as such.
    const QString path = RcSpectra(
        "one.txt", "", {0.1}, 1e4, [](double) { return 1e-7; }, 1e5, 5);
    auto bench = Open({path});
    QCOMPARE(bench->FileCount(), 0);
    QVERIFY(bench->Spectra() && bench->Spectra()->isVisible());
    QVERIFY(bench->Spectra()->SeriesCount(SpectraWindow::kNyquist) > 0);
  }

  void useNAndVbiFillsRoundedNumbers() {
    // A diode's C with a ±0.2 % zigzag: N and V0 known to a few digits only.
    const QString path = dir_.filePath("noisy.txt");
    {
      QFile f(path);
      f.open(QIODevice::WriteOnly);
      f.write("Area (cm2): 0.01\nV (V)\tC (pF)\n");
      const double k = 8.8454e-12 * 11.7 * 1.6e-19 * 1e22 / 2;
      for (int i = 0; i <= 40; ++i) {
        const double v = -4 + 0.1 * i;
        f.write(QByteArray::number(v, 'g', 17) + "\t" +
                QByteArray::number(1e-6 * std::sqrt(k / (0.8 - v)) * 1e12 * (i % 2 ? 1.002 : 0.998),
                                   'g', 17) +
                "\n");
      }
    }
    auto bench = Open({path});
    double n = 0, vbi = 0;
    bench->use_fit = [&](double n_, double vbi_, double, double) {
      n = n_;
      vbi = vbi_;
    };
    bench->findChild<QPushButton*>("UseFit")->click();
    // The numbers shown in the table, with the uncertainty's two digits, and no more.
    const QString shown_n = bench->Results()->item(0, 2)->text();  // "(1.002 ± 0.013)×10²²"
    const QString shown_v = bench->Results()->item(0, 3)->text();  // "0.80 ± 0.11"
    QCOMPARE(vbi, shown_v.section(" ± ", 0, 0).toDouble());
    const double mantissa = shown_n.mid(1).section(" ± ", 0, 0).toDouble();
    QString exponent = shown_n.section("×10", 1);
    const QString superscripts = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    for (int d = 0; d < 10; ++d) exponent.replace(superscripts[d], QChar('0' + d));
    exponent.replace(QStringLiteral("⁻"), QStringLiteral("-"));
    QVERIFY2(std::fabs(n / (mantissa * std::pow(10.0, exponent.toInt())) - 1) < 1e-15,
             qPrintable(shown_n));
    QVERIFY(
        n !=
        bench->Results()->item(0, 2)->data(Qt::UserRole).toString().section(' ', 0, 0).toDouble());
    QVERIFY2(bench->Status().contains("rounded"), qPrintable(bench->Status()));
  }

  void aFifoIsRefusedNotWaitedFor() {
    const QString fifo = dir_.filePath("pipe");
    QVERIFY(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
    QString shown;
    test::ModalDriver driver(Accept(shown));
    auto bench = Open({fifo});
    QTRY_VERIFY(shown.contains("not a regular file"));
    QVERIFY(!bench->Loading());
  }
};

}  // namespace cv

QTEST_MAIN(cv::WorkbenchTest)
#include "workbench_test.moc"
