/*
 * Fills a table from curves and their fits, and gives its rows back as text. Each cell holds two
 * texts, the rounded one on display and the full one under UserRole; SetRows writes both and
 * FullText, which also serves the clipboard, reads the second. SetRows addresses columns by
 * number, so those numbers and the order of kHeaders must change together. While it runs, filling_
 * keeps changes of the current cell from being announced as the user's choice.
 */
#include "workbench/results_table.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

#include "report/report.h"
#include "workbench/mos_window.h"
#include "workbench/qt_text.h"
#include "workbench/value_text.h"

namespace cv {
namespace {

// Translated where the table is made, after the translator is loaded.
const char* const kHeaders[] = {QT_TRANSLATE_NOOP("cv::ResultsTable", "File"),
                                QT_TRANSLATE_NOOP("cv::ResultsTable", "Curve"),
                                "N [m⁻³]",
                                "V0 [V]",
                                "R²",
                                QT_TRANSLATE_NOOP("cv::ResultsTable", "Points"),
                                QT_TRANSLATE_NOOP("cv::ResultsTable", "Window [V]"),
                                QT_TRANSLATE_NOOP("cv::ResultsTable", "Window dependence"),
                                "T [K]",
                                "εr",
                                "A [m²]",
                                QT_TRANSLATE_NOOP("cv::ResultsTable", "C from"),
                                QT_TRANSLATE_NOOP("cv::ResultsTable", "Scale"),
                                "m",
                                "Vj [V]"};

// Looked up on each call, for the header row and for the copied text alike. Entries without a
// translation, such as the plain symbols, come back from tr as they stand.
QStringList Headers() {
  QStringList headers;
  for (const char* h : kHeaders) headers << ResultsTable::tr(h);
  return headers;
}

}  // namespace

ResultsTable::ResultsTable(QWidget* parent) : QTableWidget(parent) {
  setObjectName(QStringLiteral("Results"));
  setColumnCount(static_cast<int>(std::size(kHeaders)));
  setHorizontalHeaderLabels(Headers());
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setStretchLastSection(true);
  // Columns fit the first rows' text: a wafer's thousands of rows are not all measured.
  horizontalHeader()->setResizeContentsPrecision(200);
  // Moving sideways within a row leaves row equal to previous and emits nothing; clearing the
  // current cell gives row -1, which is no choice either.
  connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous) {
    if (row >= 0 && row != previous && !filling_) emit rowChosen(row);
  });
}

void ResultsTable::SetRows(const std::vector<Row>& rows, int chosen) {
  // Set before the row count changes, since removing rows can already move the current cell.
  filling_ = true;
  setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < rowCount(); ++r) {
    const Row& row = rows[static_cast<size_t>(r)];
    // The curve must not be null, while the analysis may be.
    const MeasuredCurve& c = *row.curve;
    // Each cell: what is shown, and the full text copied (UserRole).
    auto set = [&](int column, const QString& shown, const QString& full) {
      // The table owns the item and deletes the one it replaces, so an icon or tooltip must be put
      // on after the last set of that cell.
      auto* item = new QTableWidgetItem(shown);
      item->setData(Qt::UserRole, full);
      setItem(r, column, item);
    };
    const QString file = QFileInfo(Q(c.file)).fileName();
    set(0, file, Q(c.file));
    item(r, 0)->setIcon(Swatch(row.look));
    item(r, 0)->setToolTip(Q(c.file));
    const QString label = CurveLabel(c);
    set(1, label, label);
    const CurveAnalysis* a = row.analysis;
    // No analysis reads "not fitted"; an analysis without a fit shows its own error. Either text
    // stands in the N column and the rest of the row is blanked.
    if (!a || !a->fit) {
      const QString why = a ? Q(a->error) : tr("not fitted");
      set(2, why, why);
      // A curve with no straight part: marked, so that it is not read as a fault.
      if (a && a->error.find("no straight run") != std::string::npos) {
        // Chosen by the wording of the error, so rewording that message where it is made would
        // lose this mark. It is tested before the MOS case, so a curve that meets both gets this
        // one.
        item(r, 2)->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        item(r, 2)->setToolTip(tr("No run of points with a flat doping: type the fit window"));
      } else if (a && RefusedAsMos(c, *a)) {
        item(r, 2)->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
        item(r, 2)->setToolTip(
            tr("A MOS capacitor: double-click the row (or MOS…) to analyse it "
               "in the MOS window"));
      }
      // Blank items rather than none: a row kept from an earlier fill still has its old items,
      // whose values would otherwise stay beside the new curve.
      for (int k = 3; k < columnCount(); ++k) set(k, QString(), QString());
      continue;
    }
    const FitReport& f = *a->fit;
    const FitResult& x = f.result;
    // N and V0 with what to state as their uncertainty: the larger of the
    // standard error and how much they move with the window.
    set(2, Q(ValueWithError(x.doping, x.DopingUncertainty())),
        Full(x.doping) + QStringLiteral(" ± ") + Full(x.DopingUncertainty()));
    set(3, Q(ValueWithError(x.built_in, x.BuiltInUncertainty())),
        Full(x.built_in) + QStringLiteral(" ± ") + Full(x.BuiltInUncertainty()));
    // The ± in the cells may come from the window instead, so the tooltip states the standard
    // errors by themselves.
    const QString errors = tr("standard errors: N ± %1 m⁻³, V0 ± %2 V")
                               .arg(Full(x.doping_stderr), Full(x.built_in_stderr));
    item(r, 2)->setToolTip(errors);
    item(r, 3)->setToolTip(errors);
    set(4, Q(ShortValue(x.r2)), Full(x.r2));
    set(5, QString::number(x.points_used), QString::number(x.points_used));
    // Spectra the Kramers-Kronig test left out of the curve: how many, and why.
    if (f.kk_left_out && !f.kk_left_out->empty() && c.kk_failed) {
      // With 42 points used and 3 spectra left out the cell shows "42 (3 left out)", while the
      // copied text stays the bare 42, so that the column remains numeric.
      const QString shown = tr("%1 (%2 left out)")
                                .arg(x.points_used)
                                .arg(static_cast<qsizetype>(f.kk_left_out->size()));
      set(5, shown, QString::number(x.points_used));
      QStringList why;
      for (const MeasuredCurve::KkFailure& failure : *c.kk_failed)
        why << QString::fromStdString(failure.why);
      // Put on here because the second set of column 5 has just replaced the item made above.
      item(r, 5)->setToolTip(tr("Left out by the Kramers–Kronig test:") + QLatin1Char('\n') +
                             why.join(QLatin1Char('\n')));
      item(r, 5)->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    }
    set(6, Q(ShortValue(x.from)) + QStringLiteral(" … ") + Q(ShortValue(x.to)),
        Full(x.from) + QStringLiteral(" … ") + Full(x.to));
    if (x.doping_window_spread) {
      // Shown relative to N, copied as the absolute spread: a spread of 2e20 on a doping of 1e22
      // shows as 2 % and is copied in m⁻³.
      const double percent = 100 * *x.doping_window_spread / x.doping;
      const QString shown = QStringLiteral("%1: N ±%2 %, V0 ±%3 V")
                                .arg(QLatin1String(x.window), Q(ShortValue(percent)),
                                     Q(ShortValue(*x.built_in_window_spread)));
      set(7, shown,
          QLatin1String(x.window) + QStringLiteral(": N ± ") + Full(*x.doping_window_spread) +
              QStringLiteral(" m⁻³, V0 ± ") + Full(*x.built_in_window_spread) +
              QStringLiteral(" V"));
      item(r, 7)->setToolTip(tr("How far N and V0 move over the windows near the chosen one"));
    } else {
      set(7, tr("given"), tr("given"));
    }
    const QString t = f.temperature ? Full(*f.temperature) : QString();
    set(8, t, t);
    set(9, row.epsr_text, row.epsr_text);
    set(10, Full(f.area), Full(f.area));  // the decimal as given, never a product's tail
    set(11, Q(f.c_from), Q(f.c_from));
    set(12, f.scale.empty() ? tr("as measured") : Q(f.scale), Q(f.scale));
    // Only some fits carry a power law; for the others m and Vj are overwritten with blanks, again
    // so that no earlier values remain.
    if (f.power) {
      set(13, Q(ValueWithError(f.power->m, f.power->m_stderr)),
          Full(f.power->m) + QStringLiteral(" ± ") + Full(f.power->m_stderr));
      set(14, Q(ValueWithError(f.power->vj, f.power->vj_stderr)),
          Full(f.power->vj) + QStringLiteral(" ± ") + Full(f.power->vj_stderr));
    } else {
      set(13, QString(), QString());
      set(14, QString(), QString());
    }
  }
  resizeColumnsToContents();
  if (chosen >= 0 && chosen < rowCount()) {
    // Keeps the column the user was in, or takes the first where there was no current cell: with
    // column 4 current and `chosen` 2, cell (2, 4) becomes current.
    setCurrentCell(chosen, currentColumn() < 0 ? 0 : currentColumn());
    scrollToItem(item(chosen, 0));
  } else {
    setCurrentCell(-1, -1);
  }
  // Cleared only after the current cell is set, or that call would emit rowChosen for a choice
  // made by the program.
  filling_ = false;
}

QString ResultsTable::FullText() const {
  QStringList lines;
  lines << Headers().join(QLatin1Char('\t'));
  QList<int> rows;
  // selectedRows lists only rows selected in full, which selecting by rows in the constructor
  // ensures.
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows << index.row();
  if (rows.isEmpty())
    for (int r = 0; r < rowCount(); ++r) rows << r;
  // The selection comes in no promised order; sorted, the text follows the table. Rows 5 and 2 are
  // copied as 2, then 5.
  std::sort(rows.begin(), rows.end());
  for (int r : rows) {
    // A missing item still adds an empty cell, so every line has as many tabs as the header.
    QStringList cells;
    for (int c = 0; c < columnCount(); ++c)
      cells << (item(r, c) ? item(r, c)->data(Qt::UserRole).toString() : QString());
    lines << cells.join(QLatin1Char('\t'));
  }
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void ResultsTable::keyPressEvent(QKeyEvent* e) {
  // Taken before the base class sees it, which would copy just the current cell's displayed text.
  if (e->matches(QKeySequence::Copy)) {
    QApplication::clipboard()->setText(FullText());
    return;
  }
  QTableWidget::keyPressEvent(e);
}

}  // namespace cv
