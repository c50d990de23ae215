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
#include <algorithm>

#include "runtime/exceptions.h"

namespace cv {
namespace {

// The width `p` lays `text` out in with its font: as drawn, glyphs taken
// from fallback fonts (×, superscripts) included, which the font's metrics
// alone measure short.
int Width(QPainter& p, const QString& text) {
  return p.boundingRect(QRect(0, 0, 1 << 20, 1 << 10), Qt::AlignLeft | Qt::AlignTop, text).width();
}

// The widest word of `text`: a column narrower than that would break words.
int WidestWord(QPainter& p, const QString& text) {
  int widest = 0;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    widest = std::max(widest, Width(p, word));
  return widest;
}

// Draws tables from `y` down, adding pages as they need; returns where the
// last ended.
class TableWriter {
 public:
  TableWriter(QPdfWriter& pdf, QPainter& p, const QFont& font, int width, int height)
      : pdf_(pdf), p_(p), font_(font), bold_(font), metrics_(font, &pdf), w_(width), h_(height) {
    bold_.setBold(true);
  }

  int Write(const QString& heading, const QTableWidget& table, int y) {
    const int columns = table.columnCount();
    if (columns == 0) return y;
    // Each column at least as wide as its longest word and its widest cell,
    // a gap after each, so that neighbours never touch.
    const int gap = metrics_.horizontalAdvance(QStringLiteral("  "));
    std::vector<int> least(static_cast<size_t>(columns)), natural(least.size());
    for (int c = 0; c < columns; ++c) {
      const QString header = Header(table, c);
      p_.setFont(bold_);
      int words = WidestWord(p_, header), whole = Width(p_, header);
      p_.setFont(font_);
      for (int r = 0; r < table.rowCount(); ++r)
        if (const QTableWidgetItem* item = table.item(r, c)) {
          words = std::max(words, WidestWord(p_, item->text()));
          whole = std::max(whole, Width(p_, item->text()));
        }
      least[static_cast<size_t>(c)] = words + gap;
      natural[static_cast<size_t>(c)] = whole + gap;
    }
    std::vector<int> widths = Share(least, natural);
    if (!heading.isEmpty()) {
      y = Room(y, 2 * Line());
      p_.setFont(bold_);
      p_.drawText(QRect(0, y, w_, Line()), Qt::AlignLeft | Qt::AlignVCenter, heading);
      y += Line();
    }
    y = Row(table, -1, widths, Room(y, 2 * Line()));
    for (int r = 0; r < table.rowCount(); ++r) {
      const int height = RowHeight(table, r, widths);
      if (y + height > h_) {
        pdf_.newPage();
        y = Row(table, -1, widths, 0);  // the header again on each page
      }
      y = Row(table, r, widths, y);
    }
    return y + Line() / 2;
  }

 private:
  int Line() const { return metrics_.height() + 2; }

  // A new page unless `need` fits below y.
  int Room(int y, int need) {
    if (y + need <= h_) return y;
    pdf_.newPage();
    return 0;
  }

  static QString Header(const QTableWidget& table, int c) {
    const QTableWidgetItem* item = table.horizontalHeaderItem(c);
    return item ? item->text() : QString();
  }

  // The page's width shared out: every column its natural width (no line
  // broken) where all fit; else at least its widest word, the columns that
  // lack least first given their natural width while room is left, the rest
  // sharing what remains; a table whose widest words do not fit is scaled
  // down, its cells broken anywhere.
  std::vector<int> Share(const std::vector<int>& least, const std::vector<int>& natural) {
    int sum_least = 0, sum_natural = 0;
    for (size_t c = 0; c < least.size(); ++c) {
      sum_least += least[c];
      sum_natural += natural[c];
    }
    std::vector<int> widths = natural;
    squeezed_ = false;
    if (sum_natural <= w_) return widths;
    if (sum_least > w_) {
      squeezed_ = true;
      for (size_t c = 0; c < least.size(); ++c)
        widths[c] = static_cast<int>(least[c] * static_cast<double>(w_) / sum_least);
      return widths;
    }
    std::vector<size_t> order(least.size());
    for (size_t c = 0; c < order.size(); ++c) order[c] = c;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return natural[a] - least[a] < natural[b] - least[b];
    });
    int room = w_ - sum_least, lacking = 0;
    widths = least;
    for (size_t c : order) {
      const int lack = natural[c] - least[c];
      if (lack <= room) {
        widths[c] = natural[c];
        room -= lack;
      } else {
        lacking += lack;
      }
    }
    for (size_t c : order)
      if (widths[c] < natural[c])
        widths[c] += static_cast<int>(static_cast<double>(room) * (natural[c] - least[c]) /
                                      std::max(1, lacking));
    return widths;
  }

  int Flags() const {
    return Qt::AlignLeft | Qt::AlignTop | (squeezed_ ? Qt::TextWrapAnywhere : Qt::TextWordWrap);
  }

  QString Text(const QTableWidget& table, int r, int c) const {
    const QTableWidgetItem* item = r < 0 ? table.horizontalHeaderItem(c) : table.item(r, c);
    return item ? item->text() : QString();
  }

  int RowHeight(const QTableWidget& table, int r, const std::vector<int>& widths) const {
    const QFontMetrics metrics(r < 0 ? bold_ : font_, &pdf_);
    const int gap = metrics_.horizontalAdvance(QStringLiteral("  "));
    int height = Line();
    for (int c = 0; c < table.columnCount(); ++c) {
      const QRect box(0, 0, std::max(1, widths[static_cast<size_t>(c)] - gap), 100000);
      height = std::max(height, metrics.boundingRect(box, Flags(), Text(table, r, c)).height() + 2);
    }
    return height;
  }

  // Draws row r (-1: the header, underlined) at y; returns the next row's y.
  int Row(const QTableWidget& table, int r, const std::vector<int>& widths, int y) {
    const int height = RowHeight(table, r, widths);
    const int gap = metrics_.horizontalAdvance(QStringLiteral("  "));
    p_.setFont(r < 0 ? bold_ : font_);
    int total = 0;
    for (int width : widths) total += width;
    if (r >= 0 && r % 2 == 1)
      p_.fillRect(QRect(0, y, std::min(total, w_), height), QColor(242, 242, 242));
    int x = 0;
    for (int c = 0; c < table.columnCount(); ++c) {
      const int width = widths[static_cast<size_t>(c)];
      // Clipped to its cell: a cell never runs into the next.
      p_.drawText(QRect(x, y + 1, std::max(1, width - gap), height - 1), Flags(),
                  Text(table, r, c));
      x += width;
    }
    if (r < 0) {
      p_.setPen(QPen(Qt::black, 1));
      p_.drawLine(0, y + height, std::min(x, w_), y + height);
    }
    return y + height;
  }

  QPdfWriter& pdf_;
  QPainter& p_;
  QFont font_, bold_;
  QFontMetrics metrics_;
  int w_, h_;
  bool squeezed_ = false;
};

}  // namespace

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
    // Three by two cells of pictures on the left, the settings, the colours
    // and the files on the right, the results tables below.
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
    const QFontMetrics metrics(small, &pdf);
    const int side_x = 3 * plot_w + gap, side_w = w - side_x, side_end = top + 2 * plot_h;
    int y = top;
    // A paragraph in the side column while room is left.
    auto paragraph = [&](const QString& text, bool bold = false, int indent = 0) {
      QFont font = small;
      font.setBold(bold);
      p.setFont(font);
      const QRect box(side_x + indent, y, side_w - indent, side_end - y);
      const QRect used = p.boundingRect(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
      if (y >= side_end) return;
      p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
      y += used.height();
    };
    paragraph(QCoreApplication::translate("cv::Report", "Settings"), true);
    for (const QString& line : content.settings) paragraph(line);
    if (!content.legend.empty()) {
      y += metrics.height() / 2;
      paragraph(QCoreApplication::translate("cv::Report", "Colours"), true);
      const int swatch = metrics.height() * 2 / 3;
      for (const auto& [colour, name] : content.legend) {
        if (y + metrics.height() > side_end) break;
        p.fillRect(QRect(side_x, y + (metrics.height() - swatch) / 2, swatch, swatch), colour);
        paragraph(name, false, swatch + metrics.horizontalAdvance(QLatin1Char(' ')));
      }
    }
    y += metrics.height() / 2;
    paragraph(QCoreApplication::translate("cv::Report", "Files"), true);
    QStringList names;
    for (const QString& f : content.files) names << QFileInfo(f).fileName();
    paragraph(names.join(QStringLiteral(", ")));
    // The results table as shown (rounded), then any further ones.
    TableWriter tables(pdf, p, small, w, h);
    int table_y = top + 2 * plot_h + gap;
    if (content.table) table_y = tables.Write(QString(), *content.table, table_y);
    for (const ReportTable& t : content.tables)
      table_y = tables.Write(t.heading, *t.table, table_y);
  }
  if (!file.commit()) throw EFCreateError(path.toStdString(), file.errorString().toStdString());
}

}  // namespace cv
