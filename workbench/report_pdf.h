// The workbench's one-page PDF report: the plots, the results table, the
// settings and the files, through Qt's PDF writer.
#pragma once

#include <QStringList>

class QCustomPlot;
class QTableWidget;

namespace cv {

class WorkbenchPlots;

struct ReportContent {
  WorkbenchPlots* plots;
  QCustomPlot* series;
  QTableWidget* table;
  QStringList settings;
  QStringList files;
};

// Writes the report to `path` (whole or not at all). Throws EFCreateError.
void WriteReportPdf(const QString& path, const ReportContent& content);

}  // namespace cv
