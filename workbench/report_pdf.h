// A window's PDF report: its plots, the settings, a colour legend and the
// files on the first page, then the results tables, each column as wide as
// its longest word needs, text wrapped within its column and pages added as
// the tables need; through Qt's PDF writer. GUI thread only.
#pragma once

#include <QColor>
#include <QStringList>
#include <utility>
#include <vector>

class QCustomPlot;
class QTableWidget;

namespace cv {

// A table below the first, under a heading.
struct ReportTable {
  QString heading;
  const QTableWidget* table;
};

struct ReportContent {
  QString title;                    // "Measured data", "Admittance"
  std::vector<QCustomPlot*> plots;  // up to six, three to a row
  QTableWidget* table;
  QStringList settings;
  QStringList files;
  // The first plot over two rows and two columns, two more in the third column.
  bool first_large = false;
  std::vector<ReportTable> tables = {};
  // What each colour of the plots stands for, in the side column.
  std::vector<std::pair<QColor, QString>> legend = {};
};

// Writes the report to `path` (whole or not at all). Throws EFCreateError.
void WriteReportPdf(const QString& path, const ReportContent& content);

}  // namespace cv
