#include "workbench/report_pdf.h"

#include <qcustomplot.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTableWidget>

#include "runtime/exceptions.h"

namespace cv {

void WriteReportPdf(const QString& path, const ReportContent& content) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw EFCreateError(path.toStdString(), file.errorString().toStdString());
  {
    QPdfWriter pdf(&file);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                  QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    pdf.setResolution(150);
    pdf.setTitle(QStringLiteral("cvplot report: ") + content.title);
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
               QStringLiteral("%1 — %2").arg(content.title,
                                             QDateTime::currentDateTime().toString(Qt::ISODate)));
    // Pictures are drawn at their size on a 96 dpi screen, so that the plots'
    // fonts keep their proportions, and at twice that resolution.
    const double screen = 96.0 / pdf.resolution();
    auto picture = [&](QCustomPlot* chart, const QRect& cell) {
      const QSize size(qRound(cell.width() * screen), qRound(cell.height() * screen));
      p.drawPixmap(cell, chart->toPixmap(size.width(), size.height(), 2.0));
    };
    // Three by two cells of pictures on the left, the settings and files on
    // the right, the results table below.
    const int top = h / 20, plot_w = w * 24 / 100, plot_h = h * 29 / 100, gap = w / 150;
    auto cell = [&](int k) {
      return QRect((k % 3) * plot_w, top + (k / 3) * plot_h, plot_w - gap, plot_h - gap);
    };
    if (content.first_large && !content.plots.empty()) {
      const QRect large = cell(0).united(cell(4));
      picture(content.plots[0], large);
      for (size_t i = 1; i < content.plots.size() && i < 3; ++i)
        picture(content.plots[i], cell(i == 1 ? 2 : 5));
    } else {
      for (size_t i = 0; i < content.plots.size() && i < 6; ++i)
        picture(content.plots[i], cell(static_cast<int>(i)));
    }
    p.setFont(small);
    const QString side = QCoreApplication::translate("cv::Report", "Settings") + QLatin1Char('\n') +
                         content.settings.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
                         QCoreApplication::translate("cv::Report", "Files") + QLatin1Char('\n');
    QStringList names;
    for (const QString& f : content.files) names << QFileInfo(f).fileName();
    p.drawText(QRect(3 * plot_w + gap, top, w - 3 * plot_w - gap, 2 * plot_h),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               side + names.join(QStringLiteral(", ")));
    // The results table as shown (rounded), each column as wide as its text.
    const QTableWidget* table = content.table;
    const int columns = table->columnCount();
    const QFontMetrics metrics(small, &pdf);
    std::vector<int> widths(static_cast<size_t>(columns), 0);
    for (int c = 0; c < columns; ++c) {
      widths[static_cast<size_t>(c)] =
          metrics.horizontalAdvance(table->horizontalHeaderItem(c)->text());
      for (int r = 0; r < table->rowCount(); ++r)
        if (const QTableWidgetItem* item = table->item(r, c))
          widths[static_cast<size_t>(c)] =
              std::max(widths[static_cast<size_t>(c)], metrics.horizontalAdvance(item->text()));
    }
    int total = 0;
    for (int& width : widths) total += (width += metrics.horizontalAdvance(QStringLiteral("  ")));
    // Too wide: a long last column (notes, reasons) keeps what the others
    // leave, at least an eighth of the page, and then all are squeezed alike.
    if (total > w && columns > 1) {
      const int others = total - widths.back();
      widths.back() = std::min(widths.back(), std::max(w - others, w / 8));
      total = others + widths.back();
    }
    const double squeeze = total > w ? static_cast<double>(w) / total : 1.0;
    const int table_top = top + 2 * plot_h + gap;
    const int line_h = metrics.height() + 2;
    QFont bold = small;
    bold.setBold(true);
    for (int r = -1; r < table->rowCount() && table_top + (r + 2) * line_h <= h; ++r) {
      p.setFont(r < 0 ? bold : small);
      int x = 0;
      for (int c = 0; c < columns; ++c) {
        const int width = qRound(widths[static_cast<size_t>(c)] * squeeze);
        const QTableWidgetItem* item = r < 0 ? table->horizontalHeaderItem(c) : table->item(r, c);
        if (item)
          p.drawText(QRect(x, table_top + (r + 1) * line_h, width, line_h),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(item->text(), Qt::ElideRight, width));
        x += width;
      }
    }
  }
  if (!file.commit()) throw EFCreateError(path.toStdString(), file.errorString().toStdString());
}

}  // namespace cv
