#include "workbench/report_pdf.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTableWidget>
#include <qcustomplot.h>

#include "runtime/exceptions.h"
#include "workbench/workbench_plots.h"

namespace cv {

void WriteReportPdf(const QString& path, const ReportContent& content) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw EFCreateError(path.toStdString(), file.errorString().toStdString());
  {
    QPdfWriter pdf(&file);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                  QPageLayout::Millimeter));
    pdf.setResolution(150);
    pdf.setTitle(QStringLiteral("cvplot measured data report"));
    pdf.setCreator(QStringLiteral("cvplot"));
    QPainter p(&pdf);
    const QRect page = p.viewport();
    const int w = page.width(), h = page.height();
    QFont title = p.font();
    title.setPointSizeF(13);
    title.setBold(true);
    QFont small = p.font();
    small.setPointSizeF(6.5);
    p.setFont(title);
    p.drawText(QRect(0, 0, w, h / 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Measured data — %1").arg(QDateTime::currentDateTime().toString(Qt::ISODate)));
    // The four plots in a row of two by two on the left, the series on the right.
    const int top = h / 20, plot_w = w * 3 / 10, plot_h = h * 11 / 40;
    for (int i = 0; i < WorkbenchPlots::kPlots; ++i) {
      QCustomPlot* chart = content.plots->Plot(static_cast<WorkbenchPlots::Which>(i));
      // Rendered at screen size and scaled into its cell, so that fonts keep their proportions.
      const QPixmap picture = chart->toPixmap(900, 620, 1.0);
      p.drawPixmap(QRect((i % 2) * plot_w, top + (i / 2) * plot_h, plot_w - 10, plot_h - 10), picture);
    }
    const QPixmap series = content.series->toPixmap(900, 620, 1.0);
    p.drawPixmap(QRect(2 * plot_w, top, w - 2 * plot_w, plot_h - 10), series);
    // Settings and files beside the series.
    p.setFont(small);
    const QString side = QStringLiteral("Settings\n") + content.settings.join(QLatin1Char('\n')) +
                         QStringLiteral("\n\nFiles\n");
    QStringList names;
    for (const QString& f : content.files) names << QFileInfo(f).fileName();
    p.drawText(QRect(2 * plot_w, top + plot_h, w - 2 * plot_w, plot_h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               side + names.join(QStringLiteral(", ")));
    // The results table, as shown (rounded), under the plots.
    const QTableWidget* table = content.table;
    const int columns = std::min(table->columnCount(), 12);
    const int table_top = top + 2 * plot_h + 10;
    const int row_h = std::max(1, (h - table_top) / std::max(2, table->rowCount() + 1));
    const int line_h = std::min(row_h, h / 45);
    const int cell_w = w / columns;
    QFont bold = small;
    bold.setBold(true);
    p.setFont(bold);
    for (int c = 0; c < columns; ++c)
      p.drawText(QRect(c * cell_w, table_top, cell_w, line_h), Qt::AlignLeft | Qt::AlignVCenter,
                 table->horizontalHeaderItem(c)->text());
    p.setFont(small);
    for (int r = 0; r < table->rowCount() && table_top + (r + 2) * line_h <= h; ++r)
      for (int c = 0; c < columns; ++c) {
        const QTableWidgetItem* item = table->item(r, c);
        if (item)
          p.drawText(QRect(c * cell_w, table_top + (r + 1) * line_h, cell_w - 4, line_h),
                     Qt::AlignLeft | Qt::AlignVCenter, item->text());
      }
  }
  if (!file.commit()) throw EFCreateError(path.toStdString(), file.errorString().toStdString());
}

}  // namespace cv
