// The windows in the system's language, run once under LANG=ja_JP.UTF-8 and
// once under LANG=C: every text of the workbench, its spectra and admittance
// windows, its MOS window and the charts' menu is Japanese in the first (no English word is
// left but names and units), English in the second; the main window's own
// texts are the same in both.
#include <qcustomplot.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <cmath>
#include <set>

#include "charts/chart_view.h"
#include "charts/translations.h"
#include "gui/trap_files.h"
#include "mos_capacitor.h"
#include "runtime/shortest_text.h"
#include "ui/Unit1.h"
#include "workbench/admittance_window.h"
#include "workbench/mos_window.h"
#include "workbench/spectra_window.h"
#include "workbench/workbench.h"

namespace cv {
namespace {

// Words that stay as they are in every language: names, units, formats.
const std::set<QString>
    kKept = {"Hz",  "CSV",      "PDF",    "PNG",  "SVG",     "JSON",    "Lines",  "Brug",
             "Hsu", "Mansfeld", "CODATA", "CPE",  "SHE",     "RHE",     "SCE",    "AgCl",
             "HgO", "Vbi",      "eff",    "log",  "Button1", "Form1",   "TChart", "kHz",
             "MHz", "txt",      "csv",    "dat",  "mpt",     "DTA",     "dta",    "mdm",
             "tsv", "pdf",      "png",    "svg",  "json",    "N_CV",    "C_eff",  "C_hf",
             "MOS", "Cox",      "tox",    "Cmin", "C_FB",    "V_FB",    "V_T",    "V_midgap",
             "V_G", "Q_ox",     "Dit",    "E_i",  "CAP",     "Kramers", "Kronig", "R_pol",
             "DRT", "Shift",    "cell"};  // "cell": the name of a file the test writes

// Each text a person reads in `w`, with where it was found.
void Texts(QWidget* w, QList<QPair<QString, QString>>& out) {
  const QString where = w->metaObject()->className() + QStringLiteral(" ") + w->objectName();
  auto add = [&](const QString& what, const QString& text) {
    if (!text.trimmed().isEmpty()) out.append({where + QStringLiteral(" ") + what, text});
  };
  if (w->isWindow()) add(QStringLiteral("title"), w->windowTitle());
  add(QStringLiteral("tooltip"), w->toolTip());
  if (auto* b = qobject_cast<QAbstractButton*>(w)) add(QStringLiteral("text"), b->text());
  // The MOS window's summary holds the analysis's notes, English as cvsweep prints them.
  if (auto* l = qobject_cast<QLabel*>(w); l && l->objectName() != QLatin1String("MosSummary"))
    add(QStringLiteral("text"), l->text());
  if (auto* e = qobject_cast<QLineEdit*>(w))
    add(QStringLiteral("placeholder"), e->placeholderText());
  if (auto* c = qobject_cast<QComboBox*>(w))
    for (int i = 0; i < c->count(); ++i) add(QStringLiteral("item"), c->itemText(i));
  if (auto* t = qobject_cast<QTableWidget*>(w))
    for (int i = 0; i < t->columnCount(); ++i)
      if (t->horizontalHeaderItem(i))
        add(QStringLiteral("header"), t->horizontalHeaderItem(i)->text());
  if (auto* t = qobject_cast<QTreeWidget*>(w)) {
    for (int i = 0; i < t->columnCount(); ++i)
      add(QStringLiteral("header"), t->headerItem()->text(i));
    for (int i = 0; i < t->topLevelItemCount(); ++i)
      add(QStringLiteral("count"), t->topLevelItem(i)->text(1));
  }
  if (auto* p = qobject_cast<QCustomPlot*>(w))
    for (QCPAxis* axis : {p->xAxis, p->yAxis, p->yAxis2})
      add(QStringLiteral("axis"), axis->label());
}

// The English words of `text` that are not kept words.
QStringList EnglishWords(const QString& text) {
  QStringList words;
  static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z_]{2,}"));
  for (auto it = word.globalMatch(text); it.hasNext();) {
    const QString w = it.next().captured();
    if (!kKept.count(w)) words << w;
  }
  return words;
}

bool HasJapanese(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x3040 && c.unicode() <= 0x9FFF) return true;
  return false;
}

}  // namespace

class TranslationTest : public QObject {
  Q_OBJECT

 private slots:
  void everyTextInTheSystemsLanguage() {
    const bool japanese = QLocale::system().language() == QLocale::Japanese;
    QCOMPARE(LoadTranslations(), japanese);
    QTemporaryDir dir;
    // A C-V file, spectra at two potentials and C-f files: every window has content.
    const QString cv = dir.filePath("diode.txt");
    {
      QFile f(cv);
      f.open(QIODevice::WriteOnly);
      QString text = "V\tC\n";
      for (int i = 0; i < 30; ++i)
        text += QStringLiteral("%1\t%2\n").arg(-2 + 0.1 * i).arg(1e-12 / std::sqrt(3 - 0.1 * i));
      f.write(text.toUtf8());
    }
    const QString spectra = dir.filePath("cell.txt");
    {
      QFile f(spectra);
      f.open(QIODevice::WriteOnly);
      QString text = "freq/Hz\tRe(Z)/Ohm\t-Im(Z)/Ohm\tEwe/V\n";
      for (double e : {0.1, 0.2})
        for (int i = 0; i < 20; ++i) {
          const double fr = 1e5 * std::pow(10.0, -5.0 * i / 19), w = 2 * M_PI * fr;
          const double d = 1 + std::pow(w * 1e4 * 1e-7, 2);
          text += QStringLiteral("%1\t%2\t%3\t%4\n")
                      .arg(fr)
                      .arg(10 + 1e4 / d)
                      .arg(1e4 * w * 1e4 * 1e-7 / d)
                      .arg(e);
        }
      f.write(text.toUtf8());
    }
    // A MOS capacitor's high-frequency curve, which the workbench offers to its MOS window.
    const QString mos = dir.filePath("mos.txt");
    {
      const auto c = test::Capacitor().Sweep(true, 0, 1);
      QFile f(mos);
      f.open(QIODevice::WriteOnly);
      QString text = "Area (cm2): 0.0001\nV\tC\n";
      for (size_t i = 0; i < c.v.size(); ++i)
        text += QString::fromStdString(ShortestText(c.v[i]) + "\t" + ShortestText(c.c[i]) + "\n");
      f.write(text.toUtf8());
    }
    TForm1 form;
    form.show();
    Workbench bench(&form);
    bench.show();
    QSignalSpy done(&bench, &Workbench::loadingDone);
    const QDir here(dir.path());
    bench.AddFiles({cv, mos, test::WriteTrapFile(here, 200), test::WriteTrapFile(here, 250),
                    test::WriteTrapFile(here, 300)});
    if (done.isEmpty()) QVERIFY(done.wait(10000));
    QVERIFY(bench.Admittance());
    bench.OpenSpectra({spectra});
    QVERIFY(bench.OpenMos(bench.MosFiles())->Result(0));
    QList<QPair<QString, QString>> texts;
    for (QWidget* w :
         {static_cast<QWidget*>(&bench), static_cast<QWidget*>(bench.Spectra()),
          static_cast<QWidget*>(bench.Admittance()), static_cast<QWidget*>(bench.Mos())}) {
      Texts(w, texts);
      for (QWidget* child : w->findChildren<QWidget*>()) Texts(child, texts);
    }
    // The charts' menu, in both windows.
    std::vector<std::unique_ptr<QMenu>> menus;
    menus.push_back(form.View1->BuildMenu());
    for (const auto& menu : menus)
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts.append({QStringLiteral("chart menu"), a->text()});
    QVERIFY(texts.size() > 100);
    QStringList wrong;
    for (const auto& [where, text] : texts) {
      if (japanese && !EnglishWords(text).isEmpty()) wrong << where + QStringLiteral(": ") + text;
      if (!japanese && HasJapanese(text)) wrong << where + QStringLiteral(": ") + text;
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    QCOMPARE(bench.windowTitle(),
             japanese ? QStringLiteral("測定データ") : QStringLiteral("Measured data"));
    // The report in the same language (kept where CVPLOT_KEEP_REPORT names a file, to look at).
    const QString pdf = dir.filePath("report.pdf");
    bench.SaveReport(pdf);
    QVERIFY(QFileInfo(pdf).size() > 20000);
    const QString keep = qEnvironmentVariable("CVPLOT_KEEP_REPORT");
    if (!keep.isEmpty()) QFile::copy(pdf, keep);
    // The spectra and admittance windows as drawn (where CVPLOT_KEEP_WINDOWS names a folder).
    const QString windows = qEnvironmentVariable("CVPLOT_KEEP_WINDOWS");
    if (!windows.isEmpty())
      for (QWidget* w :
           {static_cast<QWidget*>(bench.Spectra()), static_cast<QWidget*>(bench.Admittance())}) {
        w->resize(1150, 720);
        QTest::qWait(100);
        w->grab().save(windows + '/' + w->objectName() + QStringLiteral(".png"));
      }
    // The main window as laid down, whatever the language.
    QCOMPARE(form.windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(form.findChild<QAbstractButton*>("Button1")->text(), QStringLiteral("Button1"));
    QCOMPARE(form.findChild<QLineEdit*>("Edit1")->text(), QStringLiteral("1e17"));
  }
};

}  // namespace cv

QTEST_MAIN(cv::TranslationTest)
#include "translation_test.moc"
