// A window's one-page PDF report: its plots, the results table, the
// settings and the files, through Qt's PDF writer.
#pragma once

#include <QStringList>
#include <vector>

class QCustomPlot;
class QTableWidget;

namespace cv {

struct ReportContent {
  QString title;                    // "Measured data", "Admittance"
  std::vector<QCustomPlot*> plots;  // up to six, three to a row
  QTableWidget* table;
  QStringList settings;
  QStringList files;
  // The first plot over two rows and two columns, two more in the third column.
  bool first_large = false;
};

// Writes the report to `path` (whole or not at all). Throws EFCreateError.
void WriteReportPdf(const QString& path, const ReportContent& content);

}  // namespace cv
